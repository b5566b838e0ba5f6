// Content types of the site's files and which of them travel gzip-compressed. Shared by the
// server and the size report, so the report's "sent" bytes are what the server sends.
import path from 'node:path';

export const CONTENT_TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.mjs': 'text/javascript',
    '.wasm': 'application/wasm',
    '.json': 'application/json',
    '.webmanifest': 'application/manifest+json',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.ttf': 'font/ttf',
    '.webm': 'video/webm',
    '.mp4': 'video/mp4',
    '.txt': 'text/plain; charset=utf-8',
    '.css': 'text/css',
};

// Video and PNG are compressed already: gzip would cost time and break byte ranges.
export const GZIP_EXTENSIONS = new Set(['.html', '.js', '.mjs', '.wasm', '.json', '.txt', '.svg', '.ttf', '.webmanifest']);

export function contentType(file) {
    return CONTENT_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

export function isGzipped(file) {
    return GZIP_EXTENSIONS.has(path.extname(file).toLowerCase());
}

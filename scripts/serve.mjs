#!/usr/bin/env node
// A static server for the assembled web site:
//   node scripts/serve.mjs [--root build/web/site] [--host 127.0.0.1] [--port 8080]
// Compressible files go out brotli-compressed to clients that take brotli, from the copy the
// site keeps of the file (.br/PATH.br, written by tools/web/site.mjs; a copy older than its
// file is passed over), and otherwise gzip-compressed (level 9, compressed once and kept in memory)
// to clients that accept it, so what travels is what the size report counts; clips and images
// go out as they are, with byte ranges. Every response says no-cache: offline copies are the
// service worker's business, and a stale HTTP cache would hand it files of an older build.
import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { contentType, isGzipped } from '../tools/web/mime.mjs';
import { brotliCopyPath } from '../tools/web/site.mjs';

const gzip = promisify(zlib.gzip);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The file a request path names under root, or an HTTP status when there is none. Never
// leaves root: ".." segments and NUL are refused outright rather than normalised away, and a
// symbolic link pointing out of root is not followed.
export async function resolveRequestPath(root, rawUrl) {
    let target = rawUrl;
    if (!target.startsWith('/')) {
        const m = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*/i.exec(target);
        if (!m) return { status: 400 };
        target = target.slice(m[0].length) || '/';
    }
    target = target.split(/[?#]/, 1)[0];
    let decoded;
    try {
        decoded = decodeURIComponent(target);
    } catch {
        return { status: 400 };
    }
    if (decoded.includes('\0') || decoded.includes('\\')) return { status: 400 };
    const segments = decoded.split('/');
    if (segments.includes('..')) return { status: 400 };
    const parts = segments.filter((s) => s !== '' && s !== '.');

    const realRoot = await fs.realpath(root);
    let file = path.join(realRoot, ...parts);
    let stat;
    try {
        stat = await fs.stat(file);
        if (stat.isDirectory()) {
            file = path.join(file, 'index.html');
            stat = await fs.stat(file);
        }
        if (!stat.isFile()) return { status: 404 };
        const real = await fs.realpath(file);
        if (real !== realRoot && !real.startsWith(realRoot + path.sep)) return { status: 404 };
    } catch {
        return { status: 404 };
    }
    return { file, stat };
}

// Whether an Accept-Encoding header admits gzip (q=0 refuses it).
export function acceptsGzip(header) {
    if (!header) return false;
    for (const item of header.split(',')) {
        const [coding, ...params] = item.trim().split(';').map((s) => s.trim());
        if (coding.toLowerCase() !== 'gzip' && coding !== '*') continue;
        const q = params.find((p) => p.toLowerCase().startsWith('q='));
        if (!q || Number(q.slice(2)) > 0) return true;
    }
    return false;
}

// How much an Accept-Encoding header wants a coding: its q (1 when not given), that of "*"
// when the coding is not named, 0 when neither is there.
export function codingQuality(header, coding) {
    if (!header) return 0;
    let named = null;
    let star = null;
    for (const item of header.split(',')) {
        const [name, ...params] = item.trim().split(';').map((s) => s.trim());
        const q = params.find((p) => p.toLowerCase().startsWith('q='));
        const value = q ? Number(q.slice(2)) : 1;
        const quality = Number.isFinite(value) ? value : 0;
        if (name.toLowerCase() === coding) named = Math.max(named ?? 0, quality);
        else if (name === '*') star = Math.max(star ?? 0, quality);
    }
    return named ?? star ?? 0;
}

// Whether brotli is to be sent: taken (q > 0) and wanted at least as much as gzip.
export function prefersBrotli(header) {
    const br = codingQuality(header, 'br');
    return br > 0 && (br >= codingQuality(header, 'gzip') || !acceptsGzip(header));
}

// A single "bytes=" range over a body of `size` bytes: {start, end} (inclusive),
// 'unsatisfiable', or null when the header is absent or not one we serve (the whole body then).
export function parseRange(header, size) {
    if (!header) return null;
    const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
    if (!m || (m[1] === '' && m[2] === '')) return null;
    let start;
    let end;
    if (m[1] === '') {
        const suffix = Number(m[2]);
        if (suffix === 0) return 'unsatisfiable';
        start = Math.max(0, size - suffix);
        end = size - 1;
    } else {
        start = Number(m[1]);
        end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
        if (m[2] !== '' && Number(m[2]) < start) return null;
    }
    if (start >= size) return 'unsatisfiable';
    return { start, end };
}

// If-None-Match may list several tags, weak or strong; any match means "not modified".
function notModified(req, tag) {
    const header = req.headers['if-none-match'];
    if (!header) return false;
    return header.split(',').some((t) => {
        const v = t.trim();
        return v === '*' || v.replace(/^W\//, '') === tag;
    });
}

function sendStatus(res, status, extra = {}) {
    if (status === 304) {
        res.writeHead(304, extra);
        return res.end();
    }
    const body = `${status} ${http.STATUS_CODES[status]}\n`;
    res.writeHead(status, {
        'Content-Type': 'text/plain; charset=utf-8',
        'Content-Length': Buffer.byteLength(body),
        'Cache-Control': 'no-cache',
        ...extra,
    });
    res.end(res.req.method === 'HEAD' ? undefined : body);
}

// A file replaced or removed mid-response (the site assembled again) ends that response only.
function stream(file, range, res) {
    createReadStream(file, range)
        .on('error', (e) => res.destroy(e))
        .pipe(res);
}

// The brotli copy of a file of the site, when there is one at least as new as the file:
// {file, stat}.
async function brotliCopy(root, file, stat) {
    const realRoot = await fs.realpath(root);
    const copy = path.join(realRoot, brotliCopyPath(path.relative(realRoot, file)));
    const copyStat = await fs.stat(copy).catch(() => null);
    if (!copyStat || !copyStat.isFile() || copyStat.mtimeMs < stat.mtimeMs) return null;
    return { file: copy, stat: copyStat };
}

function createHandler(root) {
    // Compressed bodies by file; an entry is replaced when the file changes on disk (the site
    // was assembled again while serving). Holding the promise compresses each file once even
    // when requests for it arrive together.
    const compressed = new Map();
    const gzipped = (file, stat) => {
        const hit = compressed.get(file);
        if (hit && hit.mtimeMs === stat.mtimeMs && hit.size === stat.size) return hit.body;
        const body = fs.readFile(file).then((data) => gzip(data, { level: 9 }));
        compressed.set(file, { mtimeMs: stat.mtimeMs, size: stat.size, body });
        body.catch(() => compressed.delete(file));
        return body;
    };

    return async (req, res) => {
        try {
            if (req.method !== 'GET' && req.method !== 'HEAD') return sendStatus(res, 405, { Allow: 'GET, HEAD' });
            const found = await resolveRequestPath(root, req.url);
            if (found.status) return sendStatus(res, found.status);
            const { file, stat } = found;
            const headers = { 'Content-Type': contentType(file), 'Cache-Control': 'no-cache' };
            const tag = `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}`;

            if (isGzipped(file)) {
                headers.Vary = 'Accept-Encoding';
                const copy = prefersBrotli(req.headers['accept-encoding']) ? await brotliCopy(root, file, stat) : null;
                if (copy) {
                    headers.ETag = `${tag}-br"`;
                    if (notModified(req, headers.ETag)) return sendStatus(res, 304, headers);
                    res.writeHead(200, { ...headers, 'Content-Encoding': 'br', 'Content-Length': copy.stat.size });
                    if (req.method === 'HEAD' || copy.stat.size === 0) return res.end();
                    return stream(copy.file, {}, res);
                }
                if (acceptsGzip(req.headers['accept-encoding'])) {
                    headers.ETag = `${tag}-gz"`;
                    if (notModified(req, headers.ETag)) return sendStatus(res, 304, headers);
                    const body = await gzipped(file, stat);
                    res.writeHead(200, { ...headers, 'Content-Encoding': 'gzip', 'Content-Length': body.length });
                    return res.end(req.method === 'HEAD' ? undefined : body);
                }
                headers.ETag = `${tag}"`;
                if (notModified(req, headers.ETag)) return sendStatus(res, 304, headers);
                res.writeHead(200, { ...headers, 'Content-Length': stat.size });
                if (req.method === 'HEAD') return res.end();
                return stream(file, {}, res);
            }

            headers.ETag = `${tag}"`;
            headers['Accept-Ranges'] = 'bytes';
            if (notModified(req, headers.ETag) && !req.headers.range) return sendStatus(res, 304, headers);
            const range = parseRange(req.headers.range, stat.size);
            if (range === 'unsatisfiable') return sendStatus(res, 416, { 'Content-Range': `bytes */${stat.size}` });
            const { start, end } = range || { start: 0, end: stat.size - 1 };
            if (range) headers['Content-Range'] = `bytes ${start}-${end}/${stat.size}`;
            res.writeHead(range ? 206 : 200, { ...headers, 'Content-Length': end - start + 1 });
            if (req.method === 'HEAD' || stat.size === 0) return res.end();
            stream(file, { start, end }, res);
        } catch (e) {
            if (!res.headersSent) sendStatus(res, 500);
            else res.destroy(e);
        }
    };
}

// Starts serving root; resolves once listening. Port 0 picks a free port.
export async function startServer({ root = path.join(repoRoot, 'build/web/site'), host = '127.0.0.1', port = 8080 } = {}) {
    const stat = await fs.stat(root).catch(() => null);
    if (!stat || !stat.isDirectory()) throw new Error(`${root} is not a directory: assemble the site first (make web)`);
    const server = http.createServer(createHandler(root));
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => {
            server.off('error', reject);
            resolve();
        });
    });
    const actualPort = server.address().port;
    const shownHost = host.includes(':') ? `[${host}]` : host;
    return {
        url: `http://${shownHost}:${actualPort}/`,
        port: actualPort,
        close: () =>
            new Promise((resolve) => {
                server.close(() => resolve());
                server.closeAllConnections();
            }),
    };
}

function parseArgs(argv) {
    const options = { root: 'build/web/site', host: '127.0.0.1', port: 8080 };
    for (let i = 0; i < argv.length; i++) {
        const name = argv[i].replace(/^--/, '');
        if (!['root', 'host', 'port'].includes(name) || i + 1 >= argv.length) {
            throw new Error(`usage: serve.mjs [--root DIR] [--host HOST] [--port PORT] (bad argument "${argv[i]}")`);
        }
        options[name] = argv[++i];
    }
    const port = Number(options.port);
    if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad port "${options.port}"`);
    return { ...options, port };
}

async function main() {
    let options;
    try {
        options = parseArgs(process.argv.slice(2));
        // The default root is the repository's, wherever this is started from.
        const root = process.argv.includes('--root') ? path.resolve(options.root) : path.join(repoRoot, options.root);
        const { url } = await startServer({ root, host: options.host, port: options.port });
        console.log(`Serving ${options.root} at ${url}`);
    } catch (e) {
        console.error(`serve.mjs: ${e.message}`);
        process.exit(1);
    }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();

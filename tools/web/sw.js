// The game's service worker: keeps one build of the site for playing offline.
// tools/web/site.mjs fills in VERSION and FILES when it assembles the site.
//
// One cache per build, "escape-room-<version>", and only that cache is ever read, so a page
// sees the files of a single build. The page registers "sw.js?clips=webm" or "?clips=mp4",
// whichever its browser plays; only that format's clips are stored.
'use strict';

const VERSION = '%VERSION%';
const FILES = '%FILES%'; // {common: [...], clips: {webm: [...], mp4: [...]}}, paths relative to sw.js
const CACHE_PREFIX = 'escape-room-';
const CACHE = CACHE_PREFIX + VERSION;

function clipFormat(search) {
    const wanted = new URLSearchParams(search).get('clips');
    return Object.prototype.hasOwnProperty.call(FILES.clips, wanted) ? wanted : 'webm';
}

function precacheList(format) {
    return ['./', ...FILES.common, ...FILES.clips[format]];
}

// Every file of this build, whatever the clip format: a network answer for one of these is
// kept in this build's cache.
const BUILD_FILES = new Set(['', ...FILES.common, ...Object.values(FILES.clips).flat()]);

function scopePath(url) {
    const scope = new URL(self.registration.scope);
    if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
    return url.pathname.slice(scope.pathname.length);
}

// The cache key a request is looked up under, or null when it is not a file of this build.
// The site is static, so a query string never changes a file: "sw.js?clips=mp4" is "sw.js",
// and "./?replay" is "./", stored as the page itself.
function cacheKey(request) {
    const rel = scopePath(new URL(request.url));
    if (rel === null || !BUILD_FILES.has(rel)) return null;
    return new URL(rel || './', self.registration.scope).href;
}

// A single "bytes=a-b" range of a body of `size` bytes: [start, end) or 'unsatisfiable', or
// null for anything else (answered with the whole body, which a range request allows).
function byteRange(header, size) {
    const m = /^bytes=(\d*)-(\d*)$/.exec(String(header).trim());
    if (!m || (m[1] === '' && m[2] === '')) return null;
    let start;
    let end;
    if (m[1] === '') {
        start = Math.max(0, size - Number(m[2]));
        end = size;
    } else {
        start = Number(m[1]);
        end = m[2] === '' ? size : Math.min(Number(m[2]) + 1, size);
        if (m[2] !== '' && Number(m[2]) < start) return null;
    }
    if (start >= size || end <= start) return 'unsatisfiable';
    return [start, end];
}

// Answers a range request from a whole stored response, as a media element asks for a clip.
async function rangeResponse(full, header) {
    const blob = await full.blob();
    const range = byteRange(header, blob.size);
    const type = full.headers.get('Content-Type') || '';
    if (range === null) return new Response(blob, { status: 200, headers: { 'Content-Type': type, 'Accept-Ranges': 'bytes' } });
    if (range === 'unsatisfiable') return new Response(null, { status: 416, headers: { 'Content-Range': `bytes */${blob.size}` } });
    const [start, end] = range;
    return new Response(blob.slice(start, end, type), {
        status: 206,
        headers: {
            'Content-Type': type,
            'Content-Length': String(end - start),
            'Content-Range': `bytes ${start}-${end - 1}/${blob.size}`,
            'Accept-Ranges': 'bytes',
        },
    });
}

async function respond(request) {
    const key = cacheKey(request);
    if (!key) return fetch(request);
    const range = request.headers.get('Range');
    const cache = await caches.open(CACHE);
    // The server's Vary: Accept-Encoding must not hide a stored file: stored bodies are decoded.
    let response = await cache.match(key, { ignoreVary: true });
    if (!response) {
        // Fetched whole (never a partial answer, which cannot be stored) into this build's cache.
        response = await fetch(new Request(key, { credentials: 'same-origin' }));
        if (response.status !== 200 || response.type !== 'basic') return response;
        await cache.put(key, response.clone());
    }
    return range ? rangeResponse(response, range) : response;
}

self.addEventListener('install', (event) => {
    event.waitUntil(
        (async () => {
            const cache = await caches.open(CACHE);
            // Revalidated with the server, never taken unchecked from the HTTP cache, which may
            // hold another build's files; what the page just downloaded comes back as a 304.
            await cache.addAll(precacheList(clipFormat(self.location.search)).map((p) => new Request(p, { cache: 'no-cache' })));
            // The server moved to another build while these were downloading: what was stored
            // may be a mix. Give up; the browser installs again on a later visit.
            const stored = await cache.match('version.txt');
            const version = stored ? (await stored.text()).trim() : '';
            if (version !== VERSION) {
                await caches.delete(CACHE);
                throw new Error(`the server now has build ${version}, not ${VERSION}`);
            }
        })(),
    );
});

self.addEventListener('activate', (event) => {
    event.waitUntil(
        (async () => {
            const old = (await caches.keys()).filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE);
            await Promise.all(old.map((name) => caches.delete(name)));
            // A page running an older build keeps it until it is closed; only the very first
            // install takes over the page that installed it (that page has no other build).
            if (old.length === 0) await self.clients.claim();
        })(),
    );
});

self.addEventListener('message', (event) => {
    if (event.data && event.data.type === 'skipWaiting') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(respond(request));
});

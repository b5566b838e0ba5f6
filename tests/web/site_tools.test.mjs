// The site's own tools: the static server, the service worker's caching, the size budgets and
// the assembly helpers whose mistakes would not show until a phone tried the game.
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { startServer } from '../../scripts/serve.mjs';
import {
    brotli,
    brotliCopyPath,
    budgetFailures,
    fadeKeyFrames,
    fillServiceWorker,
    minifyJson,
    mp4IndexFirst,
    precacheFiles,
    siteTotals,
    siteVersion,
} from '../../tools/web/site.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const VERSION = 'abc123def456';

// A small site next to a file that must never be served.
function makeSite() {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'site-tools-'));
    const root = path.join(dir, 'site');
    const files = {
        'index.html': '<!doctype html><title>t</title>' + ' page'.repeat(200),
        'boot.js': 'console.log("boot");\n'.repeat(50),
        'escape-room.js': 'var Module = {};\n',
        'escape-room.wasm': Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]),
        'data/room.json': '{"name":"room"}',
        'data/settings.txt': 'store_url = https://example.com/\n',
        'data/font.ttf': Buffer.alloc(300, 7),
        'data/art.json': '{"UI/White":"<svg width=\\"4\\" height=\\"4\\"/>"}',
        'icons/icon-192.png': Buffer.alloc(100, 1),
        'icons/a.svg': '<svg xmlns="http://www.w3.org/2000/svg"/>',
        'manifest.webmanifest': '{"name":"Escape Room"}',
        'clips/intro.webm': Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251)),
        'clips/ending.webm': Buffer.alloc(500, 2),
        'clips/intro.mp4': Buffer.alloc(700, 3),
        'clips/ending.mp4': Buffer.alloc(600, 4),
        'version.txt': VERSION + '\n',
    };
    for (const [rel, data] of Object.entries(files)) {
        mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
        writeFileSync(path.join(root, rel), data);
    }
    const lists = precacheFiles([...Object.keys(files), 'sw.js']);
    const sw = fillServiceWorker(readFileSync(path.join(repoRoot, 'tools/web/sw.js'), 'utf8'), VERSION, lists);
    writeFileSync(path.join(root, 'sw.js'), sw);
    files['sw.js'] = sw;
    writeFileSync(path.join(dir, 'secret.txt'), 'outside the root');
    symlinkSync(path.join(dir, 'secret.txt'), path.join(root, 'data/link.txt'));
    return { dir, root, files, sw };
}

// Raw requests: node's fetch would normalise "..", which is exactly what must be tried.
function request(url, rawPath, headers = {}, method = 'GET') {
    return new Promise((resolve, reject) => {
        const req = http.request(url, { path: rawPath, method, headers }, (res) => {
            const chunks = [];
            res.on('data', (c) => chunks.push(c));
            res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
        });
        req.on('error', reject);
        req.setTimeout(5000, () => req.destroy(new Error(`${method} ${rawPath}: no complete answer`)));
        req.end();
    });
}

describe('static server', () => {
    let site;
    let server;
    before(async () => {
        site = makeSite();
        server = await startServer({ root: site.root, host: '127.0.0.1', port: 0 });
    });
    after(async () => {
        await server.close();
        rmSync(site.dir, { recursive: true, force: true });
    });

    test('listens on the port it reports', () => {
        assert.ok(server.port > 0);
        assert.equal(server.url, `http://127.0.0.1:${server.port}/`);
    });

    test('never serves anything outside the root', async () => {
        const cases = [
            ['/../secret.txt', 400],
            ['/data/../../secret.txt', 400],
            ['/%2e%2e/secret.txt', 400],
            ['/data/..%2f..%2fsecret.txt', 400],
            ['/data%2f..%2f..%2fsecret.txt', 400],
            ['/..%5csecret.txt', 400],
            ['/index.html%00.png', 400],
            ['/%E0%A4%A', 400],
            ['/data/link.txt', 404],
            ['/secret.txt', 404],
            ['/nothing-here.js', 404],
        ];
        for (const [p, status] of cases) {
            const res = await request(server.url, p);
            assert.equal(res.status, status, p);
            assert.ok(!res.body.toString().includes('outside the root'), p);
        }
    });

    test('sends each file with its type, gzip where it pays, and no-cache', async () => {
        const cases = [
            ['/', 'text/html; charset=utf-8', 'index.html', true],
            ['/index.html?replay&trace', 'text/html; charset=utf-8', 'index.html', true],
            ['/boot.js', 'text/javascript', 'boot.js', true],
            ['/escape-room.wasm', 'application/wasm', 'escape-room.wasm', true],
            ['/data/room.json', 'application/json', 'data/room.json', true],
            ['/data/settings.txt', 'text/plain; charset=utf-8', 'data/settings.txt', true],
            ['/data/font.ttf', 'font/ttf', 'data/font.ttf', true],
            ['/icons/a.svg', 'image/svg+xml', 'icons/a.svg', true],
            ['/manifest.webmanifest', 'application/manifest+json', 'manifest.webmanifest', true],
            ['/icons/icon-192.png', 'image/png', 'icons/icon-192.png', false],
            ['/clips/intro.webm', 'video/webm', 'clips/intro.webm', false],
            ['/clips/intro.mp4', 'video/mp4', 'clips/intro.mp4', false],
        ];
        for (const [p, type, rel, compressed] of cases) {
            const want = Buffer.from(site.files[rel]);
            const gz = await request(server.url, p, { 'Accept-Encoding': 'br, gzip;q=0.8' });
            assert.equal(gz.status, 200, p);
            assert.equal(gz.headers['content-type'], type, p);
            assert.equal(gz.headers['cache-control'], 'no-cache', p);
            assert.equal(gz.headers['content-encoding'], compressed ? 'gzip' : undefined, p);
            assert.deepEqual(compressed ? gunzipSync(gz.body) : gz.body, want, p);
            assert.equal(Number(gz.headers['content-length']), gz.body.length, p);

            for (const encoding of [undefined, 'gzip;q=0, identity']) {
                const plain = await request(server.url, p, encoding ? { 'Accept-Encoding': encoding } : {});
                assert.equal(plain.headers['content-encoding'], undefined, `${p} ${encoding}`);
                assert.deepEqual(plain.body, want, `${p} ${encoding}`);
            }
        }
    });

    test('serves byte ranges of clips, uncompressed', async () => {
        const clip = Buffer.from(site.files['clips/intro.webm']);
        const cases = [
            ['bytes=10-19', 206, 10, 20],
            ['bytes=990-', 206, 990, 1000],
            ['bytes=-5', 206, 995, 1000],
            ['bytes=900-5000', 206, 900, 1000],
            ['bytes=0-0', 206, 0, 1],
            ['bytes=1000-', 416],
            ['bytes=5-1', 200, 0, 1000],
            ['bytes=0-1,5-9', 200, 0, 1000],
        ];
        for (const [range, status, start, end] of cases) {
            const res = await request(server.url, '/clips/intro.webm', { Range: range, 'Accept-Encoding': 'gzip' });
            assert.equal(res.status, status, range);
            assert.equal(res.headers['content-encoding'], undefined, range);
            if (status === 416) {
                assert.equal(res.headers['content-range'], 'bytes */1000');
                continue;
            }
            assert.deepEqual(res.body, clip.subarray(start, end), range);
            if (status === 206) assert.equal(res.headers['content-range'], `bytes ${start}-${end - 1}/1000`, range);
        }
        const head = await request(server.url, '/clips/intro.webm', { Range: 'bytes=10-19' }, 'HEAD');
        assert.equal(head.status, 206);
        assert.equal(head.headers['content-length'], '10');
        assert.equal(head.body.length, 0);
    });

    test('revalidates with the tag of the encoding it sent', async () => {
        const first = await request(server.url, '/boot.js', { 'Accept-Encoding': 'gzip' });
        const again = await request(server.url, '/boot.js', { 'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag });
        assert.equal(again.status, 304);
        assert.equal(again.body.length, 0);
        const plain = await request(server.url, '/boot.js', { 'If-None-Match': first.headers.etag });
        assert.equal(plain.status, 200, 'a gzip tag must not validate the uncompressed body');
    });

    test('compresses a file again once it changes on disk', async () => {
        const file = path.join(site.root, 'data/settings.txt');
        const before = gunzipSync((await request(server.url, '/data/settings.txt', { 'Accept-Encoding': 'gzip' })).body).toString();
        writeFileSync(file, 'store_url = https://example.com/changed-and-longer\n');
        const afterChange = gunzipSync((await request(server.url, '/data/settings.txt', { 'Accept-Encoding': 'gzip' })).body).toString();
        assert.notEqual(afterChange, before);
        assert.equal(afterChange, readFileSync(file, 'utf8'));
    });

    test('sends the brotli copy to a browser that takes brotli, gzip otherwise, never a stale copy', async () => {
        const copyOf = (rel) => {
            const copy = path.join(site.root, brotliCopyPath(rel));
            mkdirSync(path.dirname(copy), { recursive: true });
            writeFileSync(copy, brotli(rel, Buffer.from(site.files[rel])));
            return copy;
        };
        copyOf('boot.js');
        copyOf('data/room.json');
        const cases = [
            ['/boot.js', 'br, gzip;q=0.8', 'br'],
            ['/boot.js', 'gzip, br', 'br'],
            ['/boot.js', 'gzip, br;q=0.5', 'gzip'],
            ['/boot.js', 'gzip', 'gzip'],
            ['/data/room.json', 'br', 'br'],
            ['/manifest.webmanifest', 'br, gzip', 'gzip'],  // no copy: gzip as before
        ];
        for (const [p, accept, encoding] of cases) {
            const res = await request(server.url, p, { 'Accept-Encoding': accept });
            assert.equal(res.status, 200, `${p} ${accept}`);
            assert.equal(res.headers['content-encoding'], encoding, `${p} ${accept}`);
            const body = encoding === 'br' ? brotliDecompressSync(res.body) : gunzipSync(res.body);
            assert.deepEqual(body, Buffer.from(site.files[p.slice(1)]), `${p} ${accept}`);
        }
        // The file changed after its copy was made: the copy is not sent.
        const file = path.join(site.root, 'data/room.json');
        writeFileSync(file, '{"name":"room","changed":true}');
        site.files['data/room.json'] = readFileSync(file, 'utf8');
        const res = await request(server.url, '/data/room.json', { 'Accept-Encoding': 'br, gzip' });
        assert.equal(res.headers['content-encoding'], 'gzip');
        assert.equal(gunzipSync(res.body).toString(), site.files['data/room.json']);
    });

    test('answers only GET and HEAD', async () => {
        assert.equal((await request(server.url, '/index.html', {}, 'POST')).status, 405);
    });
});

// The service worker's own code, run against the real server through a stand-in of the
// browser's Cache Storage (a map of stored responses, as the browser keeps them).
class FakeCache {
    constructor(base) {
        this.base = base;
        this.entries = new Map();
    }
    key(req) {
        const url = new URL(typeof req === 'string' ? req : req.url, this.base);
        return url.href;
    }
    async match(req, options = {}) {
        const key = this.key(req);
        const hit = options.ignoreSearch ? [...this.entries].find(([k]) => k.split('?')[0] === key.split('?')[0])?.[1] : this.entries.get(key);
        return hit ? hit.clone() : undefined;
    }
    async put(req, res) {
        if (res.status === 206) throw new TypeError('a partial response cannot be stored');
        this.entries.set(this.key(req), res.clone());
    }
    async addAll(requests) {
        const responses = await Promise.all(requests.map((r) => fetchIn(this.world, r)));
        for (const res of responses) if (!res.ok) throw new TypeError(`addAll: ${res.status}`);
        requests.forEach((r, i) => this.entries.set(this.key(r), responses[i]));
    }
    async keys() {
        return [...this.entries.keys()].map((k) => new Request(k));
    }
}

function fetchIn(world, input) {
    if (world.offline) return Promise.reject(new TypeError('Failed to fetch'));
    if (input instanceof Request) return fetch(input);
    return fetch(new URL(typeof input === 'string' ? input : input.url, world.base));
}

function loadWorker(swText, scriptUrl, existingCaches = []) {
    const base = new URL(scriptUrl);
    const world = { base, offline: false, listeners: {}, claimed: 0, skipped: 0, stores: new Map() };
    const newCache = () => Object.assign(new FakeCache(base), { world });
    for (const name of existingCaches) world.stores.set(name, newCache());
    const RelativeRequest = class extends Request {
        constructor(input, init) {
            super(typeof input === 'string' ? new URL(input, base) : input, init);
        }
    };
    const caches = {
        open: async (name) => {
            if (!world.stores.has(name)) world.stores.set(name, newCache());
            return world.stores.get(name);
        },
        keys: async () => [...world.stores.keys()],
        delete: async (name) => world.stores.delete(name),
    };
    const self = {
        location: base,
        registration: { scope: new URL('./', base).href },
        clients: { claim: async () => void world.claimed++ },
        skipWaiting: async () => void world.skipped++,
        addEventListener: (type, fn) => (world.listeners[type] = fn),
    };
    vm.runInNewContext(swText, {
        self,
        caches,
        fetch: (input) => fetchIn(world, input),
        Request: RelativeRequest,
        Response,
        Headers,
        URL,
        URLSearchParams,
        Blob,
    });
    world.dispatch = (type, fields = {}) => {
        const event = { ...fields, done: undefined, waitUntil: (p) => (event.done = p), respondWith: (p) => (event.done = p) };
        world.listeners[type](event);
        return event.done;
    };
    world.get = (url, { headers = {}, mode = 'cors' } = {}) => {
        const request = { url: new URL(url, base).href, method: 'GET', mode, headers: new Headers(headers) };
        return world.dispatch('fetch', { request });
    };
    world.cache = () => world.stores.get(`escape-room-${VERSION}`);
    return world;
}

describe('service worker', () => {
    let site;
    let server;
    before(async () => {
        site = makeSite();
        server = await startServer({ root: site.root, host: '127.0.0.1', port: 0 });
    });
    after(async () => {
        await server.close();
        rmSync(site.dir, { recursive: true, force: true });
    });

    test('stores every file of one clip format, and the start page', async () => {
        for (const [query, format, other] of [
            ['?clips=webm', 'webm', 'mp4'],
            ['?clips=mp4', 'mp4', 'webm'],
            ['', 'webm', 'mp4'],
            ['?clips=gif', 'webm', 'mp4'],
        ]) {
            const sw = loadWorker(site.sw, `${server.url}sw.js${query}`);
            await sw.dispatch('install');
            const stored = [...sw.cache().entries.keys()].map((k) => new URL(k).pathname.slice(1)).sort();
            const want = ['', ...Object.keys(site.files).filter((f) => !f.endsWith(`.${other}`))].sort();
            assert.deepEqual(stored, want, query);
            assert.equal(await (await sw.cache().match('index.html')).text(), site.files['index.html']);
        }
    });

    test('refuses to install over a server that moved to another build', async () => {
        const sw = loadWorker(site.sw.replace(JSON.stringify(VERSION), '"000000000000"'), `${server.url}sw.js?clips=webm`);
        await assert.rejects(sw.dispatch('install'), /000000000000/);
        assert.deepEqual([...sw.stores.keys()], []);
    });

    test('answers offline from its own build only', async () => {
        const sw = loadWorker(site.sw, `${server.url}sw.js?clips=webm`, ['escape-room-0ld0ld0ld0ld']);
        await sw.dispatch('install');
        sw.offline = true;
        const text = async (p) => (await p).text();
        assert.equal(await text(sw.get('./?replay&trace', { mode: 'navigate' })), site.files['index.html']);
        assert.equal(await text(sw.get('index.html', { mode: 'navigate' })), site.files['index.html']);
        assert.equal(await text(sw.get('sw.js?clips=mp4')), site.sw);
        assert.equal(await text(sw.get('data/room.json')), site.files['data/room.json']);
        assert.equal(sw.get('https://elsewhere.example/x.js'), undefined, 'other origins go to the network untouched');
        await assert.rejects(sw.get('clips/intro.mp4'), /Failed to fetch/, 'the other format is not stored');
    });

    test('slices stored clips for range requests', async () => {
        const sw = loadWorker(site.sw, `${server.url}sw.js?clips=webm`);
        await sw.dispatch('install');
        sw.offline = true;
        const clip = Buffer.from(site.files['clips/intro.webm']);
        for (const [range, status, start, end] of [
            ['bytes=0-', 206, 0, 1000],
            ['bytes=100-199', 206, 100, 200],
            ['bytes=-10', 206, 990, 1000],
            ['bytes=950-2000', 206, 950, 1000],
            ['bytes=1000-', 416],
            ['items=1-2', 200, 0, 1000],
        ]) {
            const res = await sw.get('clips/intro.webm', { headers: { Range: range } });
            assert.equal(res.status, status, range);
            if (status === 416) continue;
            assert.deepEqual(Buffer.from(await res.arrayBuffer()), clip.subarray(start, end), range);
            assert.equal(res.headers.get('Content-Type'), 'video/webm', range);
            if (status === 206) assert.equal(res.headers.get('Content-Range'), `bytes ${start}-${end - 1}/1000`, range);
        }
    });

    test('keeps what it fetches for its build in that build\'s cache, whole', async () => {
        const sw = loadWorker(site.sw, `${server.url}sw.js?clips=webm`);
        await sw.dispatch('install');
        const part = await sw.get('clips/ending.mp4', { headers: { Range: 'bytes=0-9' } });
        assert.equal(part.status, 206);
        assert.equal((await part.arrayBuffer()).byteLength, 10);
        const stored = await sw.cache().match('clips/ending.mp4');
        assert.deepEqual(Buffer.from(await stored.arrayBuffer()), Buffer.from(site.files['clips/ending.mp4']));

        writeFileSync(path.join(site.root, 'not-in-the-build.txt'), 'x');
        assert.equal(await (await sw.get('not-in-the-build.txt')).text(), 'x');
        assert.equal(await sw.cache().match('not-in-the-build.txt'), undefined);
        assert.equal((await sw.get('missing.js')).status, 404);
    });

    // A server mid-swap or in trouble answers a build's file with an error for a while: the
    // page gets the error, the cache keeps nothing, and the next request goes to the network.
    test('never stores an error answer', async () => {
        const answers = [];
        const front = http.createServer(async (req, res) => {
            const status = req.url.startsWith('/clips/ending.webm') ? answers.shift() : undefined;
            if (status) {
                res.writeHead(status, { 'Content-Type': 'text/plain' });
                return res.end(`${status}\n`);
            }
            const r = await fetch(new URL(req.url, server.url));
            res.writeHead(r.status, { 'Content-Type': r.headers.get('Content-Type') || '' });
            res.end(Buffer.from(await r.arrayBuffer()));
        });
        await new Promise((resolve) => front.listen(0, '127.0.0.1', resolve));
        try {
            const sw = loadWorker(site.sw, `http://127.0.0.1:${front.address().port}/sw.js?clips=webm`);
            for (const [status, range] of [[404], [500], [503, 'bytes=0-9']]) {
                answers.push(status);
                const res = await sw.get('clips/ending.webm', { headers: range ? { Range: range } : {} });
                assert.equal(res.status, status);
                assert.equal(await sw.cache().match('clips/ending.webm'), undefined, `a ${status} answer was stored`);
            }
            const good = await sw.get('clips/ending.webm');
            assert.equal(good.status, 200);
            assert.deepEqual(Buffer.from(await good.arrayBuffer()), Buffer.from(site.files['clips/ending.webm']));
            sw.offline = true;
            const stored = await sw.get('clips/ending.webm');
            assert.deepEqual(Buffer.from(await stored.arrayBuffer()), Buffer.from(site.files['clips/ending.webm']));
        } finally {
            await new Promise((resolve) => front.close(resolve));
        }
    });

    test('on activation drops older builds and takes over pages only on a first install', async () => {
        const cases = [
            [[], 1],
            [['escape-room-0ld0ld0ld0ld', 'some-other-app'], 0],
        ];
        for (const [existing, claims] of cases) {
            const sw = loadWorker(site.sw, `${server.url}sw.js?clips=webm`, existing);
            await sw.dispatch('install');
            await sw.dispatch('activate');
            const left = [...sw.stores.keys()].sort();
            assert.deepEqual(left, [`escape-room-${VERSION}`, ...existing.filter((n) => !n.startsWith('escape-room-'))].sort());
            assert.equal(sw.claimed, claims, existing.join());
            assert.equal(sw.skipped, 0);
            sw.dispatch('message', { data: { type: 'skipWaiting' } });
            assert.equal(sw.skipped, 1);
        }
    });
});

describe('size budgets', () => {
    // Compressible files count their gzip size, clips and images as they are.
    const files = (over = {}) => [
        { path: 'index.html', size: 5_000, gzip: 2_000 },
        { path: 'escape-room.wasm', size: 1_500_000, gzip: 500_000 },
        { path: 'data/art.json', size: 240_000, gzip: 28_000 },
        { path: 'icons/icon-512.png', size: 90_000, gzip: 89_000 },
        { path: 'sw.js', size: 6_000, gzip: 2_500 },
        { path: 'clips/intro.webm', size: 600_000, gzip: 590_000 },
        { path: 'clips/intro.mp4', size: 700_000, gzip: 690_000 },
        ...Object.entries(over).map(([p, [size, gzip]]) => ({ path: p, size, gzip })),
    ];

    test('totals what one browser downloads', () => {
        const totals = siteTotals(files());
        assert.equal(totals.firstFrame, 2_000 + 500_000 + 28_000);
        assert.equal(totals.oneBrowser.webm, 530_000 + 90_000 + 2_500 + 600_000);
        assert.equal(totals.oneBrowser.mp4, 530_000 + 90_000 + 2_500 + 700_000);
    });

    test('fails exactly past a budget', () => {
        const budgets = { firstFrame: 530_000, oneBrowser: 1_322_500 };
        const cases = [
            [{}, []],
            [{ 'data/font.ttf': [9_000, 1] }, ['first frame', 'mp4']],
            [{ 'clips/ending.webm': [1, 1] }, []],
            [{ 'clips/ending.mp4': [1, 1] }, ['mp4']],
            [{ 'manifest.webmanifest': [100_000, 0] }, []],
        ];
        for (const [extra, want] of cases) {
            const failures = budgetFailures(siteTotals(files(extra)), budgets);
            assert.equal(failures.length, want.length, JSON.stringify({ extra, failures }));
            want.forEach((w, i) => assert.match(failures[i], new RegExp(w.replace(/[()]/g, '\\$&'))));
        }
    });
});

describe('assembly helpers', () => {
    // The version names the build: a phone's service worker finds a new build only when it
    // changes, and keeps each build's files apart by it.
    test('the version follows every file\'s contents, and nothing else', () => {
        const files = { 'index.html': Buffer.from('<!doctype html>'), 'boot.js': Buffer.from('boot();'), 'clips/intro.webm': Buffer.from([1, 2, 3]) };
        const lists = precacheFiles([...Object.keys(files), 'sw.js', 'version.txt']);
        const base = siteVersion(files, 'template', lists);
        assert.match(base, /^[0-9a-f]{12}$/);
        const reordered = Object.fromEntries(Object.entries(files).reverse());
        assert.equal(siteVersion(reordered, 'template', lists), base, 'the order files were listed in');
        assert.equal(siteVersion({ ...files, 'boot.js': Buffer.from('boot();') }, 'template', lists), base, 'the same contents again');
        const changes = [
            ['a changed page', { ...files, 'index.html': Buffer.from('<!doctype html> ') }],
            ['a changed script', { ...files, 'boot.js': Buffer.from('boot(1);') }],
            ['one byte of a clip', { ...files, 'clips/intro.webm': Buffer.from([1, 2, 4]) }],
            ['a file more', { ...files, 'data/hints.json': Buffer.from('{}') }],
            ['a file renamed', { 'index.htm': files['index.html'], 'boot.js': files['boot.js'], 'clips/intro.webm': files['clips/intro.webm'] }],
            ['contents moved between files', { ...files, 'index.html': Buffer.from('<!doctype html'), 'boot.js': Buffer.from('>boot();') }],
        ];
        const seen = new Set([base]);
        for (const [what, changed] of changes) {
            const v = siteVersion(changed, 'template', lists);
            assert.ok(!seen.has(v), what);
            seen.add(v);
        }
        assert.notEqual(siteVersion(files, 'template 2', lists), base, 'a changed service worker');
        assert.notEqual(siteVersion(files, 'template', precacheFiles(['index.html', 'sw.js'])), base, 'changed lists');
    });

    test('minified JSON keeps every token as written', () => {
        const source = '{\n "scale": [1.0, 2.50, -0.0, 1e3],\n "name": "a  b\\" {c}",\n "t" : true\n}\n';
        assert.equal(minifyJson(source), '{"scale":[1.0,2.50,-0.0,1e3],"name":"a  b\\" {c}","t":true}');
    });

    test('fades get key frames, steady pictures and single jumps do not', () => {
        const opts = { step: 3, minRun: 6, every: 4 };
        const steady = Array(40).fill(100);
        const fade = [...Array(10).fill(220), ...Array.from({ length: 12 }, (_, i) => 220 - 10 * (i + 1)), ...Array(10).fill(100)];
        const cut = [...Array(10).fill(30), ...Array(10).fill(200)];
        assert.deepEqual(fadeKeyFrames(steady, opts), []);
        assert.deepEqual(fadeKeyFrames(cut, opts), []);
        assert.deepEqual(fadeKeyFrames(fade, opts), [10, 14, 18]);
    });

    test('an MP4 plays early only with its index before the media', () => {
        const box = (type, n) => {
            const b = Buffer.alloc(8 + n);
            b.writeUInt32BE(8 + n);
            b.write(type, 4, 'latin1');
            return b;
        };
        assert.equal(mp4IndexFirst(Buffer.concat([box('ftyp', 16), box('moov', 40), box('mdat', 100)])), true);
        assert.equal(mp4IndexFirst(Buffer.concat([box('ftyp', 16), box('free', 0), box('mdat', 100), box('moov', 40)])), false);
    });
});

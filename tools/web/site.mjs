#!/usr/bin/env node
// Assembles the web site from the native build, the emscripten build and the sources:
//   node tools/web/site.mjs [--native build/release] [--wasm build/web/wasm] [--out build/web/site]
//                           [--page platform/web] [--cache build/web/cache]
// then prints every file's size (raw, gzip -9 and brotli) and the totals a browser downloads, and
// fails when a size budget is exceeded. Every compressible file has a brotli copy, made once
// here at the slowest setting, in the site's folder .br/ (.br/PATH.br for PATH), which
// scripts/serve.mjs sends to browsers that take brotli. Kept apart from the files so that
// nothing that goes through the site's folders (the service worker's lists) meets them. The slow products (clips, font, icons) are kept in the cache
// folder and made again only when their inputs or recipe change.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, promises as fs, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { brotliCompressSync, constants as zlibConstants, gzipSync } from 'node:zlib';

import { isGzipped } from './mime.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');

// Decimal units: the budgets are what a phone on a slow link downloads.
// The program (escape-room.wasm and its JavaScript) is most of the first frame's bytes.
export const BUDGETS = { firstFrame: 350_000, oneBrowser: 4_000_000, program: 290_000 };
const PROGRAM_FILES = ['escape-room.wasm', 'escape-room.js'];
// Per web clip; a goal, not a failure.
export const CLIP_GOAL = 650_000;
// The folder of the site that holds the brotli copies.
export const BROTLI_DIR = '.br';
export const CLIP_FORMATS = ['webm', 'mp4'];
const CLIPS = ['intro', 'ending'];
const CLIP_FRAMES = 300;
const CLIP_RATE = '30/1';
// The face the native build sets its texts in (its ESCAPE_ROOM_FONT_FILE), subset here.
export function nativeFont(nativeDir) {
    const cacheFile = path.join(nativeDir, 'CMakeCache.txt');
    const m = existsSync(cacheFile) && /^ESCAPE_ROOM_FONT_FILE:FILEPATH=(.*)$/m.exec(readFileSync(cacheFile, 'utf8'));
    if (!m) throw new Error(`${cacheFile} names no ESCAPE_ROOM_FONT_FILE: the native build is not configured (run make web)`);
    return m[1];
}
const ICON_SIZES = [192, 512];
// The page's own icon (the tab's): small, as the browser may fetch it before the first frame.
const FAVICON_SIZE = 32;
// Each sheet's SVG art is a file of its own, art/SHEET.json ({"Region": "<svg ...>"}), fetched
// when the game first draws a page of it, the rest one after another once the first frame is
// drawn. The title's sheets start downloading with the page (checked in the browser: the first
// frame asks for these and no others).
export const FIRST_FRAME_SHEETS = ['Title', 'UI'];
// The picture of the title the page shows until the live canvas takes over: the window's
// first frame at this size, as WebP, inside index.html.
const TITLE_PICTURE_SIZE = [540, 960];
const TITLE_PICTURE_QUALITY = 50;
// The top of the title's wall under its shade: what shows around the page while it loads.
const TITLE_DARK = '#1F2925';

// ---------------------------------------------------------------------------------------------
// Encoding recipes. Both at a 480 kbit/s two-pass average for ~600 KB per 10 s clip, 540x960
// as drawn, one key frame per 5 s at least. VP8 without alternate reference frames, as the
// native build encodes them: every packet is a shown frame, so frame counts and the decoder
// agree; the thorough search (cpu-used 0) avoids stale dark blocks after fades. H.264 main
// profile, level 3.1, yuv420p, index first (+faststart) so playback starts before the file is
// whole.
const RATE = ['-b:v', '480k', '-maxrate', '1500k', '-bufsize', '3000k', '-g', '150', '-threads', '2'];
const RECIPES = {
    webm: {
        codec: 'vp8',
        args: ['-c:v', 'libvpx', ...RATE, '-qmin', '4', '-qmax', '36', '-deadline', 'good', '-cpu-used', '0', '-auto-alt-ref', '0'],
        last: [],
        fadeKeys: { step: 3, minRun: 6, every: 4 },
    },
    mp4: {
        codec: 'h264',
        args: ['-c:v', 'libx264', '-preset', 'veryslow', '-tune', 'animation', '-profile:v', 'main', '-level:v', '3.1', '-pix_fmt', 'yuv420p', ...RATE],
        last: ['-movflags', '+faststart'],
    },
};
const H264_PROFILES = new Set(['Baseline', 'Constrained Baseline', 'Main']);

function encodeArgs(format, pass, input, output, passlog, keyFrames = []) {
    const r = RECIPES[format];
    const keys = keyFrames.length ? ['-force_key_frames', `expr:${keyFrames.map((n) => `eq(n,${n})`).join('+')}`] : [];
    const head = ['-y', '-v', 'error', '-i', input, '-an', '-map_metadata', '-1', ...r.args, ...keys, '-pass', String(pass), '-passlogfile', passlog];
    return pass === 1 ? [...head, '-f', format, '/dev/null'] : [...head, ...r.last, '-f', format, output];
}

// VP8 has no weighted prediction: while a picture fades in from a flat one, each frame only
// nudges the blocks of the last and the detail lags behind, smeared, for a second. Key frames
// every few frames of a fade redraw it whole. A fade: at least minRun frames whose mean luma
// moves by `step` or more per frame (gaps of one frame allowed). yavg: mean luma by frame.
export function fadeKeyFrames(yavg, { step, minRun, every }) {
    const keys = [];
    let runStart = -1;
    let last = -1;
    const close = () => {
        if (runStart >= 0 && last - runStart + 1 >= minRun) for (let n = runStart; n <= last; n += every) keys.push(n);
        runStart = -1;
    };
    for (let n = 1; n < yavg.length; n++) {
        if (Math.abs(yavg[n] - yavg[n - 1]) < step) continue;
        if (runStart < 0 || n - last > 2) {
            close();
            runStart = n;
        }
        last = n;
    }
    close();
    return keys;
}

async function meanLuma(file) {
    const out = await run('ffmpeg', ['-v', 'error', '-i', file, '-vf', 'signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-', '-f', 'null', '-']);
    return [...out.matchAll(/lavfi\.signalstats\.YAVG=([0-9.]+)/g)].map((m) => Number(m[1]));
}

const FONT_ARGS = ['--unicodes=U+0020-007E', '--no-hinting', '--layout-features=', '--drop-tables+=GDEF,GPOS,GSUB,kern'];

// ---------------------------------------------------------------------------------------------
// Pure pieces.

// Whitespace between tags carries nothing in our art (no <text>), and the browser parses
// each picture again from this string.
export function collapseSvg(text) {
    return text.replace(/>\s+</g, '><').trim();
}

export function svgSize(text) {
    const root = /<svg\b[^>]*>/.exec(text);
    if (!root) return null;
    const attr = (name) => {
        const m = new RegExp(`\\s${name}="([0-9.]+)(px)?"`).exec(root[0]);
        return m ? Number(m[1]) : NaN;
    };
    const width = attr('width');
    const height = attr('height');
    return width > 0 && height > 0 ? { width, height } : null;
}

// JSON without the whitespace between tokens. Tokens are kept as written ("1.0" stays a
// float for the engine's parser, which re-serialising through JSON.parse would lose).
export function minifyJson(text) {
    let out = '';
    let inString = false;
    for (let i = 0; i < text.length; i++) {
        const c = text[i];
        if (inString) {
            out += c;
            if (c === '\\') out += text[++i];
            else if (c === '"') inString = false;
        } else if (c === '"') {
            inString = true;
            out += c;
        } else if (c !== ' ' && c !== '\n' && c !== '\r' && c !== '\t') {
            out += c;
        }
    }
    if (!isDeepStrictEqual(JSON.parse(out), JSON.parse(text))) throw new Error('minified JSON differs from its source');
    return out;
}

export function fillServiceWorker(template, version, files) {
    if (!template.includes("'%VERSION%'") || !template.includes("'%FILES%'")) throw new Error('sw.js template lacks its placeholders');
    return template.replace("'%VERSION%'", JSON.stringify(version)).replace("'%FILES%'", JSON.stringify(files));
}

// Whether an MP4's index (moov) comes before its media data, so playback can start early.
export function mp4IndexFirst(buf) {
    for (let at = 0; at + 8 <= buf.length; ) {
        let size = buf.readUInt32BE(at);
        const type = buf.toString('latin1', at + 4, at + 8);
        if (type === 'moov') return true;
        if (type === 'mdat') return false;
        if (size === 1) size = Number(buf.readBigUInt64BE(at + 8));
        if (size < 8) return false;
        at += size;
    }
    return false;
}

export function pngSize(buf) {
    if (buf.length < 24 || buf.toString('latin1', 12, 16) !== 'IHDR') return null;
    return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

export function isFirstFrameFile(rel) {
    return ['index.html', 'boot.js', 'escape-room.js', 'escape-room.wasm'].includes(rel) || rel.startsWith('data/') ||
        FIRST_FRAME_SHEETS.some((sheet) => rel === artFile(sheet));
}

export const artFile = (sheet) => `art/${sheet}.json`;

// What the page fetches before its first frame, in the order it needs them: each starts with
// the page (a preload link each), none waits for another to arrive.
export const PRELOADS = [
    ['escape-room.wasm', 'fetch'], ['escape-room.js', 'script'],
    ['data/room.json', 'fetch'], ['data/atlas.json', 'fetch'], ['data/settings.txt', 'fetch'], ['data/font.ttf', 'fetch'],
    ['data/hints.json', 'fetch'], ...FIRST_FRAME_SHEETS.map((sheet) => [artFile(sheet), 'fetch']),
];

// The page with its preload links and the title's picture (a data: address) in place of the
// markers it carries; fails when a marker is missing.
export function fillPage(html, titlePicture) {
    const links = PRELOADS.map(([href, as]) =>
        `<link rel="preload" href="${href}" as="${as}"${as === 'fetch' ? ' crossorigin' : ''}${href.endsWith('.wasm') ? ' type="application/wasm"' : ''}>`).join('\n');
    const markers = { '<!-- preloads -->': links, 'TITLE_PICTURE': `data:image/webp;base64,${titlePicture.toString('base64')}` };
    for (const [marker, value] of Object.entries(markers)) {
        if (!html.includes(marker)) throw new Error(`index.html has no ${marker}`);
        html = html.replace(marker, value);
    }
    return html;
}

function clipFormatOf(rel) {
    const m = /^clips\/.*\.([a-z0-9]+)$/.exec(rel);
    return m ? m[1] : null;
}

// Totals of what travels: a gzip-served file counts its gzip size, the rest as they are.
// files: [{path, size, gzip}].
export function siteTotals(files) {
    const sent = (f) => (isGzipped(f.path) ? f.gzip : f.size);
    const sum = (pick) => files.filter(pick).reduce((n, f) => n + sent(f), 0);
    const totals = { firstFrame: sum((f) => isFirstFrameFile(f.path)), oneBrowser: {}, program: sum((f) => PROGRAM_FILES.includes(f.path)) };
    for (const format of CLIP_FORMATS) {
        totals.oneBrowser[format] = sum((f) => {
            const clip = clipFormatOf(f.path);
            return clip === null || clip === format;
        });
    }
    return totals;
}

export function budgetFailures(totals, budgets = BUDGETS) {
    const failures = [];
    if (totals.firstFrame > budgets.firstFrame) {
        failures.push(`the first frame needs ${fmt(totals.firstFrame)} bytes, over its budget of ${fmt(budgets.firstFrame)}`);
    }
    for (const [format, total] of Object.entries(totals.oneBrowser)) {
        if (total > budgets.oneBrowser) {
            failures.push(`one browser (${format}) downloads ${fmt(total)} bytes, over its budget of ${fmt(budgets.oneBrowser)}`);
        }
    }
    if (budgets.program !== undefined && totals.program > budgets.program) {
        failures.push(`the program is ${fmt(totals.program)} bytes, over its budget of ${fmt(budgets.program)}`);
    }
    return failures;
}

function fmt(n) {
    return n.toLocaleString('en-US');
}

// Where the brotli copy of the site's file rel is, from the site's root.
export function brotliCopyPath(rel) {
    return path.join(BROTLI_DIR, `${rel}.br`);
}

// The brotli copy of a compressible file: the smallest brotli makes, as text or as binary.
export function brotli(rel, data) {
    return brotliCompressSync(data, {
        params: {
            [zlibConstants.BROTLI_PARAM_QUALITY]: zlibConstants.BROTLI_MAX_QUALITY,
            [zlibConstants.BROTLI_PARAM_LGWIN]: zlibConstants.BROTLI_MAX_WINDOW_BITS,
            [zlibConstants.BROTLI_PARAM_MODE]: /\.(wasm|ttf)$/.test(rel) ? zlibConstants.BROTLI_MODE_GENERIC : zlibConstants.BROTLI_MODE_TEXT,
            [zlibConstants.BROTLI_PARAM_SIZE_HINT]: data.length,
        },
    });
}

export function formatReport(files, totals, budgets = BUDGETS) {
    const width = Math.max(20, ...files.map((f) => f.path.length));
    // The brotli column is what a browser that takes brotli is sent (where a copy was made).
    const row = (name, a, b, c, d) => `${name.padEnd(width)} ${a.padStart(11)} ${b.padStart(11)} ${c.padStart(11)} ${d.padStart(11)}`;
    const rule = '-'.repeat(11);
    const lines = [row('file', 'bytes', 'gzip -9', 'brotli', 'sent'), row('-'.repeat(width), rule, rule, rule, rule)];
    for (const f of files) {
        const br = f.brotli === undefined ? '-' : fmt(f.brotli);
        lines.push(row(f.path, fmt(f.size), fmt(f.gzip), br, fmt(isGzipped(f.path) ? f.gzip : f.size)));
    }
    lines.push('');
    const total = (name, n, budget) => `${name.padEnd(22)} ${fmt(n).padStart(11)} of ${fmt(budget).padStart(11)}  (${((100 * n) / budget).toFixed(0)}%)`;
    lines.push(total('first frame', totals.firstFrame, budgets.firstFrame));
    if (budgets.program !== undefined) lines.push(total('the program', totals.program, budgets.program));
    const firstFrameBrotli = files
        .filter((f) => isFirstFrameFile(f.path))
        .reduce((n, f) => n + (f.brotli ?? (isGzipped(f.path) ? f.gzip : f.size)), 0);
    lines.push(`${'first frame (brotli)'.padEnd(22)} ${fmt(firstFrameBrotli).padStart(11)}`);
    for (const [format, n] of Object.entries(totals.oneBrowser)) lines.push(total(`one browser (${format})`, n, budgets.oneBrowser));
    return lines.join('\n');
}

// ---------------------------------------------------------------------------------------------
// Running the tools: always an argument list, never a shell.

const TOOL_PACKAGES = { ffmpeg: 'ffmpeg', ffprobe: 'ffmpeg', 'rsvg-convert': 'librsvg2-bin', pyftsubset: 'fonttools', 'xvfb-run': 'xvfb' };

function run(command, args) {
    return new Promise((resolve, reject) => {
        const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
        const out = [];
        const err = [];
        child.stdout.on('data', (d) => out.push(d));
        child.stderr.on('data', (d) => err.push(d));
        child.on('error', (e) => {
            const pkg = TOOL_PACKAGES[path.basename(command)];
            reject(new Error(e.code === 'ENOENT' ? `${command} not found${pkg ? `: install the Debian package ${pkg}` : ''}` : `${command}: ${e.message}`));
        });
        child.on('close', (code) => {
            const stdout = Buffer.concat(out).toString();
            const stderr = Buffer.concat(err).toString().trim();
            if (code === 0) resolve(stdout);
            else reject(new Error(`${path.basename(command)} ${args.join(' ')} failed (exit ${code})${stderr ? `:\n${stderr}` : ''}`));
        });
    });
}

// At most `n` jobs at once: the machine is shared.
function limiter(n) {
    let active = 0;
    const waiting = [];
    const next = () => {
        if (active >= n || waiting.length === 0) return;
        active++;
        const { job, resolve, reject } = waiting.shift();
        job()
            .then(resolve, reject)
            .finally(() => {
                active--;
                next();
            });
    };
    return (job) =>
        new Promise((resolve, reject) => {
            waiting.push({ job, resolve, reject });
            next();
        });
}

// The Python that has fontTools is the one pyftsubset starts with.
function fontToolsPython() {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        const file = path.join(dir, 'pyftsubset');
        if (!existsSync(file)) continue;
        const m = /^#!\s*(\S+)/.exec(readFileSync(file, 'latin1').split('\n', 1)[0]);
        if (m && !m[1].endsWith('/env')) return m[1];
        break;
    }
    return 'python3';
}

// ---------------------------------------------------------------------------------------------
// The cache of slow products, each kept under a key of its inputs' contents and its recipe.

const hash = (...parts) => {
    const h = createHash('sha256');
    for (const p of parts) h.update(p).update('\0');
    return h.digest('hex');
};

class ProductCache {
    constructor(dir) {
        this.dir = dir;
        this.stampFile = path.join(dir, 'stamps.json');
    }

    stamps() {
        try {
            return JSON.parse(readFileSync(this.stampFile, 'utf8'));
        } catch {
            return {};
        }
    }

    // Read, changed and written back at once: another run may share the cache.
    stamp(name, key) {
        const stamps = this.stamps();
        if (key === undefined) delete stamps[name];
        else stamps[name] = key;
        const tmp = `${this.stampFile}.${process.pid}`;
        writeFileSync(tmp, JSON.stringify(stamps, null, 1) + '\n');
        renameSync(tmp, this.stampFile);
    }

    // The cached file `name`, made by make(tmpFile) unless the one there was made under `key`.
    async get(name, key, make) {
        const file = path.join(this.dir, name);
        if (this.stamps()[name] === key && existsSync(file)) return { file, made: false };
        this.stamp(name, undefined);
        await fs.mkdir(path.dirname(file), { recursive: true });
        const tmp = `${file}.${process.pid}.tmp${path.extname(file)}`;
        await make(tmp);
        await fs.rename(tmp, file);
        this.stamp(name, key);
        return { file, made: true };
    }
}

// ---------------------------------------------------------------------------------------------
// The products.

async function probeClip(file) {
    const json = await run('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries', 'stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,avg_frame_rate,nb_read_frames', '-of', 'json', file]);
    const stream = JSON.parse(json).streams?.[0];
    if (!stream) throw new Error(`${file} has no video stream`);
    return stream;
}

function checkClip(rel, probe, format, buf) {
    const problems = [];
    if (Number(probe.nb_read_frames) !== CLIP_FRAMES) problems.push(`${probe.nb_read_frames} frames, not ${CLIP_FRAMES}`);
    if (probe.r_frame_rate !== CLIP_RATE || probe.avg_frame_rate !== CLIP_RATE) problems.push(`frame rate ${probe.avg_frame_rate}, not ${CLIP_RATE}`);
    if (format) {
        if (probe.codec_name !== RECIPES[format].codec) problems.push(`codec ${probe.codec_name}`);
        if (probe.pix_fmt !== 'yuv420p') problems.push(`pixel format ${probe.pix_fmt}`);
        if (format === 'mp4' && !H264_PROFILES.has(probe.profile)) problems.push(`H.264 profile ${probe.profile}`);
        if (format === 'mp4' && !mp4IndexFirst(buf)) problems.push('index (moov) after the media data');
    }
    if (problems.length) throw new Error(`${rel}: ${problems.join(', ')}`);
}

// The decoded frames' checksums: a clip's identity for the cache. The native build's files
// differ from build to build in their container's random segment id alone.
async function frameDigest(file) {
    const lines = (await run('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v:0', '-f', 'framemd5', '-'])).split('\n');
    return lines.filter((l) => l && !l.startsWith('#')).join('\n');
}

async function makeClips(inputs, cache, pool) {
    const recipeText = JSON.stringify(RECIPES);
    const jobs = [];
    for (const clip of CLIPS) {
        const source = inputs.clips[clip];
        const digest = pool(async () => {
            const [probe, frames] = await Promise.all([probeClip(source), frameDigest(source)]);
            checkClip(inputs.rel(source), probe, null);
            return frames;
        });
        jobs.push(digest.then(() => null));
        for (const format of CLIP_FORMATS) {
            const name = `clips/${clip}.${format}`;
            const encode = async (frames) => {
                const key = hash('clip', format, recipeText, frames);
                const { file, made } = await cache.get(name, key, async (tmp) => {
                    const passlog = path.join(cache.dir, `clips/${clip}-${format}-${process.pid}-pass`);
                    const fade = RECIPES[format].fadeKeys;
                    const keys = fade ? fadeKeyFrames(await meanLuma(source), fade) : [];
                    try {
                        await run('ffmpeg', encodeArgs(format, 1, source, tmp, passlog, keys));
                        await run('ffmpeg', encodeArgs(format, 2, source, tmp, passlog, keys));
                    } finally {
                        for (const f of await fs.readdir(path.dirname(passlog))) {
                            if (f.startsWith(path.basename(passlog))) await fs.rm(path.join(path.dirname(passlog), f));
                        }
                    }
                });
                checkClip(name, await probeClip(file), format, await fs.readFile(file));
                return { rel: name, file, made };
            };
            jobs.push(digest.then((frames) => pool(() => encode(frames))));
        }
    }
    return (await Promise.all(jobs)).filter(Boolean);
}

// What stb_truetype needs to bake the font: the outline tables and a Unicode cmap subtable
// (platform 3 encoding 1, or platform 0) covering every printable ASCII code with an outline.
const FONT_CHECK = `
import json, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = f.getBestCmap()
glyf = f['glyf'] if 'glyf' in f else None
print(json.dumps({
    'tables': sorted(k for k in f.keys() if k != 'GlyphOrder'),
    'glyphs': f['maxp'].numGlyphs,
    'subtables': [[t.platformID, t.platEncID, t.format] for t in f['cmap'].tables],
    'codes': sorted(cmap.keys()),
    'empty': sorted(c for c, g in cmap.items() if glyf is None or glyf[g].numberOfContours == 0),
}))
`;

export function checkFont(info) {
    const problems = [];
    const missing = ['cmap', 'glyf', 'loca', 'head', 'hhea', 'hmtx', 'maxp'].filter((t) => !info.tables.includes(t));
    if (missing.length) problems.push(`missing tables ${missing.join(' ')}`);
    const extra = ['fpgm', 'prep', 'cvt ', 'GSUB', 'GPOS', 'GDEF'].filter((t) => info.tables.includes(t));
    if (extra.length) problems.push(`hinting or layout tables left: ${extra.join(' ')}`);
    if (!info.subtables.some(([p, e]) => (p === 3 && (e === 1 || e === 10)) || p === 0)) problems.push('no Unicode cmap subtable');
    const want = Array.from({ length: 0x7e - 0x20 + 1 }, (_, i) => 0x20 + i);
    if (!isDeepStrictEqual(info.codes, want)) problems.push(`maps codes ${info.codes[0]}..${info.codes.at(-1)} (${info.codes.length}), not 32..126`);
    const blank = info.empty.filter((c) => c !== 0x20);
    if (blank.length) problems.push(`no outline for ${blank.map((c) => String.fromCharCode(c)).join('')}`);
    return problems;
}

async function makeFont(cache, fontFile) {
    const source = await fs.readFile(fontFile);
    const { file, made } = await cache.get('font.ttf', hash('font', FONT_ARGS.join(' '), source), (tmp) =>
        run('pyftsubset', [fontFile, ...FONT_ARGS, `--output-file=${tmp}`]),
    );
    const info = JSON.parse(await run(fontToolsPython(), ['-c', FONT_CHECK, file]));
    const problems = checkFont(info);
    if (problems.length) throw new Error(`data/font.ttf: ${problems.join('; ')}`);
    return { rel: 'data/font.ttf', file, made, glyphs: info.glyphs };
}

async function makeIcons(cache, pool) {
    const svgFile = path.join(repoRoot, 'assets/icons/icon.svg');
    const svg = await fs.readFile(svgFile);
    return Promise.all(
        [...ICON_SIZES, FAVICON_SIZE].map((size) =>
            pool(async () => {
                const rel = `icons/icon-${size}.png`;
                const { file, made } = await cache.get(rel, hash('icon', String(size), svg), (tmp) =>
                    run('rsvg-convert', ['-w', String(size), '-h', String(size), '-f', 'png', '-o', tmp, svgFile]),
                );
                const dims = pngSize(await fs.readFile(file));
                if (!dims || dims.width !== size || dims.height !== size) throw new Error(`${rel} is not ${size}x${size}`);
                return { rel, file, made };
            }),
        ),
    );
}

// Every sheet's art: {sheet: {region: svg text}}.
export async function buildArt(artDir) {
    const art = {};
    const sheets = (await fs.readdir(artDir, { withFileTypes: true })).filter((d) => d.isDirectory()).map((d) => d.name).sort();
    for (const sheet of sheets) {
        const names = (await fs.readdir(path.join(artDir, sheet))).filter((n) => n.endsWith('.svg')).sort();
        for (const name of names) {
            const text = await fs.readFile(path.join(artDir, sheet, name), 'utf8');
            const key = `${sheet}/${name.slice(0, -4)}`;
            // The browser draws each at the phone's pixel density from its own size.
            if (!svgSize(text)) throw new Error(`assets/art/${key}.svg: its <svg> element has no width and height`);
            (art[sheet] ??= {})[name.slice(0, -4)] = collapseSvg(text);
        }
    }
    if (Object.keys(art).length === 0) throw new Error(`no SVG under ${artDir}`);
    for (const sheet of FIRST_FRAME_SHEETS) if (!art[sheet]) throw new Error(`assets/art/${sheet}: the title's sheet has no art`);
    return art;
}

// The window's first frame (the title), under Xvfb, as WebP: what the page shows at once.
// Made again when the window program, the scene, the settings or the art pages change.
async function makeTitlePicture(inputs, cache) {
    const program = inputs.window;
    const pages = path.dirname(inputs.atlas);
    const h = createHash('sha256').update('title picture').update(TITLE_PICTURE_SIZE.join('x')).update(String(TITLE_PICTURE_QUALITY));
    for (const f of [program, inputs.scene, inputs.settings, inputs.atlas]) h.update(await fs.readFile(f));
    for (const f of (await fs.readdir(pages)).filter((n) => n.endsWith('.png')).sort()) h.update(f).update(await fs.readFile(path.join(pages, f)));
    const { file, made } = await cache.get('title.webp', h.digest('hex'), async (tmp) => {
        const png = `${tmp}.png`;
        const [w, hgt] = TITLE_PICTURE_SIZE;
        try {
            await run('xvfb-run', ['-a', '-f', `${tmp}.xauth`, '-s', `-screen 0 ${w + 64}x${hgt + 64}x24`, program,
                '--size', `${w}x${hgt}`, '--frames', '2', '--screenshot', `1:${png}`]);
            await run('ffmpeg', ['-v', 'error', '-y', '-i', png, '-c:v', 'libwebp', '-quality', String(TITLE_PICTURE_QUALITY), '-f', 'webp', tmp]);
        } finally {
            await fs.rm(png, { force: true });
            await fs.rm(`${tmp}.xauth`, { force: true });
        }
    });
    return { rel: 'title picture', file, made };
}

function manifest() {
    return {
        name: 'Escape Room',
        short_name: 'Escape Room',
        start_url: './',
        scope: './',
        display: 'fullscreen',
        display_override: ['fullscreen', 'standalone'],
        orientation: 'portrait',
        theme_color: TITLE_DARK,
        background_color: TITLE_DARK,
        icons: ICON_SIZES.map((size) => ({ src: `icons/icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png', purpose: 'any maskable' })),
    };
}

// The service worker's lists: every file but the clips, and the clips by format.
export function precacheFiles(paths) {
    const clips = Object.fromEntries(CLIP_FORMATS.map((f) => [f, []]));
    const common = [];
    for (const p of [...paths].sort()) {
        const format = clipFormatOf(p);
        if (format) clips[format].push(p);
        else common.push(p);
    }
    return { common, clips };
}

// A short hash of the build: every file's path and contents, and the service worker's text.
export function siteVersion(files, swTemplate, lists) {
    const h = createHash('sha256');
    for (const rel of Object.keys(files).sort()) h.update(rel).update('\0').update(files[rel]).update('\0');
    h.update(swTemplate).update(JSON.stringify(lists));
    return h.digest('hex').slice(0, 12);
}

// ---------------------------------------------------------------------------------------------

function parseArgs(argv) {
    // The defaults are the repository's, wherever this runs from; given paths are the caller's.
    const defaults = { native: 'build/release', wasm: 'build/web/wasm', out: 'build/web/site', page: 'platform/web', cache: 'build/web/cache' };
    const options = Object.fromEntries(Object.entries(defaults).map(([k, v]) => [k, path.join(repoRoot, v)]));
    for (let i = 0; i < argv.length; i++) {
        const name = argv[i].replace(/^--/, '');
        if (!(name in defaults) || !argv[i].startsWith('--') || i + 1 >= argv.length) {
            throw new Error(`usage: site.mjs [--native DIR] [--wasm DIR] [--out DIR] [--page DIR] [--cache DIR] (bad argument "${argv[i]}")`);
        }
        options[name] = path.resolve(argv[++i]);
    }
    return options;
}

function locateInputs(options) {
    const rel = (p) => {
        const r = path.relative(repoRoot, p);
        return r.startsWith('..') ? p : r;
    };
    const inputs = {
        rel,
        page: { 'index.html': path.join(options.page, 'index.html'), 'boot.js': path.join(options.page, 'boot.js') },
        wasm: { 'escape-room.js': path.join(options.wasm, 'escape-room.js'), 'escape-room.wasm': path.join(options.wasm, 'escape-room.wasm') },
        // The sound worker, started after the first frame.
        worker: { 'sfx-worker.js': path.join(options.wasm, 'sfx-worker.js'), 'sfx-worker.wasm': path.join(options.wasm, 'sfx-worker.wasm') },
        atlas: path.join(options.native, 'art/atlas.json'),
        window: path.join(options.native, 'escape-room'),
        clips: Object.fromEntries(CLIPS.map((c) => [c, path.join(options.native, `clips/${c}.webm`)])),
        scene: path.join(repoRoot, 'assets/scene/room.json'),
        hints: path.join(repoRoot, 'assets/scene/hints.json'),
        settings: path.join(repoRoot, 'assets/settings.txt'),
        art: path.join(repoRoot, 'assets/art'),
        icon: path.join(repoRoot, 'assets/icons/icon.svg'),
        font: nativeFont(options.native),
        swTemplate: path.join(here, 'sw.js'),
    };
    const hints = new Map([
        [inputs.font, 'install the Debian package fonts-dejavu-core'],
        ...Object.values(inputs.page).map((p) => [p, 'the web page is not there yet']),
    ]);
    const all = [...Object.values(inputs.page), ...Object.values(inputs.wasm), ...Object.values(inputs.worker), inputs.atlas, inputs.window, ...Object.values(inputs.clips), inputs.scene, inputs.hints, inputs.settings, inputs.art, inputs.icon, inputs.font, inputs.swTemplate];
    const missing = all.filter((p) => !existsSync(p)).map((p) => `${rel(p)} is missing: ${hints.get(p) || 'run make web'}`);
    if (missing.length) throw new Error(missing.join('\n'));
    return inputs;
}

export async function assemble(options, log = () => {}) {
    const inputs = locateInputs(options);
    await fs.mkdir(options.cache, { recursive: true });
    const cache = new ProductCache(options.cache);
    const pool = limiter(3); // each encoder runs two threads

    log('encoding clips, subsetting the font, drawing the icons (cached when unchanged)...');
    const [clips, font, icons, title] = await Promise.all([makeClips(inputs, cache, pool), makeFont(cache, inputs.font), makeIcons(cache, pool), makeTitlePicture(inputs, cache)]);

    const files = {}; // site path -> contents
    for (const [name, p] of [...Object.entries(inputs.page), ...Object.entries(inputs.wasm), ...Object.entries(inputs.worker)]) files[name] = await fs.readFile(p);
    files['index.html'] = Buffer.from(fillPage(files['index.html'].toString('utf8'), await fs.readFile(title.file)));
    files['data/room.json'] = Buffer.from(minifyJson(await fs.readFile(inputs.scene, 'utf8')));
    files['data/hints.json'] = Buffer.from(minifyJson(await fs.readFile(inputs.hints, 'utf8')));
    files['data/atlas.json'] = Buffer.from(minifyJson(await fs.readFile(inputs.atlas, 'utf8')));
    files['data/settings.txt'] = await fs.readFile(inputs.settings);
    for (const [sheet, regions] of Object.entries(await buildArt(inputs.art))) files[artFile(sheet)] = Buffer.from(JSON.stringify(regions));
    for (const product of [font, ...clips, ...icons]) files[product.rel] = await fs.readFile(product.file);
    files['manifest.webmanifest'] = Buffer.from(JSON.stringify(manifest(), null, 1) + '\n');

    const swTemplate = await fs.readFile(inputs.swTemplate, 'utf8');
    const lists = precacheFiles([...Object.keys(files), 'sw.js', 'version.txt']);
    const version = siteVersion(files, swTemplate, lists);
    files['sw.js'] = Buffer.from(fillServiceWorker(swTemplate, version, lists));
    files['version.txt'] = Buffer.from(version + '\n');

    // Written aside and swapped in whole, so a server never hands out half of two builds.
    const staging = `${options.out}.staging`;
    const old = `${options.out}.old`;
    await fs.rm(staging, { recursive: true, force: true });
    const brotliSizes = {};
    for (const [rel, data] of Object.entries(files)) {
        await fs.mkdir(path.dirname(path.join(staging, rel)), { recursive: true });
        await fs.writeFile(path.join(staging, rel), data);
        // Written after the file: a copy older than its file is one the server passes over.
        if (isGzipped(rel)) {
            const br = brotli(rel, data);
            const copy = path.join(staging, brotliCopyPath(rel));
            await fs.mkdir(path.dirname(copy), { recursive: true });
            await fs.writeFile(copy, br);
            brotliSizes[rel] = br.length;
        }
    }
    await fs.rm(old, { recursive: true, force: true });
    if (existsSync(options.out)) await fs.rename(options.out, old);
    await fs.rename(staging, options.out);
    await fs.rm(old, { recursive: true, force: true });

    const order = (p) => (isFirstFrameFile(p) ? 0 : p.startsWith('clips/') ? 2 : 1);
    const report = Object.keys(files)
        .sort((a, b) => order(a) - order(b) || a.localeCompare(b))
        .map((p) => ({ path: p, size: files[p].length, gzip: gzipSync(files[p], { level: 9 }).length, brotli: brotliSizes[p] }));
    const made = [font, ...clips, ...icons, title].filter((p) => p.made).map((p) => p.rel);
    return { version, files: report, made, glyphs: font.glyphs };
}

async function main() {
    let options;
    try {
        options = parseArgs(process.argv.slice(2));
        const result = await assemble(options, (m) => console.log(m));
        console.log(result.made.length ? `made again: ${result.made.join(', ')}` : 'clips, font and icons: all from the cache');
        console.log(`font: ${result.glyphs} glyphs; site ${path.relative(process.cwd(), options.out) || '.'}, version ${result.version}\n`);
        const totals = siteTotals(result.files);
        console.log(formatReport(result.files, totals));
        const over = result.files.filter((f) => f.path.startsWith('clips/') && f.size > CLIP_GOAL);
        for (const f of over) console.log(`note: ${f.path} is ${fmt(f.size)} bytes, above the ${fmt(CLIP_GOAL)} aimed at`);
        const failures = budgetFailures(totals);
        if (failures.length) {
            console.error(`\nsite.mjs: over budget:\n  ${failures.join('\n  ')}`);
            process.exit(1);
        }
    } catch (e) {
        console.error(`site.mjs: ${e.message}`);
        process.exit(1);
    }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();

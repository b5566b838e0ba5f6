// What the browser tests and the web benchmark share: where things are, the browser posing
// as a phone, the site's server, real touches through the DevTools protocol, input scripts,
// the native reference trace, and pictures (PNG decoding and the checks the window test
// makes on its screenshots).
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

export { decodePng, encodePng, halve } from './png.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const siteRoot = path.resolve(repoRoot, process.env.ESCAPE_ROOM_SITE || 'build/web/site');
export const nativeBinary = path.resolve(repoRoot, process.env.ESCAPE_ROOM_BINARY || 'build/dev/escape-room');
export const walkthroughFile = path.join(repoRoot, 'assets/scene/walkthrough.txt');
export const screenshotDir = path.join(repoRoot, 'build/web/screenshots');

// The replay runner's screen, in which input scripts and game.toClient points are written.
export const SCREEN = { width: 1080, height: 1920 };

export const PHONE = { viewport: { width: 393, height: 851 }, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };
export const LANDSCAPE = { ...PHONE, viewport: { width: 851, height: 393 } };
export const TABLET = { viewport: { width: 768, height: 1024 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

export const LAUNCH_ARGS = [
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    // Nothing but this machine is ever reached, whatever the page links to.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
];

export function launchBrowser(extraArgs = []) {
    return chromium.launch({ executablePath: '/usr/bin/chromium', args: [...LAUNCH_ARGS, ...extraArgs], headless: true });
}

export function requireSite() {
    const index = path.join(siteRoot, 'index.html');
    if (!existsSync(index)) throw new Error(`${path.relative(repoRoot, index)} is missing: run make web`);
}

// The site's own server, in-process on a free loopback port.
export async function startSite(root = siteRoot) {
    const { startServer } = await import(pathToFileURL(path.join(repoRoot, 'scripts/serve.mjs')).href);
    return startServer({ root, host: '127.0.0.1', port: 0 });
}

// The site's server and a browser for the tests of a suite: started before them, closed
// after them (call inside describe()).
export function siteAndBrowser() {
    const live = { server: null, browser: null };
    before(async () => {
        requireSite();
        live.server = await startSite();
        live.browser = await launchBrowser();
    });
    after(async () => {
        await live.browser?.close();
        await live.server?.close();
    });
    return live;
}

// Uncaught page errors and console errors of every page a context opens.
export class PageErrors {
    constructor() {
        this.list = [];
    }
    watch(context) {
        const attach = (page) => {
            page.on('pageerror', (e) => this.list.push(`${page.url()}: uncaught ${e.stack || e.message}`));
            page.on('console', (m) => {
                if (m.type() !== 'error') return;
                const where = m.location() && m.location().url;
                this.list.push(`${page.url()}: console.error ${m.text()}${where ? ` (${where})` : ''}`);
            });
        };
        context.pages().forEach(attach);
        context.on('page', attach);
        return context;
    }
}

// Counts the touch events that reach the page, so a test knows its touches were delivered
// before it steps the frame that should see them (the browser may hold moves until its next
// animation frame).
const TOUCH_COUNTER = `
    window.__deliveredTouchEvents = 0;
    for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
        window.addEventListener(type, () => { window.__deliveredTouchEvents++; }, { capture: true, passive: true });
`;

// Headless Chromium lets sound start without a gesture, which a phone does not: as there, a
// sound context made before the user's first activation starts suspended and resume() does
// nothing until then, so "running after the first touch" means the page really resumed it
// from that touch. Activation is tracked from the trusted input events that give it (a
// touch's end, a mouse press, a key), not navigator.userActivation: the test driver's own
// script calls count as gestures there.
const PHONE_AUTOPLAY = `
(() => {
    const Native = window.AudioContext;
    if (!Native) return;
    let activated = false;
    const activate = (e) => {
        if (e.isTrusted && (e.type !== 'pointerup' || e.pointerType !== 'mouse')) activated = true;
    };
    for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown'])
        window.addEventListener(type, activate, { capture: true, passive: true });
    const state = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'state').get;
    class PhoneAudioContext extends Native {
        #held;
        constructor(...args) {
            super(...args);
            this.#held = !activated;
            if (this.#held) super.suspend();
        }
        get state() {
            return this.#held ? 'suspended' : state.call(this);
        }
        resume() {
            if (!activated) return Promise.resolve();
            this.#held = false;
            return super.resume();
        }
    }
    window.AudioContext = PhoneAudioContext;
    window.webkitAudioContext = PhoneAudioContext;
})();
`;

export async function newPhoneContext(browser, errors, options = PHONE) {
    const context = await browser.newContext(options);
    await context.addInitScript(TOUCH_COUNTER);
    await context.addInitScript(PHONE_AUTOPLAY);
    return errors ? errors.watch(context) : context;
}

// Opens the game and waits for its first presented frame.
export async function openGame(context, baseUrl, query = '') {
    const page = await context.newPage();
    await page.goto(new URL(query ? `./?${query}` : './', baseUrl).href);
    await page.waitForFunction(() => window.game && window.game.ready, null, { timeout: 30000 });
    await page.evaluate(() => window.game.ready);
    return page;
}

export const frameOf = (page) => page.evaluate(() => window.game.frame());

export async function step(page, n) {
    if (n <= 0) return frameOf(page);
    return page.evaluate((k) => window.game.step(k), n);
}

export async function waitFor(what, fn, { timeout = 5000, interval = 50 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await fn();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
        await new Promise((r) => setTimeout(r, interval));
    }
}

// Real touches: the DevTools protocol's touch events, which the browser turns into DOM
// touch events exactly as from a screen. touchStart and touchMove take every finger down.
export class TouchScreen {
    constructor(page, cdp) {
        this.page = page;
        this.cdp = cdp;
        this.down = new Map(); // id -> {x, y} in CSS px
        this.dispatched = 0;
    }
    static async attach(page) {
        return new TouchScreen(page, await page.context().newCDPSession(page));
    }
    points() {
        return [...this.down].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 }));
    }
    async send(type) {
        const touchPoints = type === 'touchCancel' ? [] : this.points();
        await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
        this.dispatched++;
    }
    async start(fingers) {
        for (const f of fingers) this.down.set(f.id, { x: f.x, y: f.y });
        await this.send('touchStart');
    }
    async move(id, x, y) {
        if (!this.down.has(id)) throw new Error(`finger ${id} moves without being down`);
        this.down.set(id, { x, y });
        await this.send('touchMove');
    }
    // A touchEnd listing fingers lifts just those.
    async end(id) {
        const p = this.down.get(id);
        if (!p) throw new Error(`finger ${id} lifts without being down`);
        this.down.delete(id);
        await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ id, x: p.x, y: p.y }] });
        this.dispatched++;
    }
    async cancel(id) {
        if (!this.down.has(id)) throw new Error(`finger ${id} cancelled without being down`);
        if (this.down.size > 1) throw new Error('the touch protocol cancels every finger at once; cancel one of several is not supported');
        this.down.clear();
        await this.send('touchCancel');
    }
    // Waits until the page has seen at least one DOM event per dispatch, then one animation
    // frame, so that moves held for the next frame are delivered too.
    async delivered() {
        const ok = await this.page.evaluate((n) => new Promise((resolve) => {
            const end = performance.now() + 3000;
            const check = () => {
                if (window.__deliveredTouchEvents >= n) requestAnimationFrame(() => setTimeout(() => resolve(true), 0));
                else if (performance.now() > end) resolve(false);
                else setTimeout(check, 1);
            };
            check();
        }), this.dispatched);
        if (!ok) throw new Error('touch events did not reach the page within 3 s');
    }
    async tap(x, y, { id = 0, holdMs = 60 } = {}) {
        await this.start([{ id, x, y }]);
        await new Promise((r) => setTimeout(r, holdMs));
        await this.end(id);
        await this.delivered();
    }
}

// Input scripts: "F tap X,Y" | "F tap PATH" | "F down|move|up ID X Y" | "F cancel ID", '#' comments.
export function parseInput(text, name = 'input') {
    const commands = [];
    text.split('\n').forEach((raw, i) => {
        const line = raw.replace(/#.*/, '').trim();
        if (!line) return;
        const where = `${name}:${i + 1}`;
        const t = line.split(/\s+/);
        const frame = Number(t[0]);
        if (!Number.isInteger(frame) || frame < 1) throw new Error(`${where}: bad frame "${t[0]}"`);
        const kind = t[1];
        if (kind === 'tap' && t.length === 3) {
            const m = /^(-?[\d.]+),(-?[\d.]+)$/.exec(t[2]);
            commands.push(m ? { frame, kind, x: Number(m[1]), y: Number(m[2]) } : { frame, kind, target: t[2] });
        } else if ((kind === 'down' || kind === 'move' || kind === 'up') && t.length === 5) {
            commands.push({ frame, kind, id: Number(t[2]), x: Number(t[3]), y: Number(t[4]) });
        } else if (kind === 'cancel' && t.length === 3) {
            commands.push({ frame, kind, id: Number(t[2]) });
        } else {
            throw new Error(`${where}: cannot read "${line}"`);
        }
    });
    return commands;
}

// Touch events by the frame that sees them: a tap is down at F and up at F+1, on its own id
// above the script's fingers.
export function touchSchedule(commands) {
    const byFrame = new Map();
    const at = (f) => byFrame.get(f) || byFrame.set(f, []).get(f);
    let tapId = 1 + Math.max(0, ...commands.filter((c) => c.id !== undefined).map((c) => c.id));
    for (const c of commands) {
        if (c.kind === 'tap') {
            const id = tapId++;
            at(c.frame).push({ kind: 'down', id, x: c.x, y: c.y, target: c.target });
            at(c.frame + 1).unshift({ kind: 'up', id });
        } else {
            at(c.frame).push(c);
        }
    }
    const lastFrame = Math.max(0, ...byFrame.keys());
    return { byFrame, lastFrame };
}

// Plays a schedule through real touches in a ?replay page up to frame `until`, calling
// `atFrame(frame)` after each frame listed in `stops` has run and been drawn.
export async function playSchedule(page, touch, { byFrame }, until, { stops = [], atFrame = async () => {} } = {}) {
    const eventFrames = [...byFrame.keys()].filter((f) => f <= until);
    const marks = new Set(stops);
    const halts = [...new Set([...eventFrames.map((f) => f - 1), ...stops, until])].sort((a, b) => a - b);
    let frame = await frameOf(page);
    for (const h of halts) {
        if (h < frame) throw new Error(`the page had already run frame ${frame} before input or a picture due after frame ${h}`);
        const events = h + 1 <= until ? byFrame.get(h + 1) || [] : [];
        // Stepping and the client points of the coming touches in one call: each call to the
        // page waits for its next turn.
        const wanted = events.map((e) => (e.kind === 'down' || e.kind === 'move' ? e : null));
        const r = await page.evaluate(async ([k, es]) => {
            const f = k > 0 ? await window.game.step(k) : window.game.frame();
            return { frame: f, points: es.map((e) => e && (e.target ? window.game.tapPoint(e.target) : window.game.toClient(e.x, e.y))) };
        }, [h - frame, wanted]);
        frame = r.frame;
        if (frame !== h) throw new Error(`game.step landed on frame ${frame}, not ${h}`);
        if (marks.has(h)) await atFrame(h);
        if (!events.length) continue;
        for (const [i, e] of events.entries()) {
            const p = r.points[i];
            if (wanted[i] && !p) throw new Error(`frame ${h + 1}: no tap point for ${e.target}`);
            if (e.kind === 'down') await touch.start([{ id: e.id, x: p.x, y: p.y }]);
            else if (e.kind === 'move') await touch.move(e.id, p.x, p.y);
            else if (e.kind === 'up') await touch.end(e.id);
            else if (e.kind === 'cancel') await touch.cancel(e.id);
        }
        await touch.delivered();
    }
    return frame;
}

// The native replay runner's trace of an input script.
export function nativeTrace(inputFile) {
    if (!existsSync(nativeBinary)) throw new Error(`${nativeBinary} is missing: build the native game (make build) or set ESCAPE_ROOM_BINARY`);
    const r = spawnSync(nativeBinary, ['--headless', '--input', inputFile, '--trace', '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
    if (r.status !== 0) throw new Error(`${nativeBinary} failed (${r.status}): ${r.stderr}`);
    return r.stdout.split('\n').filter((l) => l !== '');
}

// The frames of the window test's six screenshots, found in a trace the same way.
export function screenshotMoments(trace) {
    const first = (text, after = 0) => {
        for (const l of trace) {
            const f = parseInt(l, 10);
            if (f > after && l.includes(text)) return f;
        }
        return 0;
    };
    const handOver = first('active /VideoCanvas 0');
    const closeUp = first('comment "*A keyholder."');
    const inspected = first('comment "*A torch."');
    const inner = first('comment "*......................"');
    const win = first('video play Ending');
    const titleAgain = first('active /StartCanvas 1', win);
    const found = { handOver, closeUp, inspected, inner, win, titleAgain };
    for (const [k, v] of Object.entries(found)) if (!v) throw new Error(`the native trace has no moment "${k}"`);
    return [
        ['1-title', 30],
        ['2-first-wall', handOver + 45],
        ['3-close-up', closeUp + 3],
        ['4-inspected-item', inspected + 3],
        ['5-inner-room', inner + 5],
        ['6-title-after-win', titleAgain + 90],
    ];
}

// The game view's rectangle in CSS px, from the page's own mapping of the screen's corners.
export async function viewRect(page) {
    const [a, b] = await page.evaluate(([w, h]) => [window.game.toClient(0, 0), window.game.toClient(w, h)], [SCREEN.width, SCREEN.height]);
    return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}

// ---- pictures ----

// The part of a picture inside [x0,x1) x [y0,y1) (device px, clamped).
export function crop(pic, x0, y0, x1, y1) {
    x0 = Math.max(0, Math.round(x0));
    y0 = Math.max(0, Math.round(y0));
    x1 = Math.min(pic.width, Math.round(x1));
    y1 = Math.min(pic.height, Math.round(y1));
    const w = Math.max(0, x1 - x0), h = Math.max(0, y1 - y0);
    const rgba = Buffer.alloc(w * h * 4);
    for (let y = 0; y < h; y++) pic.rgba.copy(rgba, y * w * 4, ((y0 + y) * pic.width + x0) * 4, ((y0 + y) * pic.width + x1) * 4);
    return { width: w, height: h, rgba };
}

// Luma variance: the window test's "not blank" is > 50.
export function lumaVariance(pic) {
    let sum = 0, sq = 0;
    const n = pic.rgba.length / 4;
    for (let i = 0; i < pic.rgba.length; i += 4) {
        const v = 0.299 * pic.rgba[i] + 0.587 * pic.rgba[i + 1] + 0.114 * pic.rgba[i + 2];
        sum += v;
        sq += v * v;
    }
    if (!n) return 0;
    const mean = sum / n;
    return sq / n - mean * mean;
}

export function meanLuma(pic) {
    let sum = 0;
    for (let i = 0; i < pic.rgba.length; i += 4) sum += 0.299 * pic.rgba[i] + 0.587 * pic.rgba[i + 1] + 0.114 * pic.rgba[i + 2];
    return pic.rgba.length ? sum / (pic.rgba.length / 4) : 0;
}

// Mean absolute difference per channel (alpha included, as the window test counts it);
// 255 for pictures of different sizes.
export function meanDifference(a, b) {
    if (a.width !== b.width || a.height !== b.height || !a.rgba.length) return 255;
    let d = 0;
    for (let i = 0; i < a.rgba.length; i++) d += Math.abs(a.rgba[i] - b.rgba[i]);
    return d / a.rgba.length;
}

// The brightest colour channel of any pixel.
export function maxChannel(pic) {
    let m = 0;
    for (let i = 0; i < pic.rgba.length; i += 4) m = Math.max(m, pic.rgba[i], pic.rgba[i + 1], pic.rgba[i + 2]);
    return m;
}

// What two pictures of the same moment on two backends may honestly differ by, at the
// picture tests' 540x960 (tests/pictures/README.md): the art rasterised from the same SVG by
// two rasterisers, the clips decoded and converted by two decoders, two GL implementations'
// filtering. Measured: a mean of at most 3.0 (in a clip; 0.5 elsewhere) and at most 0.1 %
// of pixels off by more than 32. A black clip, another wall, a sprite left out or art at
// half resolution each go far past one of them.
export const PARITY = { threshold: 32, mean: 5, offShare: 0.003 };

// How far apart two pictures of one size are: the mean absolute difference per colour
// channel (0..255, alpha left out) and the share of pixels with a channel off by more than
// `threshold`.
export function pictureDifference(a, b, threshold) {
    if (a.width !== b.width || a.height !== b.height) throw new Error(`pictures of ${a.width}x${a.height} and ${b.width}x${b.height}`);
    let sum = 0, off = 0;
    for (let i = 0; i < a.rgba.length; i += 4) {
        const dr = Math.abs(a.rgba[i] - b.rgba[i]), dg = Math.abs(a.rgba[i + 1] - b.rgba[i + 1]), db = Math.abs(a.rgba[i + 2] - b.rgba[i + 2]);
        sum += dr + dg + db;
        if (Math.max(dr, dg, db) > threshold) off++;
    }
    const n = a.rgba.length / 4;
    return { mean: sum / (3 * n), offShare: off / n };
}

// Pictures side by side, left to right, with the amplified difference of the first two
// after them: for a person to look at.
export function sideBySide(a, b) {
    const gap = 8, w = a.width, h = Math.max(a.height, b.height);
    const out = { width: w * 3 + gap * 2, height: h, rgba: Buffer.alloc((w * 3 + gap * 2) * h * 4, 0x40) };
    const put = (pic, x0, f) => {
        for (let y = 0; y < pic.height; y++) {
            for (let x = 0; x < pic.width; x++) {
                const i = (y * pic.width + x) * 4, o = (y * out.width + x0 + x) * 4;
                for (let c = 0; c < 3; c++) out.rgba[o + c] = f(pic.rgba, i, c);
                out.rgba[o + 3] = 255;
            }
        }
    };
    put(a, 0, (px, i, c) => px[i + c]);
    put(b, w + gap, (px, i, c) => px[i + c]);
    if (a.width === b.width && a.height === b.height) put(a, 2 * (w + gap), (px, i, c) => Math.min(255, 4 * Math.abs(px[i + c] - b.rgba[i + c])));
    return out;
}

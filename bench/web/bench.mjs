#!/usr/bin/env node
// The web game in a phone browser against the smallest WebGL page (bench/web/bare.c), in
// one run, rounds interleaved so both see the same machine:
//   - time to the first frame on loopback (fresh context, no service worker)
//   - bytes transferred before the first frame, and in all during the title (clips too)
//   - the wasm heap after loading
//   - CPU ms per frame while the title pulses and while the rig turns, in ?replay (every
//     frame a game.step(1), so every frame is drawn), read from game.cpuFrameMs()
//   - frames run and frames drawn over 10 s of real time on the first wall at rest (no
//     ?replay: the start pressed, the intro skipped), from game.frame() and game.framesDrawn()
//   - on the phone profile (network 150 ms round trip, 1.6 Mbit/s down, 0.75 up; CPU 4x
//     slower, both through the DevTools protocol), game against bare page: the first picture
//     (the game: its first contentful paint, the title's picture; the bare page: its first
//     frame), the first live frame, each on a first visit and a second (the service worker's
//     copy; the bare page from the browser's cache), the main thread's long tasks (over
//     50 ms) from the first picture to 5 s after the first frame, and the main thread's time
//     per frame while every frame is drawn (the title pulsing; the bare page with ?loop
//     drawing one quad a frame), with GPU compositing and again with headless Chromium's
//     default software compositing
// Prints a table and writes build/web/bench.json.
//
//   node bench/web/bench.mjs [--rounds N]      (ESCAPE_ROOM_SITE overrides the site root)
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import {
    PHONE, TouchScreen, launchBrowser, newPhoneContext, openGame, repoRoot, requireSite, siteRoot, startSite, step, waitFor,
} from '../../tests/web/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const bareDir = path.join(repoRoot, 'build/web/bare');
const outFile = path.join(repoRoot, 'build/web/bench.json');

const GOALS = { firstFrameRatio: 1.5, heapMB: 64, phonePictureRatio: 1.5, phoneFirstFrameMs: 2000, phoneSecondVisitRatio: 1.3, frameCostRatio: 1.25, longTaskMs: 50 };

function argValue(name, fallback) {
    const i = process.argv.indexOf(name);
    return i >= 0 ? process.argv[i + 1] : fallback;
}
const ROUNDS = Number(argValue('--rounds', 10));

// ---- the bare page ----

// Where Debian's node-acorn lives (emscripten's link step loads it from NODE_PATH).
function acornNodePath() {
    try {
        const files = execFileSync('dpkg', ['-L', 'node-acorn'], { encoding: 'utf8' }).split('\n');
        const pkg = files.find((f) => /\/acorn\/package\.json$/.test(f));
        if (pkg) return path.dirname(path.dirname(pkg));
    } catch { /* not a Debian package here: fall back to the usual place */ }
    return '/usr/share/nodejs';
}

function buildBare() {
    mkdirSync(bareDir, { recursive: true });
    const source = path.join(here, 'bare.c');
    const js = path.join(bareDir, 'bare.js');
    const fresh = existsSync(js) && existsSync(path.join(bareDir, 'bare.wasm')) && statSync(js).mtimeMs > statSync(source).mtimeMs;
    if (!fresh) {
        const env = { ...process.env, NODE_PATH: [acornNodePath(), process.env.NODE_PATH].filter(Boolean).join(':') };
        execFileSync('emcc', ['-O2', '-sENVIRONMENT=web', '-sMAX_WEBGL_VERSION=1', source, '-o', js], { env, stdio: 'inherit' });
    }
    copyFileSync(path.join(here, 'bare.html'), path.join(bareDir, 'index.html'));
}

// ---- measuring ----

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const stats = (xs) => ({ min: Math.min(...xs), median: median(xs), max: Math.max(...xs), n: xs.length });

// Every response's bytes on the wire (headers and body, compressed as sent), by the time it
// finished, in the page's clock (ms since navigation start).
async function watchNetwork(page) {
    const cdp = await page.context().newCDPSession(page);
    const started = new Map(); // requestId -> wall ms
    const finished = [];
    let offsetMs = null; // page ms = monotonic ms - offsetMs, set once the page exists
    let clockDelta = null; // wall ms - monotonic ms
    cdp.on('Network.requestWillBeSent', (e) => {
        if (clockDelta === null) clockDelta = e.wallTime * 1000 - e.timestamp * 1000;
        started.set(e.requestId, e.request.url);
    });
    cdp.on('Network.loadingFinished', (e) => finished.push({ id: e.requestId, at: e.timestamp * 1000, bytes: e.encodedDataLength }));
    cdp.on('Network.loadingFailed', (e) => finished.push({ id: e.requestId, at: e.timestamp * 1000, bytes: 0 }));
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    return {
        // Monotonic -> page time, through the wall clock both sides know.
        async anchor() {
            const origin = await page.evaluate(() => performance.timeOrigin);
            offsetMs = origin - clockDelta;
        },
        bytesUntil(pageMs) {
            return finished.filter((f) => f.at - offsetMs <= pageMs).reduce((s, f) => s + f.bytes, 0);
        },
        total: () => finished.reduce((s, f) => s + f.bytes, 0),
        inFlight: () => started.size - new Set(finished.map((f) => f.id)).size,
        count: () => finished.length,
    };
}

async function quiet(net, ms = 500, timeout = 30000) {
    const end = Date.now() + timeout;
    let last = net.count(), since = Date.now();
    while (Date.now() < end) {
        await new Promise((r) => setTimeout(r, 50));
        if (net.count() !== last || net.inFlight() > 0) {
            last = net.count();
            since = Date.now();
        } else if (Date.now() - since >= ms) return;
    }
}

async function loadGame(browser, url) {
    const context = await newPhoneContext(browser, null, { ...PHONE, serviceWorkers: 'block' });
    const page = await context.newPage();
    const net = await watchNetwork(page);
    await page.goto(url);
    await page.waitForFunction(() => window.game && window.game.ready, null, { timeout: 60000 });
    await page.evaluate(() => window.game.ready);
    await net.anchor();
    const firstFrameMs = await page.evaluate(() => window.game.firstFrameMs);
    const bytesFirstFrame = net.bytesUntil(firstFrameMs);
    const heapBytes = await page.evaluate(() => window.game.heapBytes());
    // Where the time to the first frame goes: each file's arrival and the page's own marks.
    const timeline = await page.evaluate((until) => {
        const out = {};
        for (const e of performance.getEntriesByType('resource')) {
            const name = new URL(e.name).pathname.replace(/^\//, '') + ' arrived';
            if (e.responseEnd <= until && !(name in out)) out[name] = e.responseEnd;
        }
        for (const m of performance.getEntriesByType('mark')) if (m.startTime <= until) out[`mark "${m.name}"`] = m.startTime;
        const nav = performance.getEntriesByType('navigation')[0];
        if (nav) out['DOMContentLoaded'] = nav.domContentLoadedEventEnd;
        return out;
    }, firstFrameMs);
    await waitFor('the clips to download', () => page.evaluate(() => window.game.clipsReady()), { timeout: 60000, interval: 100 });
    await quiet(net);
    const bytesTitle = net.total();
    await context.close();
    return { firstFrameMs, bytesFirstFrame, bytesTitle, heapBytes, timeline };
}

async function loadBare(browser, url) {
    const context = await newPhoneContext(browser, null, { ...PHONE, serviceWorkers: 'block' });
    const page = await context.newPage();
    const net = await watchNetwork(page);
    await page.goto(url);
    await page.waitForFunction(() => typeof window.firstFrameMs === 'number', null, { timeout: 60000 });
    await net.anchor();
    const firstFrameMs = await page.evaluate(() => window.firstFrameMs);
    const bytesFirstFrame = net.bytesUntil(firstFrameMs);
    await context.close();
    return { firstFrameMs, bytesFirstFrame };
}

const stepTimed = (page) => page.evaluate(() => {
    const t0 = performance.now();
    window.game.step(1);
    return performance.now() - t0;
});
const yaw = async (page) => (await page.evaluate(() => window.game.state())).objects.find((o) => o.path === '/CamObj').euler[1];

// In ?replay: 90 drawn frames of the title, then into the room (start, the intro clip run
// through) and three turns to the right back to back, each tapped as the last one ends.
async function cpuRound(browser, url) {
    const context = await newPhoneContext(browser, null, { ...PHONE, serviceWorkers: 'block' });
    const page = await openGame(context, url, 'replay');
    const touch = await TouchScreen.attach(page);
    const titleSteps = [];
    for (let i = 0; i < 90; i++) titleSteps.push(await stepTimed(page));
    const titleCpu = await page.evaluate(() => window.game.cpuFrameMs());

    const tap = async (target) => {
        const p = await page.evaluate((t) => window.game.tapPoint(t), target);
        if (!p) throw new Error(`no tap point for ${target}`);
        await touch.start([{ id: 1, x: p.x, y: p.y }]);
        await touch.delivered();
        await step(page, 1);
        await touch.end(1);
        await touch.delivered();
        await step(page, 1);
    };
    await tap('StartButton');
    // In the walkthrough the room is at rest 634 frames after the start is pressed.
    await step(page, 640);
    const yawBefore = await yaw(page);
    const turnSteps = [];
    for (let turn = 0; turn < 3; turn++) {
        const p = await page.evaluate(() => window.game.tapPoint('HUD/Right'));
        if (!p) throw new Error('no tap point for HUD/Right');
        await touch.start([{ id: 1, x: p.x, y: p.y }]);
        await touch.delivered();
        turnSteps.push(await stepTimed(page));
        await touch.end(1);
        await touch.delivered();
        for (let i = 1; i < 31; i++) turnSteps.push(await stepTimed(page));
    }
    const turnCpu = await page.evaluate(() => window.game.cpuFrameMs());
    const yawAfter = await yaw(page);
    await context.close();
    return { titleCpu, titleStep: median(titleSteps), turnCpu, turnStep: median(turnSteps), turned: (yawAfter - yawBefore + 360) % 360 };
}

// In real time: into the room (Start, then Skip), at rest (no frame drawn for 1 s), then
// the frames run and drawn over STILL_MS.
const STILL_MS = 10000;
async function stillRound(browser, url) {
    const context = await newPhoneContext(browser, null, { ...PHONE, serviceWorkers: 'block' });
    const page = await openGame(context, url, 'trace');
    await waitFor('the clips to download', () => page.evaluate(() => window.game.clipsReady()), { timeout: 60000, interval: 100 });
    const touch = await TouchScreen.attach(page);
    const tap = async (target) => {
        const p = await waitFor(`a tap point for ${target}`, () => page.evaluate((t) => window.game.tapPoint(t), target), { timeout: 10000 });
        await touch.tap(p.x, p.y);
    };
    const counts = () => page.evaluate(() => ({ frame: window.game.frame(), drawn: window.game.framesDrawn(), at: performance.now() }));
    await tap('StartButton');
    await tap('VideoCanvas/Skip');
    await waitFor('the room', () => page.evaluate(() => window.game.trace.some((l) => / active \/VideoCanvas 0$/.test(l))), { timeout: 15000 });
    let last = await counts();
    await waitFor('the wall at rest', async () => {
        const now = await counts();
        if (now.drawn !== last.drawn) last = now;
        return now.at - last.at >= 1000;
    }, { timeout: 20000, interval: 100 });
    const a = await counts();
    await new Promise((r) => setTimeout(r, STILL_MS));
    const b = await counts();
    await context.close();
    return { ran: b.frame - a.frame, drawn: b.drawn - a.drawn, ms: b.at - a.at };
}

// ---- the phone profile ----

const PHONE_NETWORK = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };
const PHONE_CPU = 4;
// The browser composites with the GPU (SwiftShader through ANGLE here) as a phone does:
// headless Chromium's own default composites in software, reading every drawn canvas back
// (17 ms a frame of a 1081x2340 canvas at 1x here, for the bare page as for the game), which
// no phone does.
const GPU_COMPOSITING = ['--use-gl=angle', '--use-angle=swiftshader'];
const AFTER_FIRST_FRAME_MS = 5000;
const FRAME_COST_MS = 5000;
const LONG_TASKS = `
    window.__longTasks = [];
    new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
`;

async function throttled(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', PHONE_NETWORK);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: PHONE_CPU });
    return cdp;
}

// One visit of a page in `context` on the phone profile: when its first picture and first
// live frame showed (ms since navigation start) and, for the game, the long tasks from the
// first picture on.
async function phoneVisit(context, url, game) {
    const page = await context.newPage();
    await throttled(page);
    await page.goto(url, { waitUntil: 'commit', timeout: 60000 });
    const firstFrameMs = game
        ? (await page.waitForFunction(() => window.game && window.game.firstFrameMs, null, { timeout: 60000 })).jsonValue()
        : (await page.waitForFunction(() => window.firstFrameMs, null, { timeout: 60000 })).jsonValue();
    const first = await firstFrameMs;
    let out = { firstFrameMs: first, firstPictureMs: first };
    if (game) {
        await new Promise((r) => setTimeout(r, AFTER_FIRST_FRAME_MS));
        out = await page.evaluate((frame) => {
            const fcp = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
            const from = fcp ? fcp.startTime : frame;
            const tasks = window.__longTasks.filter(([at]) => at >= from).map(([, d]) => d);
            return {
                firstFrameMs: frame, firstPictureMs: from, longTasks: tasks.length, longestTaskMs: Math.max(0, ...tasks),
                blockingMs: tasks.reduce((n, d) => n + d - 50, 0),
            };
        }, first);
    }
    await page.close();
    return out;
}

// First visit and second visit of one page in a fresh context of its own.
async function phoneVisits(browser, url, game) {
    const context = await browser.newContext({ ...PHONE });
    await context.addInitScript(LONG_TASKS);
    try {
        const first = await phoneVisit(context, url, game);
        if (game) {
            // The offline copy made and in charge before the second visit.
            const page = await context.newPage();
            await page.goto(url);
            await page.waitForFunction(async () => (await navigator.serviceWorker.ready) && navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
            await page.close();
        }
        const second = await phoneVisit(context, url, game);
        return { first, second };
    } finally {
        await context.close();
    }
}

// Main-thread time per drawn frame over FRAME_COST_MS, every frame drawn, CPU 4x slower.
async function frameCost(browser, url, game) {
    const context = await browser.newContext({ ...PHONE, serviceWorkers: 'block' });
    try {
        const page = await context.newPage();
        const cdp = await throttled(page);
        await cdp.send('Performance.enable');
        await page.goto(url, { timeout: 60000 });
        if (game) {
            await page.waitForFunction(() => window.game && window.game.firstFrameMs && window.game.clipsReady(), null, { timeout: 120000 });
            // The art read and the sounds made: the title alone from here on.
            await new Promise((r) => setTimeout(r, 3000));
        } else {
            await page.waitForFunction(() => window.firstFrameMs, null, { timeout: 60000 });
            await new Promise((r) => setTimeout(r, 1000));
        }
        const frames = () => page.evaluate(() => (window.game ? window.game.framesDrawn() : window.framesDrawn));
        const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
        const f0 = await frames(), t0 = await busy();
        await new Promise((r) => setTimeout(r, FRAME_COST_MS));
        const f1 = await frames(), t1 = await busy();
        return { msPerFrame: (t1 - t0) / Math.max(1, f1 - f0), frames: f1 - f0 };
    } finally {
        await context.close();
    }
}

// ---- report ----

const ms = (v) => `${v.toFixed(1)} ms`;
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;
const mb = (v) => `${(v / 1048576).toFixed(1)} MB`;

function table(rows) {
    const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
    const line = (r) => r.map((c, i) => (i ? String(c).padStart(widths[i]) : String(c).padEnd(widths[i]))).join('  ');
    return [line(rows[0]), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.slice(1).map(line)].join('\n');
}

async function main() {
    requireSite();
    buildBare();
    const site = await startSite();
    const bare = await startSite(bareDir);
    const browser = await launchBrowser();
    const phoneBrowser = await launchBrowser(GPU_COMPOSITING);
    const version = browser.version();
    const rounds = [];
    try {
        // One untimed load of each warms the browser's own start-up out of round 1.
        await loadGame(browser, site.url);
        await loadBare(browser, bare.url);
        for (let r = 0; r < ROUNDS; r++) {
            const gameFirst = r % 2 === 0;
            const round = {};
            for (const which of gameFirst ? ['game', 'bare'] : ['bare', 'game']) {
                round[which] = which === 'game' ? await loadGame(browser, site.url) : await loadBare(browser, bare.url);
            }
            round.cpu = await cpuRound(browser, site.url);
            round.still = await stillRound(browser, site.url);
            for (const which of gameFirst ? ['game', 'bare'] : ['bare', 'game']) {
                const url = which === 'game' ? site.url : bare.url;
                round[`${which}Phone`] = await phoneVisits(phoneBrowser, url, which === 'game');
                round[`${which}FrameCost`] = await frameCost(phoneBrowser, which === 'game' ? url : `${url}?loop`, which === 'game');
                round[`${which}FrameCostSoftware`] = await frameCost(browser, which === 'game' ? url : `${url}?loop`, which === 'game');
            }
            rounds.push(round);
            process.stderr.write(`round ${r + 1}/${ROUNDS}: first frame ${ms(round.game.firstFrameMs)} vs bare ${ms(round.bare.firstFrameMs)}, ` +
                `cpu title ${ms(round.cpu.titleCpu)} turn ${ms(round.cpu.turnCpu)}, ` +
                `still wall ${round.still.drawn} of ${round.still.ran} frames drawn in ${(round.still.ms / 1000).toFixed(1)} s; ` +
                `phone: picture ${ms(round.gamePhone.first.firstPictureMs)}, live ${ms(round.gamePhone.first.firstFrameMs)} vs bare ${ms(round.barePhone.first.firstFrameMs)}, ` +
                `frame ${ms(round.gameFrameCost.msPerFrame)} vs ${ms(round.bareFrameCost.msPerFrame)}\n`);
        }
    } finally {
        await browser.close();
        await phoneBrowser.close();
        await site.close();
        await bare.close();
    }

    const col = (f) => stats(rounds.map(f));
    const result = {
        rounds: ROUNDS,
        site: path.relative(repoRoot, siteRoot),
        browser: `Chromium ${version} (SwiftShader WebGL, headless, ${PHONE.viewport.width}x${PHONE.viewport.height} CSS px at DPR ${PHONE.deviceScaleFactor})`,
        firstFrameMs: { game: col((r) => r.game.firstFrameMs), bare: col((r) => r.bare.firstFrameMs) },
        bytes: {
            gameBeforeFirstFrame: col((r) => r.game.bytesFirstFrame),
            gameDuringTitle: col((r) => r.game.bytesTitle),
            bareBeforeFirstFrame: col((r) => r.bare.bytesFirstFrame),
        },
        heapBytes: col((r) => r.game.heapBytes),
        cpuFrameMs: {
            method: '?replay, one game.step(1) per frame (each frame drawn); figure from game.cpuFrameMs() (mean of the last 60 frames)',
            title: col((r) => r.cpu.titleCpu),
            rigTurning: col((r) => r.cpu.turnCpu),
        },
        stepCallMs: { title: col((r) => r.cpu.titleStep), rigTurning: col((r) => r.cpu.turnStep) },
        rigTurnedDegrees: col((r) => r.cpu.turned),
        stillWall: {
            method: `real time (no ?replay), the first wall at rest after Start and Skip, over ${STILL_MS / 1000} s; game.frame() and game.framesDrawn()`,
            framesRun: col((r) => r.still.ran),
            framesDrawn: col((r) => r.still.drawn),
        },
    };
    result.phone = {
        method: `phone profile: ${PHONE_NETWORK.latency} ms round trip, ${PHONE_NETWORK.downloadThroughput * 8 / 1e6} Mbit/s down, ${PHONE_NETWORK.uploadThroughput * 8 / 1e6} up, CPU ${PHONE_CPU}x slower; ` +
            `GPU compositing (${GPU_COMPOSITING.join(' ')})`,
        firstVisit: {
            gamePictureMs: col((r) => r.gamePhone.first.firstPictureMs),
            gameFirstFrameMs: col((r) => r.gamePhone.first.firstFrameMs),
            bareFirstFrameMs: col((r) => r.barePhone.first.firstFrameMs),
            gameLongTasks: col((r) => r.gamePhone.first.longTasks),
            gameLongestTaskMs: col((r) => r.gamePhone.first.longestTaskMs),
            gameBlockingMs: col((r) => r.gamePhone.first.blockingMs),
        },
        secondVisit: {
            gamePictureMs: col((r) => r.gamePhone.second.firstPictureMs),
            gameFirstFrameMs: col((r) => r.gamePhone.second.firstFrameMs),
            bareFirstFrameMs: col((r) => r.barePhone.second.firstFrameMs),
            gameLongestTaskMs: col((r) => r.gamePhone.second.longestTaskMs),
        },
        frameCostMs: { game: col((r) => r.gameFrameCost.msPerFrame), bare: col((r) => r.bareFrameCost.msPerFrame) },
        frameCostSoftwareMs: { game: col((r) => r.gameFrameCostSoftware.msPerFrame), bare: col((r) => r.bareFrameCostSoftware.msPerFrame) },
    };
    const ph = result.phone;
    ph.pictureRatio = ph.firstVisit.gamePictureMs.median / ph.firstVisit.bareFirstFrameMs.median;
    ph.secondVisitRatio = ph.secondVisit.gameFirstFrameMs.median / ph.secondVisit.bareFirstFrameMs.median;
    ph.frameCostRatio = ph.frameCostMs.game.median / ph.frameCostMs.bare.median;
    ph.frameCostSoftwareRatio = ph.frameCostSoftwareMs.game.median / ph.frameCostSoftwareMs.bare.median;
    result.firstFrameRatio = result.firstFrameMs.game.median / result.firstFrameMs.bare.median;
    // Timeline entries seen in most rounds, by median time.
    const names = new Map();
    for (const r of rounds) for (const [k, v] of Object.entries(r.game.timeline)) names.set(k, [...(names.get(k) || []), v]);
    result.gameTimelineMs = Object.fromEntries([...names].filter(([, vs]) => vs.length * 2 > rounds.length)
        .map(([k, vs]) => [k, median(vs)]).sort((a, b) => a[1] - b[1]));
    result.goals = {
        phonePicture: { goal: `first picture <= ${GOALS.phonePictureRatio}x the bare page's first frame`, met: ph.pictureRatio <= GOALS.phonePictureRatio },
        phoneFirstFrame: { goal: `first live frame <= ${GOALS.phoneFirstFrameMs} ms`, met: ph.firstVisit.gameFirstFrameMs.median <= GOALS.phoneFirstFrameMs },
        phoneSecondVisit: { goal: `second visit <= ${GOALS.phoneSecondVisitRatio}x the bare page`, met: ph.secondVisitRatio <= GOALS.phoneSecondVisitRatio },
        longTasks: { goal: `no task over ${GOALS.longTaskMs} ms after the first picture`, met: ph.firstVisit.gameLongTasks.max === 0 },
        frameCost: { goal: `frame cost <= ${GOALS.frameCostRatio}x the bare page`, met: ph.frameCostRatio <= GOALS.frameCostRatio },
        firstFrameRatio: { goal: `<= ${GOALS.firstFrameRatio}`, met: result.firstFrameRatio <= GOALS.firstFrameRatio },
        heap: { goal: `<= ${GOALS.heapMB} MB`, met: result.heapBytes.max <= GOALS.heapMB * 1048576 },
    };
    result.raw = rounds;

    const row = (name, s, f) => [name, f(s.min), f(s.median), f(s.max)];
    console.log(`\nWeb benchmark, ${ROUNDS} rounds interleaved; ${result.browser}\n`);
    console.log(table([
        ['', 'min', 'median', 'max'],
        row('first frame, game (nav start -> game.firstFrameMs)', result.firstFrameMs.game, ms),
        row('first frame, bare WebGL page', result.firstFrameMs.bare, ms),
        row('bytes before first frame, game', result.bytes.gameBeforeFirstFrame, kb),
        row('bytes before first frame, bare', result.bytes.bareBeforeFirstFrame, kb),
        row('bytes during the title (clips included), game', result.bytes.gameDuringTitle, kb),
        row('wasm heap after load', result.heapBytes, mb),
        row('CPU per frame, title pulsing (game.cpuFrameMs)', result.cpuFrameMs.title, ms),
        row('CPU per frame, rig turning (game.cpuFrameMs)', result.cpuFrameMs.rigTurning, ms),
        row('game.step(1) call, title (page clock)', result.stepCallMs.title, ms),
        row('game.step(1) call, rig turning (page clock)', result.stepCallMs.rigTurning, ms),
        row(`frames run, ${STILL_MS / 1000} s of a still wall (real time)`, result.stillWall.framesRun, String),
        row(`frames drawn, ${STILL_MS / 1000} s of a still wall (real time)`, result.stillWall.framesDrawn, String),
    ]));
    console.log(`\n${ph.method}\n`);
    console.log(table([
        ['phone profile', 'min', 'median', 'max'],
        row('first visit: first picture, game (title picture)', ph.firstVisit.gamePictureMs, ms),
        row('first visit: first live frame, game', ph.firstVisit.gameFirstFrameMs, ms),
        row('first visit: first frame, bare page', ph.firstVisit.bareFirstFrameMs, ms),
        row('second visit: first picture, game', ph.secondVisit.gamePictureMs, ms),
        row('second visit: first live frame, game', ph.secondVisit.gameFirstFrameMs, ms),
        row('second visit: first frame, bare page', ph.secondVisit.bareFirstFrameMs, ms),
        row(`long tasks (> 50 ms), first picture to +${AFTER_FIRST_FRAME_MS / 1000} s, game`, ph.firstVisit.gameLongTasks, String),
        row('longest task after the first picture, game', ph.firstVisit.gameLongestTaskMs, ms),
        row('their blocking time (sum of each past 50 ms), game', ph.firstVisit.gameBlockingMs, ms),
        row('longest task after the first picture, second visit', ph.secondVisit.gameLongestTaskMs, ms),
        row('main thread per drawn frame, game (title)', ph.frameCostMs.game, ms),
        row('main thread per drawn frame, bare page (?loop)', ph.frameCostMs.bare, ms),
        row('the same, software compositing: game', ph.frameCostSoftwareMs.game, ms),
        row('the same, software compositing: bare page', ph.frameCostSoftwareMs.bare, ms),
    ]));
    const met = (g) => (result.goals[g].met ? 'met' : 'NOT met');
    console.log(`first picture / bare first frame: ${ph.pictureRatio.toFixed(2)} (${result.goals.phonePicture.goal}: ${met('phonePicture')})`);
    console.log(`first live frame, first visit: ${ms(ph.firstVisit.gameFirstFrameMs.median)} (${result.goals.phoneFirstFrame.goal}: ${met('phoneFirstFrame')})`);
    console.log(`second visit / bare: ${ph.secondVisitRatio.toFixed(2)} (${result.goals.phoneSecondVisit.goal}: ${met('phoneSecondVisit')})`);
    console.log(`long tasks: max ${ph.firstVisit.gameLongTasks.max} (${result.goals.longTasks.goal}: ${met('longTasks')})`);
    console.log(`frame cost game / bare: ${ph.frameCostRatio.toFixed(2)} (${result.goals.frameCost.goal}: ${met('frameCost')}); ` +
        `with headless Chromium's software compositing (every drawn canvas read back on the main thread): ${ph.frameCostSoftwareRatio.toFixed(2)}`);
    console.log(`\nthe game's way to its first frame (median ms since navigation start):`);
    for (const [k, v] of Object.entries(result.gameTimelineMs)) console.log(`  ${v.toFixed(1).padStart(7)}  ${k}`);
    console.log(`  ${result.firstFrameMs.game.median.toFixed(1).padStart(7)}  game.firstFrameMs`);
    console.log(`\nratio of first-frame medians game/bare: ${result.firstFrameRatio.toFixed(2)} (goal <= ${GOALS.firstFrameRatio}: ${result.goals.firstFrameRatio.met ? 'met' : 'NOT met'})`);
    console.log(`wasm heap: max ${mb(result.heapBytes.max)} (goal <= ${GOALS.heapMB} MB: ${result.goals.heap.met ? 'met' : 'NOT met'})`);
    console.log(`CPU per frame: ${result.cpuFrameMs.method}; the rig turned ${result.rigTurnedDegrees.median} degrees while measured`);
    mkdirSync(path.dirname(outFile), { recursive: true });
    writeFileSync(outFile, JSON.stringify(result, null, 2) + '\n');
    console.log(`\nwrote ${path.relative(repoRoot, outFile)}`);
}

main().catch((e) => {
    console.error(`bench.mjs: ${e.stack || e.message}`);
    process.exit(1);
});

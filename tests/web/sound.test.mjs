// The page's sound effects: the sound worker synthesises every clip after the first frame,
// sample for sample what the native synthesiser renders (its WAV files) and what the program
// itself makes. When the worker is late or fails, the program makes the clips instead: a
// clip played before the worker delivered it still sounds, and a worker that cannot be had
// leaves every clip made by the program, said in one console warning and nothing more.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createHash } from 'node:crypto';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';

import { PHONE, PageErrors, TouchScreen, nativeBinary, newPhoneContext, openGame, repoRoot, siteAndBrowser, siteRoot, waitFor } from './support.mjs';

// The browser's own line about a download a test fails on purpose.
const networkLine = /Failed to load resource/;
const workerWarning = /sound worker failed/;

// Clip name -> recipe name: the clip file's stem, as the program takes it.
function sceneRecipes() {
    const scene = JSON.parse(readFileSync(path.join(repoRoot, 'assets/scene/room.json'), 'utf8'));
    return Object.fromEntries(Object.entries(scene.assets.sounds).map(([name, s]) => [name, path.basename(s.file, path.extname(s.file))]));
}

// SHA-256 of each recipe's 16-bit samples as the native synthesiser (the sfx tool beside the
// replay runner) writes them.
function nativePcm() {
    const sfx = path.join(path.dirname(nativeBinary), 'sfx');
    const dir = mkdtempSync(path.join(os.tmpdir(), 'escape-room-sfx-'));
    try {
        const r = spawnSync(sfx, ['--out', dir], { encoding: 'utf8' });
        if (r.status !== 0) throw new Error(`${sfx} failed (${r.status}): ${r.stderr || r.error}`);
        const out = {};
        for (const [clip, recipe] of Object.entries(sceneRecipes())) {
            const wav = readFileSync(path.join(dir, `${recipe}.wav`));
            assert.equal(wav.toString('latin1', 36, 40), 'data', `${recipe}.wav: a canonical WAV file`);
            const data = wav.subarray(44);
            out[clip] = { length: data.length / 2, rate: wav.readUInt32LE(24), pcm: createHash('sha256').update(data).digest('hex') };
        }
        return out;
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// Every clip's sound as the page holds it (null for one without an AudioBuffer yet): who made
// it, its rate and length, and SHA-256 of its float samples and of the 16-bit samples the
// native tool would write of them (clamped, times 32767 in float, rounded half away from 0).
const soundDigests = (page) => page.evaluate(async () => {
    const hex = async (bytes) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
    const out = {};
    for (const name of window.game.soundNames()) {
        const s = window.game.sound(name);
        if (!s) {
            out[name] = null;
            continue;
        }
        const pcm = new Int16Array(s.samples.length);
        for (let i = 0; i < pcm.length; i++) {
            const v = Math.fround(Math.min(1, Math.max(-1, s.samples[i])) * 32767);
            pcm[i] = Math.sign(v) * Math.floor(Math.abs(v) + 0.5);
        }
        out[name] = { by: s.by, rate: s.rate, length: s.samples.length, floats: await hex(s.samples.buffer), pcm: await hex(pcm.buffer) };
    }
    return out;
});

async function allSounds(page, what) {
    let last = {};
    return waitFor(what, async () => {
        last = await soundDigests(page);
        const names = Object.keys(last);
        return names.length > 0 && names.every((n) => last[n]) && last;
    }, { timeout: 20000, interval: 100 }).catch((e) => {
        throw new Error(`${e.message}; clips without a sound: ${Object.keys(last).filter((n) => !last[n]).join(', ')}`);
    });
}

// Every AudioBuffer the page starts playing, by its length, and every worker it starts, with
// when (the page's clock).
const WATCH = `
    window.__workers = [];
    const Native = window.Worker;
    window.Worker = class extends Native {
        constructor(url, ...rest) {
            super(url, ...rest);
            window.__workers.push({ url: String(url), at: performance.now() });
        }
    };
    window.__played = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
        window.__played.push(this.buffer ? this.buffer.length : -1);
        return start.apply(this, args);
    };
`;

describe('the sound effects in the page', () => {
    const errors = new PageErrors();
    const live = siteAndBrowser();

    async function open(routes = []) {
        const context = await newPhoneContext(live.browser, errors, { ...PHONE, serviceWorkers: 'block' });
        await context.addInitScript(WATCH);
        for (const [pattern, handler] of routes) await context.route(pattern, handler);
        const warnings = [];
        context.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
        const page = await openGame(context, live.server.url, 'trace');
        return { context, page, warnings };
    }

    // The worker's sounds, which every other page's are held to.
    let reference = null;
    async function workerSounds() {
        if (reference) return reference;
        const { context, page, warnings } = await open();
        try {
            reference = await allSounds(page, 'every clip from the sound worker');
            assert.deepEqual(warnings.filter((w) => workerWarning.test(w)), []);
            const { workers, firstFrameMs } = await page.evaluate(() => ({ workers: window.__workers, firstFrameMs: window.game.firstFrameMs }));
            assert.deepEqual(workers.map((w) => w.url), ['sfx-worker.js'], 'one sound worker');
            assert.ok(workers[0].at > firstFrameMs, `the sound worker started at ${workers[0].at} ms, before the first frame (${firstFrameMs} ms)`);
            return reference;
        } finally {
            await context.close();
        }
    }

    it('makes every clip in a worker started after the first frame, sample for sample the native synthesiser\'s', { timeout: 60000 }, async () => {
        const page = await workerSounds();
        const native = nativePcm();
        assert.deepEqual(Object.keys(page).sort(), Object.keys(native).sort(), 'the scene\'s clips');
        for (const [name, s] of Object.entries(page)) {
            assert.equal(s.by, 'worker', `${name}: made by`);
            assert.deepEqual({ rate: s.rate, length: s.length, pcm: s.pcm }, native[name], `${name}: the native synthesiser's samples`);
        }
        assert.deepEqual(errors.list, []);
    });

    // How the worker is had. `gate` holds its program's download until the test opens it.
    const WORKER_FAULTS = [
        {
            name: 'its script cannot be downloaded',
            route: () => ['**/sfx-worker.js', (route) => route.abort('connectionreset')],
            warned: true,
        },
        {
            name: 'its script comes cut short',
            route: () => ['**/sfx-worker.js', (route) => {
                const script = readFileSync(path.join(siteRoot, 'sfx-worker.js'));
                return route.fulfill({ status: 200, contentType: 'text/javascript', body: script.subarray(0, script.length >> 1) });
            }],
            warned: true,
        },
        {
            name: 'its program is missing (404)',
            route: () => ['**/sfx-worker.wasm', (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: '404 Not Found\n' })],
            warned: true,
        },
        {
            name: 'its program does not compile',
            route: () => ['**/sfx-worker.wasm', (route) => route.fulfill({ status: 200, contentType: 'application/wasm', body: Buffer.from('\0asm garbage, not a module') })],
            warned: true,
        },
        {
            name: 'its program comes only after the first sound is played',
            route: (gate) => ['**/sfx-worker.wasm', async (route) => {
                await gate;
                return route.continue();
            }],
            warned: false,
        },
    ];

    for (const fault of WORKER_FAULTS) {
        it(`plays every clip when ${fault.name}, the program's samples the worker's`, { timeout: 60000 }, async (t) => {
            const want = await workerSounds();
            const seen = errors.list.length;
            let openGate;
            const gate = new Promise((r) => { openGate = r; });
            const { context, page, warnings } = await open([fault.route(gate)]);
            try {
                // A first touch off the title's button turns the sound on; then Start plays a
                // clip, which the program makes if the worker has not, and which sounds.
                const touch = await TouchScreen.attach(page);
                const off = await page.evaluate(() => window.game.toClient(540, 1800));
                await touch.tap(off.x, off.y);
                await waitFor('the sound context to run', () => page.evaluate(() => window.game.audioState() === 'running'));
                const p = await waitFor('a tap point for Start', () => page.evaluate(() => window.game.tapPoint('StartCanvas/StartButton')));
                await touch.tap(p.x, p.y);
                const line = await waitFor('a sound played', () => page.evaluate(() => window.game.trace.find((l) => / sound /.test(l))));
                const clip = line.split(' ').at(-1);
                const played = await waitFor('the clip started', () => page.evaluate(() => window.__played.length && window.__played.slice()));
                const first = await page.evaluate((c) => window.game.sound(c) && window.game.sound(c).by, clip);
                assert.equal(first, 'program', `${clip} is played before the worker has delivered it`);
                assert.deepEqual(played, [want[clip].length], `${clip}'s buffer played`);
                openGate();

                const got = await allSounds(page, 'every clip');
                for (const [name, s] of Object.entries(got)) {
                    const by = name === clip || fault.warned ? 'program' : 'worker';
                    assert.deepEqual(s, { ...want[name], by }, `${name}: made by the ${by}, the same samples`);
                }
                const said = warnings.filter((w) => workerWarning.test(w));
                assert.equal(said.length, fault.warned ? 1 : 0, `warned: ${JSON.stringify(warnings)}`);
                if (said.length) t.diagnostic(said[0]);
                assert.deepEqual(errors.list.slice(seen).filter((l) => !networkLine.test(l)), []);
            } finally {
                await context.close();
            }
        });
    }
});

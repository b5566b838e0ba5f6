// A phone's life around the game, in real time (no flags): played again with the server
// gone and the network off after one visit, and hidden for a while mid-clip.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
    PHONE, PageErrors, TouchScreen, crop, decodePng, encodePng, launchBrowser, lumaVariance, meanLuma, newPhoneContext,
    openGame, requireSite, screenshotDir, siteRoot, startSite, viewRect, waitFor,
} from './support.mjs';

mkdirSync(screenshotDir, { recursive: true });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every file under the site, as paths from its root.
function siteFiles(dir = siteRoot, prefix = '') {
    return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? siteFiles(path.join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`]);
}

// What the game needs to start and play both clips: the page, the engine, its data, the
// sound worker and one clip format.
function neededOffline(format) {
    const files = siteFiles();
    const wanted = ['index.html', 'boot.js', 'escape-room.js', 'escape-room.wasm', 'sfx-worker.js', 'sfx-worker.wasm', ...files.filter((f) => f.startsWith('data/'))];
    return ['', ...wanted, `clips/intro.${format}`, `clips/ending.${format}`];
}

async function tapStart(page, touch) {
    const p = await page.evaluate(() => window.game.tapPoint('StartButton'));
    assert.ok(p, 'no tap point for StartButton');
    await touch.tap(p.x, p.y);
}

const sample = (page) => page.evaluate(() => ({
    frame: window.game.frame(),
    time: window.game.state().time,
    audio: window.game.audioState(),
    video: window.game.video(),
    at: performance.now(),
}));

// The clip's picture is on the screen, not black: below the banner's band the view is as
// bright as the clip's darkest moments past its opening fade (a mean luma of 25 at least;
// it is about 60).
async function assertClipShows(page, when) {
    // Past the clip's opening fade.
    await waitFor('the clip to play 1.5 s', async () => {
        const v = await page.evaluate(() => window.game.video());
        return !v || v.elementTime >= 1.5;
    }, { timeout: 5000 });
    const pic = decodePng(await page.screenshot({ clip: await viewRect(page) }));
    const below = crop(pic, 0, pic.height * 0.1, pic.width, pic.height);
    const luma = meanLuma(below);
    writeFileSync(path.join(screenshotDir, `clip-${when.replace(/ /g, '-')}.png`), encodePng(pic));
    assert.ok(luma >= 25 && lumaVariance(below) > 50, `${when}: the clip does not show (mean luma ${luma.toFixed(1)}, ` +
        `variance ${lumaVariance(below).toFixed(1)}; see build/web/screenshots/clip-${when.replace(/ /g, '-')}.png)`);
}

describe('the game in a phone browser, in real time', () => {
    const errors = new PageErrors();
    let browser;

    before(async () => {
        requireSite();
        browser = await launchBrowser();
    });

    after(async () => {
        await browser?.close();
    });

    it('starts and plays the introductory clip offline after one visit', { timeout: 90000 }, async (t) => {
        const server = await startSite();
        let stopped = false;
        try {
            const context = await newPhoneContext(browser, errors, PHONE);
            const page = await openGame(context, server.url);
            await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });

            const version = readFileSync(path.join(siteRoot, 'version.txt'), 'utf8').trim();
            const cacheName = `escape-room-${version}`;
            const cached = () => page.evaluate(async () => {
                const out = {};
                for (const name of await caches.keys()) {
                    const keys = await (await caches.open(name)).keys();
                    out[name] = keys.map((r) => new URL(r.url).pathname.replace(/^\//, ''));
                }
                return out;
            });
            let have = {};
            const missing = (format) => neededOffline(format).filter((f) => !(have[cacheName] || []).includes(f));
            await waitFor(`the service worker's cache ${cacheName} to hold the whole game`, async () => {
                have = await cached();
                return missing('webm').length === 0 || missing('mp4').length === 0;
            }, { timeout: 30000, interval: 250 }).catch((e) => {
                throw new Error(`${e.message}; caches: ${JSON.stringify(Object.fromEntries(Object.entries(have).map(([k, v]) => [k, v.length])))}; missing for webm: ${missing('webm').join(', ')}`);
            });
            assert.deepEqual(Object.keys(have).filter((n) => n.startsWith('escape-room-')), [cacheName], 'one versioned cache');

            await server.close();
            stopped = true;
            await context.setOffline(true);
            await page.reload();
            await page.waitForFunction(() => window.game && window.game.ready, null, { timeout: 30000 });
            await page.evaluate(() => window.game.ready);

            const touch = await TouchScreen.attach(page);
            await tapStart(page, touch);
            const tapped = Date.now();
            const first = await waitFor('the introductory clip to play within 4 s of the tap', async () => {
                const s = await sample(page);
                return s.video && /^intro$/i.test(s.video.clip) && s.video.playing && s.video.elementTime > 0 && s;
            }, { timeout: 4500, interval: 50 }).catch(async (e) => {
                throw new Error(`${e.message}; now: ${JSON.stringify(await sample(page))}`);
            });
            t.diagnostic(`offline: the clip ${first.video.clip} plays ${Date.now() - tapped} ms after the tap`);
            assert.ok(Date.now() - tapped < 4500);
            await sleep(500);
            const later = await sample(page);
            assert.ok(later.video && /^intro$/i.test(later.video.clip), `the clip stopped: ${JSON.stringify(later.video)}`);
            assert.ok(later.video.elementTime > first.video.elementTime, `the clip's time stands still: ${JSON.stringify([first.video, later.video])}`);
            assert.ok(later.video.frame > first.video.frame, `the clip's frames stand still: ${JSON.stringify([first.video, later.video])}`);
            assert.ok(later.frame > first.frame, 'the game stands still');
            await assertClipShows(page, 'offline');
            await context.close();
        } finally {
            if (!stopped) await server.close();
        }
    });

    it('pauses while hidden and goes on where it was when shown again', { timeout: 60000 }, async (t) => {
        const server = await startSite();
        try {
            const context = await newPhoneContext(browser, errors, { ...PHONE, serviceWorkers: 'block' });
            const page = await openGame(context, server.url);
            await waitFor('game.clipsReady()', () => page.evaluate(() => window.game.clipsReady()), { timeout: 30000 });
            const touch = await TouchScreen.attach(page);
            await tapStart(page, touch);
            // Hidden while the introductory clip plays, when the most is going on.
            await waitFor('the sound context and the clip to run', async () => {
                const s = await sample(page);
                return s.audio === 'running' && s.video && s.video.playing && s.video.elementTime > 0;
            }, { timeout: 6000 });
            await assertClipShows(page, 'first visit');

            const visibility = (hidden) => page.evaluate((h) => {
                Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
                Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
                document.dispatchEvent(new Event('visibilitychange'));
            }, hidden);

            await visibility(true);
            await sleep(200);
            const hidden = await sample(page);
            await waitFor('the sound context to be suspended while hidden', async () => (await sample(page)).audio === 'suspended', { timeout: 2000 });
            await sleep(1500);
            const stillHidden = await sample(page);
            assert.equal(stillHidden.frame, hidden.frame, 'frames ran while hidden');
            assert.equal(stillHidden.time, hidden.time, 'game time went on while hidden');
            if (hidden.video && stillHidden.video) {
                assert.ok(Math.abs(stillHidden.video.elementTime - hidden.video.elementTime) < 0.05,
                    `the clip played on while hidden: ${hidden.video.elementTime} -> ${stillHidden.video.elementTime}`);
            }

            await visibility(false);
            const shown = Date.now();
            await waitFor('frames to run again once shown', async () => (await sample(page)).frame > stillHidden.frame, { timeout: 2000 });
            await sleep(300);
            const again = await sample(page);
            const visibleFor = (Date.now() - shown) / 1000;
            t.diagnostic(`hidden at frame ${hidden.frame} (game time ${hidden.time.toFixed(3)} s) for 1.7 s: frame ${stillHidden.frame}; ` +
                `shown ${visibleFor.toFixed(2)} s: frame ${again.frame}, game time +${(again.time - stillHidden.time).toFixed(3)} s`);
            assert.ok(again.frame > stillHidden.frame);
            // Game time may advance by the time shown, but not by the 1.7 s it was hidden.
            assert.ok(again.time - stillHidden.time <= visibleFor + 0.25,
                `game time jumped by ${(again.time - stillHidden.time).toFixed(2)} s in ${visibleFor.toFixed(2)} s shown`);
            await waitFor('the sound context to run again once shown', async () => (await sample(page)).audio === 'running', { timeout: 2000 });
            await context.close();
        } finally {
            await server.close();
        }
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

// The game on a bad network, in real time: a story clip whose download drops, a clip the
// server does not have, a clip of garbage, and start-up files whose first download drops.
// Each must end in play (the room reached, frames running), never in a page that waits for
// ever; Skip must work while the game waits for a clip; what failed is said once, with the
// file and the reason.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';

import {
    PHONE, PageErrors, TouchScreen, newPhoneContext, openGame, siteAndBrowser, siteRoot, waitFor,
} from './support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The browser's own lines about a failed download, which a test that fails downloads on
// purpose causes; every other console error is the page's.
const networkLine = /Failed to load resource/;

async function tap(page, touch, target, timeout = 5000) {
    const p = await waitFor(`a tap point for ${target}`, () => page.evaluate((t) => window.game.tapPoint(t), target), { timeout });
    await touch.tap(p.x, p.y);
}

const roomReached = (page) => page.evaluate(() => window.game.trace.some((l) => / active \/VideoCanvas 0$/.test(l)));

// Frames run: the frame number grows.
async function assertRunning(page, what) {
    const a = await page.evaluate(() => window.game.frame());
    await sleep(300);
    const b = await page.evaluate(() => window.game.frame());
    assert.ok(b > a, `${what}: the game stands still at frame ${a}`);
}

// Waits until the game holds for the introductory clip: it plays, has no picture, and no
// frame runs.
async function assertHoldsForClip(page) {
    await waitFor('the game to wait for the introductory clip', async () => {
        const v = await page.evaluate(() => window.game.video());
        return v && /^intro$/i.test(v.clip) && v.readyState < 2;
    }, { timeout: 8000 });
    const a = await page.evaluate(() => window.game.frame());
    await sleep(300);
    assert.equal(await page.evaluate(() => window.game.frame()), a, 'the game ran on without the clip');
}

const intro = () => readFileSync(path.join(siteRoot, 'clips/intro.webm'));

// How the introductory clip's download goes wrong. `gate` holds the first answer until the
// test opens it (the download then fails while the game waits for it).
const CLIP_FAULTS = [
    {
        name: 'a dropped connection',
        route: (gate) => {
            let first = true;
            return async (route) => {
                if (!first) return route.continue();
                first = false;
                await gate;
                return route.abort('connectionreset');
            };
        },
        // Downloaded again: the clip plays and nothing is reported.
        recovers: true,
    },
    {
        name: 'a 404',
        route: () => (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: '404 Not Found\n' }),
        reason: /clips\/intro\.webm.*404/,
    },
    {
        name: 'a corrupted clip',
        route: () => (route) => {
            const body = Buffer.from(intro());
            for (let i = 0; i < body.length; i += 7) body[i] ^= 0x5a;
            return route.fulfill({ status: 200, contentType: 'video/webm', body });
        },
        reason: /clips\/intro\.webm.*MEDIA_ERR_(DECODE|SRC_NOT_SUPPORTED)/,
        atOnce: true,
    },
];

describe('the game on a bad network', () => {
    const errors = new PageErrors();
    const live = siteAndBrowser();

    // A phone with no offline copy, so that every download meets the network's faults.
    async function open(routes) {
        const context = await newPhoneContext(live.browser, errors, { ...PHONE, serviceWorkers: 'block' });
        for (const [pattern, handler] of routes) await context.route(pattern, handler);
        const page = await openGame(context, live.server.url, 'trace');
        return { context, page, touch: await TouchScreen.attach(page) };
    }

    for (const fault of CLIP_FAULTS) {
        it(`goes on past ${fault.name} on the introductory clip, by itself`, { timeout: 60000 }, async (t) => {
            let openGate;
            const gate = new Promise((r) => { openGate = r; });
            const { context, page, touch } = await open([['**/clips/intro.webm', fault.route(gate)]]);
            await sleep(fault.atOnce ? 1500 : 0);
            await tap(page, touch, 'StartCanvas/StartButton');
            const started = Date.now();
            if (!fault.atOnce) {
                await assertHoldsForClip(page);
                openGate();
            }
            await waitFor('the room', () => roomReached(page), { timeout: 30000 });
            const took = Date.now() - started;
            t.diagnostic(`${fault.name}: the room ${took} ms after Start`);
            await assertRunning(page, fault.name);
            const said = await page.evaluate(() => ({ errors: window.game.errors.slice(), shown: document.getElementById('problem').textContent }));
            if (fault.recovers) {
                // The clip played whole (about 8 s to its hand-over) and nothing went wrong.
                assert.ok(took > 7000, `the clip did not play: the room after ${took} ms`);
                assert.deepEqual(said.errors, []);
            } else {
                assert.equal(said.errors.length, 1, `said once: ${JSON.stringify(said.errors)}`);
                assert.match(said.errors[0], fault.reason);
                assert.match(said.shown, fault.reason, 'the page says it');
                // Start fades out for 2 s; a clip that cannot play fails at once, one that
                // does not come after the game waited 5 s for it (7 s and more after Start).
                assert.ok(took < (fault.atOnce ? 6500 : 20000), `the room only after ${took} ms`);
            }
            await context.close();
        });

        if (fault.atOnce) continue;
        it(`takes Skip while it waits for ${fault.name} on the introductory clip`, { timeout: 60000 }, async () => {
            const { context, page, touch } = await open([['**/clips/intro.webm', fault.route(new Promise(() => {}))]]);
            await tap(page, touch, 'StartCanvas/StartButton');
            await assertHoldsForClip(page);
            await tap(page, touch, 'VideoCanvas/Skip');
            await waitFor('the room after Skip', () => roomReached(page), { timeout: 10000 });
            assert.ok(await page.evaluate(() => window.game.trace.some((l) => / press \/VideoCanvas\/Skip PlayVideo\.Skip$/.test(l))));
            // Skip took the game there, not the clip given up after the game waited for it.
            assert.deepEqual(await page.evaluate(() => window.game.errors), []);
            await assertRunning(page, `Skip during ${fault.name}`);
            await context.close();
        });
    }

    // Files whose first download drops, the start-up's and a sheet's art fetched after the
    // first frame: the page downloads them again.
    for (const file of ['art/Title.json', 'art/Walls.json', 'data/hints.json', 'data/room.json', 'escape-room.wasm', 'escape-room.js']) {
        it(`starts and plays when the first download of ${file} drops`, { timeout: 60000 }, async () => {
            let dropped = 0;
            const { context, page, touch } = await open([[`**/${file}`, (route) => (dropped++ ? route.continue() : route.abort('connectionreset'))]]);
            await tap(page, touch, 'StartCanvas/StartButton');
            await tap(page, touch, 'VideoCanvas/Skip', 8000);
            await waitFor('the room', () => roomReached(page), { timeout: 5000 });
            // The title's files before the first frame, the room's art by the time the room shows.
            assert.equal(dropped, 2, `${file} was downloaded ${dropped} time(s)`);
            // The hint file is read: the menu's hint says its first stage.
            await tap(page, touch, 'HUD/MenuButton');
            await tap(page, touch, 'MenuCanvas/Panel/Hint');
            await waitFor('the first hint', () => page.evaluate(() => window.game.trace.some((l) => / hint hook3 1$/.test(l))), { timeout: 5000 });
            await assertRunning(page, file);
            assert.deepEqual(await page.evaluate(() => window.game.errors), []);
            await context.close();
        });
    }

    it('logs no error on the page but the browser\'s own about the failed downloads', () => {
        assert.deepEqual(errors.list.filter((l) => !networkLine.test(l)), []);
    });
});

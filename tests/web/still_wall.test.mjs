// Nothing drawn for nothing, in real time (no ?replay): on a wall at rest the frames go on
// running but none is drawn, the canvas keeps showing the last picture all the while, and a
// turn or a tap that changes the picture has it drawn again. Pictures in
// build/web/screenshots/still-*.png.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
    PHONE, PageErrors, TouchScreen, decodePng, launchBrowser, lumaVariance, meanDifference, newPhoneContext, openGame,
    requireSite, screenshotDir, startSite, viewRect, waitFor,
} from './support.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// How long the wall is watched at rest, and the most frames that may be drawn meanwhile.
const STILL_MS = 3000;
const AT_MOST_DRAWN = 2;

const counts = (page) => page.evaluate(() => ({ frame: window.game.frame(), drawn: window.game.framesDrawn() }));

async function tap(page, touch, target) {
    const p = await waitFor(`a tap point for ${target}`, () => page.evaluate((t) => window.game.tapPoint(t), target), { timeout: 10000 });
    await touch.tap(p.x, p.y);
}

// Waits until no frame has been drawn for `quietMs` while frames ran, or `atMostMs` have
// passed (by then whatever moved has come to rest: the tests that follow tell whether
// frames are still drawn).
async function untilAtRest(page, atMostMs, quietMs = 700) {
    const end = Date.now() + atMostMs;
    let last = await counts(page), since = Date.now();
    while (Date.now() < end) {
        await sleep(100);
        const now = await counts(page);
        if (now.drawn !== last.drawn) {
            last = now;
            since = Date.now();
        } else if (Date.now() - since >= quietMs && now.frame > last.frame) {
            return;
        }
    }
}

// Frames run and drawn over `ms` of real time.
async function watch(page, ms) {
    const a = await counts(page);
    await sleep(ms);
    const b = await counts(page);
    return { ran: b.frame - a.frame, drawn: b.drawn - a.drawn };
}

describe('a still wall on a phone, in real time', () => {
    const errors = new PageErrors();
    let server, browser, context, page, touch;
    const shot = async (name) => {
        const png = await page.screenshot({ clip: await viewRect(page) });
        writeFileSync(path.join(screenshotDir, `still-${name}.png`), png);
        return decodePng(png);
    };

    before(async () => {
        requireSite();
        mkdirSync(screenshotDir, { recursive: true });
        server = await startSite();
        browser = await launchBrowser();
        context = await newPhoneContext(browser, errors, PHONE);
        page = await openGame(context, server.url, 'trace');
        await waitFor('game.clipsReady()', () => page.evaluate(() => window.game.clipsReady()), { timeout: 30000 });
        touch = await TouchScreen.attach(page);
        // Into the room, the introductory clip skipped.
        await tap(page, touch, 'StartButton');
        await tap(page, touch, 'VideoCanvas/Skip');
        await waitFor('the room', () => page.evaluate(() => window.game.trace.some((l) => / active \/VideoCanvas 0$/.test(l))),
            { timeout: 15000 });
        await untilAtRest(page, 8000);
    }, { timeout: 90000 });

    after(async () => {
        await browser?.close();
        await server?.close();
    });

    it(`draws no more than ${AT_MOST_DRAWN} frames in ${STILL_MS / 1000} s of a wall at rest while frames run, and keeps its picture`,
        { timeout: 30000 }, async (t) => {
            const before = await shot('at-rest');
            const w = await watch(page, STILL_MS);
            t.diagnostic(`at rest for ${STILL_MS} ms: ${w.ran} frames run, ${w.drawn} drawn`);
            assert.ok(w.ran >= 30, `the game stood still: ${w.ran} frames run in ${STILL_MS} ms`);
            assert.ok(w.drawn <= AT_MOST_DRAWN, `${w.drawn} of ${w.ran} frames of a still wall were drawn`);
            // The canvas still shows the wall, not a cleared buffer, after all those frames not drawn.
            const kept = await shot('kept');
            assert.ok(lumaVariance(kept) > 50, 'the wall is gone from the canvas after frames not drawn');
            assert.ok(meanDifference(before, kept) < 1, `the picture changed while nothing was drawn (mean difference ${meanDifference(before, kept).toFixed(2)})`);
        });

    it('draws again for a turn to the next wall, and rests after it', { timeout: 30000 }, async (t) => {
        const before = await shot('before-turn');
        const start = await counts(page);
        await tap(page, touch, 'HUD/Right');
        await untilAtRest(page, 5000);
        const end = await counts(page);
        t.diagnostic(`the turn: ${end.frame - start.frame} frames run, ${end.drawn - start.drawn} drawn`);
        assert.ok(end.drawn - start.drawn >= 10, `a turn drew only ${end.drawn - start.drawn} frames`);
        const turned = await shot('turned');
        assert.ok(lumaVariance(turned) > 50, 'blank after the turn');
        assert.ok(meanDifference(before, turned) > 5, 'the canvas shows the same wall after the turn');
        const w = await watch(page, STILL_MS);
        assert.ok(w.ran >= 30 && w.drawn <= AT_MOST_DRAWN, `after the turn: ${w.drawn} of ${w.ran} frames drawn`);
    });

    it('draws again for a tap that opens the menu', { timeout: 30000 }, async () => {
        const before = await shot('before-menu');
        const start = await counts(page);
        await tap(page, touch, 'HUD/MenuButton');
        await waitFor('a frame drawn for the tap', async () => (await counts(page)).drawn > start.drawn, { timeout: 5000 });
        await untilAtRest(page, 3000);
        const menu = await shot('menu');
        assert.ok(meanDifference(before, menu) > 1, 'the canvas does not show the menu');
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

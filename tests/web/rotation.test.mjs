// Turning the phone: portrait, then landscape and a turn to a wall whose art was not shown
// yet, then portrait again. The picture must be the one of a page that stayed portrait the
// whole time: art first drawn for the small landscape view is drawn again for the larger
// one. Pictures in build/screenshots/pictures/rotation/.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
    LANDSCAPE, PARITY, PHONE, PageErrors, TouchScreen, decodePng, encodePng, frameOf, launchBrowser, newPhoneContext,
    openGame, parseInput, pictureDifference, playSchedule, repoRoot, requireSite, sideBySide, startSite, touchSchedule,
    viewRect,
} from './support.mjs';

const outDir = path.resolve(repoRoot, process.env.PICTURE_DIR || 'build/screenshots/pictures', 'rotation');

// Into the room (the intro skipped); turned sideways at rest; a turn right to the shelf's
// wall, first seen sideways; upright again; the picture after it has settled.
const INPUT = '2 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n280 tap HUD/Right\n';
const SIDEWAYS = 260, UPRIGHT = 340, PICTURE = 380;

describe('the phone turned sideways and back', () => {
    const errors = new PageErrors();
    let server, browser;
    const pictures = {};

    // Plays INPUT to PICTURE in a portrait page, sideways over [SIDEWAYS, UPRIGHT) when
    // `turned`; the picture of the view at PICTURE.
    async function play(turned) {
        const context = await newPhoneContext(browser, errors, PHONE);
        const page = await openGame(context, server.url, 'replay');
        const touch = await TouchScreen.attach(page);
        const commands = parseInput(INPUT, 'rotation');
        // One schedule a phase, so that the screen turns between frames.
        const phases = [[1, SIDEWAYS, null], [SIDEWAYS + 1, UPRIGHT, LANDSCAPE], [UPRIGHT + 1, PICTURE, PHONE]];
        for (const [from, to, shape] of phases) {
            if (turned && shape) {
                await page.setViewportSize(shape.viewport);
                await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
            }
            const schedule = touchSchedule(commands.filter((c) => c.frame >= from && c.frame <= to));
            await playSchedule(page, touch, schedule, to);
        }
        assert.equal(await frameOf(page), PICTURE);
        const r = await viewRect(page);
        const pic = decodePng(await page.screenshot({ clip: r }));
        await context.close();
        return pic;
    }

    before(async () => {
        requireSite();
        server = await startSite();
        browser = await launchBrowser();
        pictures.upright = await play(false);
        pictures.turned = await play(true);
        mkdirSync(outDir, { recursive: true });
        writeFileSync(path.join(outDir, 'upright-throughout.png'), encodePng(pictures.upright));
        writeFileSync(path.join(outDir, 'turned-and-back.png'), encodePng(pictures.turned));
        writeFileSync(path.join(outDir, 'compared.png'), encodePng(sideBySide(pictures.upright, pictures.turned)));
    }, { timeout: 120000 });

    after(async () => {
        await browser?.close();
        await server?.close();
    });

    it('shows the picture of a page kept upright, at the same resolution', () => {
        const { upright, turned } = pictures;
        assert.deepEqual([turned.width, turned.height], [upright.width, upright.height]);
        const { mean, offShare } = pictureDifference(turned, upright, PARITY.threshold);
        assert.ok(mean <= PARITY.mean && offShare <= PARITY.offShare,
            `turned and back: mean ${mean.toFixed(2)}, ${(offShare * 100).toFixed(2)} % of pixels off by > ${PARITY.threshold} ` +
            `(limits ${PARITY.mean}, ${PARITY.offShare * 100} %; see ${path.relative(repoRoot, outDir)})`);
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

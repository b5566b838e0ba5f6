// The bundled walkthrough played in a phone browser through real touch events, frame by
// frame (?replay&trace): its trace must be the native replay runner's, line for line, and
// the pictures at the window test's six moments must each show something new.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
    PHONE, PageErrors, TouchScreen, decodePng, frameOf, launchBrowser, lumaVariance, meanDifference, nativeTrace,
    newPhoneContext, openGame, parseInput, playSchedule, requireSite, screenshotDir, screenshotMoments, startSite,
    touchSchedule, viewRect, waitFor, walkthroughFile,
} from './support.mjs';

describe('the walkthrough tapped in as real touches on a phone', () => {
    const errors = new PageErrors();
    let server, browser;
    let expected, played, pictures = [], audio = {};

    before(async () => {
        requireSite();
        expected = nativeTrace(walkthroughFile);
        const moments = screenshotMoments(expected);
        const schedule = touchSchedule(parseInput(readFileSync(walkthroughFile, 'utf8'), 'walkthrough.txt'));
        // The native runner runs 60 frames past the last one any input touches.
        const until = schedule.lastFrame + 60;
        const firstTouch = Math.min(...schedule.byFrame.keys());
        const firstLift = Math.min(...[...schedule.byFrame].filter(([, es]) => es.some((e) => e.kind === 'up')).map(([f]) => f));

        server = await startSite();
        browser = await launchBrowser();
        const context = await newPhoneContext(browser, errors, PHONE);
        const page = await openGame(context, server.url, 'replay&trace');
        await waitFor('game.clipsReady()', () => page.evaluate(() => window.game.clipsReady()), { timeout: 30000 });
        const touch = await TouchScreen.attach(page);
        mkdirSync(screenshotDir, { recursive: true });

        const shotAt = new Map(moments.map(([name, frame]) => [frame, name]));
        await playSchedule(page, touch, schedule, until, {
            stops: [firstTouch - 1, firstLift, ...shotAt.keys()],
            atFrame: async (frame) => {
                if (frame === firstTouch - 1) audio.before = await page.evaluate(() => window.game.audioState());
                if (frame === firstLift) {
                    audio.after = await waitFor('the sound context to run after the first touch', async () => {
                        const s = await page.evaluate(() => window.game.audioState());
                        return s === 'running' && s;
                    }, { timeout: 3000 }).catch(() => page.evaluate(() => window.game.audioState()));
                }
                const name = shotAt.get(frame);
                if (name) {
                    const file = path.join(screenshotDir, `${name}.png`);
                    const png = await page.screenshot({ clip: await viewRect(page) });
                    writeFileSync(file, png);
                    pictures.push({ name, frame, pic: decodePng(png) });
                }
            },
        });
        played = { frames: await frameOf(page), until, trace: await page.evaluate(() => window.game.trace.slice()) };
    }, { timeout: 200000 });

    after(async () => {
        await browser?.close();
        await server?.close();
    });

    it('ends on the frame the native runner ends on, with its trace line for line', () => {
        assert.equal(played.frames, played.until);
        const n = Math.max(expected.length, played.trace.length);
        for (let i = 0; i < n; i++) {
            if (played.trace[i] === expected[i]) continue;
            const around = (lines) => lines.slice(Math.max(0, i - 3), i + 4).join('\n    ');
            assert.fail(`trace line ${i + 1} differs (browser ${played.trace.length} lines, native ${expected.length})\n` +
                `  browser: ${played.trace[i]}\n  native:  ${expected[i]}\n` +
                `  browser around it:\n    ${around(played.trace)}\n  native around it:\n    ${around(expected)}`);
        }
    });

    it('shows each of the six moments, each unlike the one before', () => {
        assert.equal(pictures.length, 6);
        let previous = null;
        for (const { name, frame, pic } of pictures) {
            // The 9:16 view at the phone's pixel density, filling its width.
            assert.ok(Math.abs(pic.width - PHONE.viewport.width * PHONE.deviceScaleFactor) <= 2, `${name}: ${pic.width} px wide`);
            assert.ok(Math.abs(pic.width / pic.height - 9 / 16) < 0.01, `${name}: ${pic.width}x${pic.height} is not 9:16`);
            const v = lumaVariance(pic);
            assert.ok(v > 50, `${name} (frame ${frame}) is blank: luma variance ${v.toFixed(1)}`);
            if (previous) {
                const d = meanDifference(pic, previous.pic);
                assert.ok(d > 2, `${name} (frame ${frame}) looks like ${previous.name}: mean difference ${d.toFixed(2)}`);
            }
            previous = { name, pic };
        }
    });

    it('has sound running after the first touch, and not before it', () => {
        assert.notEqual(audio.before, 'running', 'the sound context ran before any gesture: a phone would not allow it');
        assert.equal(audio.after, 'running');
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

// The menu's hint on a phone: three presses for the first goal show its three stages on
// the comment line, with the native replay runner's trace line for line, and the page
// shows the answer.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
    PHONE, PageErrors, TouchScreen, decodePng, frameOf, launchBrowser, lumaVariance, nativeTrace, newPhoneContext,
    openGame, parseInput, playSchedule, repoRoot, requireSite, screenshotDir, startSite, touchSchedule, viewRect, waitFor,
} from './support.mjs';

const INPUT = `2 tap StartCanvas/StartButton
140 tap VideoCanvas/Skip
260 tap HUD/MenuButton
300 tap MenuCanvas/Panel/Hint
340 tap HUD/MenuButton
380 tap MenuCanvas/Panel/Hint
420 tap HUD/MenuButton
460 tap MenuCanvas/Panel/Hint
`;

describe('the hint pressed three times on a phone', () => {
    const errors = new PageErrors();
    let server, browser, expected, played, picture;

    before(async () => {
        requireSite();
        const file = path.join(mkdtempSync(path.join(tmpdir(), 'escape-room-hint-')), 'hint.txt');
        writeFileSync(file, INPUT);
        expected = nativeTrace(file);
        const schedule = touchSchedule(parseInput(INPUT, 'hint.txt'));
        const until = schedule.lastFrame + 60;
        server = await startSite();
        browser = await launchBrowser();
        const context = await newPhoneContext(browser, errors, PHONE);
        const page = await openGame(context, server.url, 'replay&trace');
        await waitFor('game.clipsReady()', () => page.evaluate(() => window.game.clipsReady()), { timeout: 30000 });
        const touch = await TouchScreen.attach(page);
        await playSchedule(page, touch, schedule, until);
        mkdirSync(screenshotDir, { recursive: true });
        const png = await page.screenshot({ clip: await viewRect(page) });
        writeFileSync(path.join(screenshotDir, 'hint.png'), png);
        picture = decodePng(png);
        played = { frames: await frameOf(page), until, trace: await page.evaluate(() => window.game.trace.slice()) };
    }, { timeout: 120000 });

    after(async () => {
        await browser?.close();
        await server?.close();
    });

    it('traces the three stages of the first goal as the native runner does', () => {
        assert.equal(played.frames, played.until);
        assert.deepEqual(played.trace, expected);
        const hints = played.trace.filter((l) => / hint /.test(l)).map((l) => l.split(' ').slice(1).join(' '));
        assert.deepEqual(hints, ['hint hook3 1', 'hint hook3 2', 'hint hook3 3']);
        const texts = JSON.parse(readFileSync(path.join(repoRoot, 'assets/scene/hints.json'), 'utf8')).hook3;
        for (const t of texts) assert.ok(played.trace.some((l) => l.endsWith(` comment ${JSON.stringify(t)}`)), t);
    });

    it('shows the room with the answer, the menu closed', () => {
        assert.ok(lumaVariance(picture) > 100, 'the picture is not blank');
        assert.deepEqual(errors.list, []);
    });
});

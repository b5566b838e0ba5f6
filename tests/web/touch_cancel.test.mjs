// Touches the browser cancels (a system gesture, an incoming call): each reaches the game as
// a cancel, presses nothing, and costs no console error, however many there are.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
    PHONE, PageErrors, TouchScreen, newPhoneContext, openGame, siteAndBrowser, step,
} from './support.mjs';

describe('touches the browser cancels', () => {
    const errors = new PageErrors();
    const live = siteAndBrowser();

    it('reach the game as cancels, press nothing and log no error', { timeout: 60000 }, async () => {
        const context = await newPhoneContext(live.browser, errors, PHONE);
        const page = await openGame(context, live.server.url, 'replay&trace');
        await step(page, 30 - (await page.evaluate(() => window.game.frame())));
        const touch = await TouchScreen.attach(page);
        const start = await page.evaluate(() => window.game.tapPoint('StartCanvas/StartButton'));
        const touches = () => page.evaluate(() => window.game.touches());
        // On the start button, still and moving: a cancelled touch is no tap.
        for (let i = 0; i < 12; i++) {
            await touch.start([{ id: 1, ...start }]);
            await touch.delivered();
            await step(page, 1);
            assert.deepEqual((await touches()).map((t) => t.phase), ['began'], `touch ${i}`);
            if (i % 2) {
                await touch.move(1, start.x + 3, start.y + 2);
                await touch.delivered();
                await step(page, 1);
            }
            await touch.cancel(1);
            await touch.delivered();
            await step(page, 1);
            assert.deepEqual((await touches()).map((t) => t.phase), ['canceled'], `touch ${i}`);
            await step(page, 1);
            assert.deepEqual(await touches(), [], `touch ${i}`);
        }
        const trace = await page.evaluate(() => window.game.trace.slice());
        assert.deepEqual(trace.filter((l) => / press /.test(l)), [], 'a cancelled touch pressed a button');
        // A touch after them all is still a tap.
        await touch.tap(start.x, start.y);
        await step(page, 2);
        assert.ok((await page.evaluate(() => window.game.trace.slice())).some((l) => / press \/StartCanvas\/StartButton /.test(l)));
        await context.close();
        assert.deepEqual(errors.list, []);
    });
});

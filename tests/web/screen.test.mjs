// The screen of a phone and of other shapes: the 9:16 view letterboxed in black, two fingers
// at once, and a lost WebGL context coming back with its textures.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { before, describe, it } from 'node:test';

import {
    LANDSCAPE, PHONE, PageErrors, TABLET, TouchScreen, crop, decodePng, lumaVariance, maxChannel, meanDifference, newPhoneContext, openGame, screenshotDir, siteAndBrowser, step, viewRect, waitFor,
} from './support.mjs';

const TITLE_FRAME = 30;

describe('the game on screens of different shapes', () => {
    const errors = new PageErrors();
    const live = siteAndBrowser();
    before(() => mkdirSync(screenshotDir, { recursive: true }));

    async function titleOn(options) {
        const context = await newPhoneContext(live.browser, errors, options);
        const page = await openGame(context, live.server.url, 'replay');
        assert.equal(await step(page, TITLE_FRAME - (await page.evaluate(() => window.game.frame()))), TITLE_FRAME);
        return { context, page };
    }

    // Which sides the bars are on follows from the screen's shape against 9:16. Only a phone
    // held sideways is told to turn upright (the game runs on beneath the hint).
    const DESKTOP = { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 };
    const shapes = [
        { name: 'phone', options: PHONE, bars: 'top and bottom', hint: false },
        { name: 'landscape', options: LANDSCAPE, bars: 'left and right', hint: true },
        { name: 'tablet', options: TABLET, bars: 'left and right', hint: false },
        { name: 'sideways tablet', options: { ...TABLET, viewport: { width: 1024, height: 768 } }, bars: 'left and right', hint: false },
        { name: 'desktop', options: DESKTOP, bars: 'left and right', hint: false },
    ];
    for (const { name, options, bars, hint } of shapes) {
        it(`letterboxes the view on a ${options.viewport.width}x${options.viewport.height} ${name} screen, bars ${bars}${hint ? ', told to turn upright' : ''}`, { timeout: 60000 }, async () => {
            const { context, page } = await titleOn(options);
            const turn = () => page.evaluate(() => {
                const el = document.getElementById('turn');
                const r = el.getBoundingClientRect();
                return getComputedStyle(el).display !== 'none' && r.width > 0 ? el.textContent.trim() : null;
            });
            if (hint) {
                assert.equal(await turn(), 'Turn your phone upright to play');
                // The game runs on beneath the hint.
                const frame = await page.evaluate(() => window.game.frame());
                assert.equal(await step(page, 5), frame + 5);
                // The picture beneath is what the rest checks.
                await page.addStyleTag({ content: '#turn { display: none !important; }' });
            } else {
                assert.equal(await turn(), null, 'the hint to turn the phone shows');
            }
            const { width: W, height: H } = options.viewport;
            const dpr = options.deviceScaleFactor;
            const r = await viewRect(page);
            // The largest 9:16 view that fits, centred.
            const fit = Math.min(W / 9, H / 16);
            assert.ok(Math.abs(r.width - fit * 9) <= 1 && Math.abs(r.height - fit * 16) <= 1, `view ${JSON.stringify(r)} is not the largest 9:16 fit of ${W}x${H}`);
            assert.ok(Math.abs(r.x + r.width / 2 - W / 2) <= 1 && Math.abs(r.y + r.height / 2 - H / 2) <= 1, `view ${JSON.stringify(r)} is not centred`);

            const png = await page.screenshot();
            writeFileSync(path.join(screenshotDir, `letterbox-${name}.png`), png);
            const pic = decodePng(png);
            const m = 2; // device px of edge blending left out of either side
            const [x0, y0, x1, y1] = [r.x * dpr, r.y * dpr, (r.x + r.width) * dpr, (r.y + r.height) * dpr];
            const outside = bars === 'top and bottom'
                ? [crop(pic, 0, 0, pic.width, y0 - m), crop(pic, 0, y1 + m, pic.width, pic.height)]
                : [crop(pic, 0, 0, x0 - m, pic.height), crop(pic, x1 + m, 0, pic.width, pic.height)];
            for (const bar of outside) {
                assert.ok(bar.width > 0 && bar.height > 0, 'no room for bars');
                assert.ok(maxChannel(bar) <= 8, `a ${bar.width}x${bar.height} bar is not black (brightest channel ${maxChannel(bar)})`);
            }
            const inside = crop(pic, x0 + m, y0 + m, x1 - m, y1 - m);
            assert.ok(lumaVariance(inside) > 50, `the view is blank (luma variance ${lumaVariance(inside).toFixed(1)})`);
            await context.close();
        });
    }

    it('gives the game two touches from two fingers put down at once', { timeout: 60000 }, async () => {
        const { context, page } = await titleOn(PHONE);
        const touch = await TouchScreen.attach(page);
        const client = (x, y) => page.evaluate(([a, b]) => window.game.toClient(a, b), [x, y]);
        const touches = () => page.evaluate(() => window.game.touches());
        // Away from the start button, one finger left and low, one right and high.
        const a = await client(200, 300), b = await client(880, 1700);
        await touch.start([{ id: 1, ...a }, { id: 2, ...b }]);
        await touch.delivered();
        await step(page, 1);
        const both = await touches();
        assert.equal(both.length, 2, `touches: ${JSON.stringify(both)}`);
        assert.notEqual(both[0].id, both[1].id);
        const [left, right] = [...both].sort((p, q) => p.x - q.x);
        assert.ok(right.x - left.x > 100, `the fingers are far apart, the touches not: ${JSON.stringify(both)}`);

        // One finger moves, the other stays where it was.
        const a2 = await client(400, 300);
        await touch.move(1, a2.x, a2.y);
        await touch.delivered();
        await step(page, 1);
        const moved = await touches();
        assert.equal(moved.length, 2, `touches: ${JSON.stringify(moved)}`);
        const mLeft = moved.find((t) => t.id === left.id), mRight = moved.find((t) => t.id === right.id);
        assert.ok(mLeft && mRight, `the touches kept their ids: ${JSON.stringify(moved)}`);
        assert.ok(mLeft.x - left.x > 50, `the moved finger's touch did not follow: ${JSON.stringify([left, mLeft])}`);
        assert.deepEqual([mRight.x, mRight.y], [right.x, right.y]);

        // Lifting one leaves the other.
        await touch.end(1);
        await touch.delivered();
        await step(page, 2);
        const one = await touches();
        assert.deepEqual(one.map((t) => t.id), [right.id], `after lifting one finger: ${JSON.stringify(one)}`);
        await touch.end(2);
        await touch.delivered();
        await step(page, 2);
        assert.deepEqual(await touches(), []);
        await context.close();
    });

    it('brings a lost WebGL context back with its textures', { timeout: 90000 }, async (t) => {
        // A second page that never loses its context gives the picture each frame should show.
        const { context, page } = await titleOn(PHONE);
        const reference = await openGame(context, live.server.url, 'replay');
        await step(reference, TITLE_FRAME - (await reference.evaluate(() => window.game.frame())));
        const shot = async (p) => decodePng(await p.screenshot({ clip: await viewRect(p) }));
        const before = await shot(page);
        assert.ok(meanDifference(before, await shot(reference)) < 1, 'two pages of the same frame differ before any loss');

        const lost = await page.evaluate(() => new Promise((resolve, reject) => {
            const canvas = [...document.querySelectorAll('canvas')].sort((p, q) => q.clientWidth * q.clientHeight - p.clientWidth * p.clientHeight)[0];
            const gl = canvas && (canvas.getContext('webgl2') || canvas.getContext('webgl'));
            const ext = gl && gl.getExtension('WEBGL_lose_context');
            if (!ext) return reject(new Error('no WEBGL_lose_context on the game canvas'));
            window.__loseContext = ext;
            window.__gl = gl;
            canvas.addEventListener('webglcontextlost', () => resolve(gl.isContextLost()), { once: true });
            ext.loseContext();
        }));
        assert.equal(lost, true);
        // The game goes on while the context is away, as it would on a phone.
        await step(page, 1);
        await step(reference, 1);
        await page.evaluate(() => new Promise((resolve) => {
            window.__gl.canvas.addEventListener('webglcontextrestored', () => resolve(), { once: true });
            window.__loseContext.restoreContext();
        }));
        // The page may need a moment to rebuild its textures: frame by frame on both pages
        // until the pictures agree again.
        let last = Infinity, png = null, after = null, frames = 0;
        await waitFor('the picture after the restore to match the reference', async () => {
            await step(page, 1);
            await step(reference, 1);
            frames++;
            png = await page.screenshot({ clip: await viewRect(page) });
            after = decodePng(png);
            last = meanDifference(after, await shot(reference));
            return last < 2;
        }, { timeout: 8000, interval: 100 }).catch((e) => {
            if (png) writeFileSync(path.join(screenshotDir, 'context-restored.png'), png);
            throw new Error(`${e.message}: mean difference ${last.toFixed(2)} (see context-restored.png)`);
        });
        t.diagnostic(`like the unbroken page ${frames} frame(s) after the restore (mean difference ${last.toFixed(2)}; ${meanDifference(before, after).toFixed(2)} from the title before the loss)`);
        assert.ok(lumaVariance(after) > 50, 'blank after the restore');
        assert.ok(meanDifference(before, after) < 5, 'the restored title is not the title');
        await context.close();
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

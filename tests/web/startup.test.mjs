// The page's start: the title's picture shows before the program has run, where the game
// then draws its first frame and as that frame looks; every file the first frame needs
// starts downloading with the page (no file waits for another to arrive first), and nothing
// else is downloaded before it.
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';

import { FIRST_FRAME_SHEETS, PRELOADS } from '../../tools/web/site.mjs';
import {
    LANDSCAPE, PHONE, PageErrors, crop, decodePng, encodePng, halve, newPhoneContext, openGame, pictureDifference, screenshotDir, siteAndBrowser, sideBySide, step,
    viewRect, waitFor,
} from './support.mjs';

// Both pictures halved twice: the page's picture of the title is a small one, shown larger,
// so its edges are softer than the live canvas's.
const quarter = (pic) => halve(halve(pic));

// The title's picture against the first frame, the game's view at a quarter of its size:
// measured at a mean of 3.0 (portrait) and 3.5 (landscape), 0.7 % and 1.8 % of pixels off by
// more than 32, which is the picture's own WebP compression (32.7 dB against the window's
// PNG). The picture placed at the top of the screen, or filling it, goes far past these.
const LIMITS = { threshold: 32, mean: 5, offShare: 0.03 };

describe('the page\'s start', () => {
    const live = siteAndBrowser();
    const errors = new PageErrors();

    for (const [name, device] of [['portrait', PHONE], ['landscape', LANDSCAPE]]) {
        it(`shows the title's picture at once, as the first frame shows the title (${name})`, { timeout: 60000 }, async () => {
            const context = await newPhoneContext(live.browser, errors, { ...device, serviceWorkers: 'block' });
            // The program held back: what shows is the page alone.
            await context.route('**/escape-room.wasm', () => {});
            const page = await context.newPage();
            await page.goto(new URL('./?replay', live.server.url).href);
            await page.waitForFunction(() => document.getElementById('title')?.complete, null, { timeout: 10000 });
            // The page's "Loading…" left out: the picture is what is compared.
            await page.addStyleTag({ content: '#status, #turn { visibility: hidden; }' });
            const before = decodePng(await page.screenshot());
            assert.equal(await page.evaluate(() => window.game.firstFrameMs), null, 'the game drew before its program arrived');
            await context.close();

            const context2 = await newPhoneContext(live.browser, errors, { ...device, serviceWorkers: 'block' });
            const game = await openGame(context2, live.server.url, 'replay');
            await step(game, 1);
            await game.addStyleTag({ content: '#turn { visibility: hidden; }' });
            const first = decodePng(await game.screenshot());
            // The game's view (the title's picture is placed as the game places it; outside it
            // the page's own text may show).
            const r = await viewRect(game);
            const k = device.deviceScaleFactor;
            const view = (pic) => quarter(crop(pic, r.x * k, r.y * k, (r.x + r.width) * k, (r.y + r.height) * k));
            assert.equal(await game.evaluate(() => document.getElementById('title')), null, 'the title\'s picture is still there');
            await context2.close();

            const d = pictureDifference(view(before), view(first), LIMITS.threshold);
            const dir = path.join(screenshotDir, 'startup');
            mkdirSync(dir, { recursive: true });
            writeFileSync(path.join(dir, `${name}.png`), encodePng(sideBySide(view(before), view(first))));
            assert.ok(d.mean <= LIMITS.mean && d.offShare <= LIMITS.offShare,
                `the title's picture against the first frame: mean ${d.mean.toFixed(2)}, ${(100 * d.offShare).toFixed(2)} % off (see ${dir})`);
        });
    }

    it('starts every download the first frame needs with the page, and no other', { timeout: 60000 }, async () => {
        const context = await newPhoneContext(live.browser, errors, { ...PHONE, serviceWorkers: 'block' });
        const page = await openGame(context, live.server.url);
        await waitFor('the rest of the art', () => page.evaluate(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/art/Walls.json'))), { timeout: 20000 });
        const { first, sheets, entries } = await page.evaluate(() => ({
            first: window.game.firstFrameMs,
            sheets: window.game.firstFrameSheets,
            entries: performance.getEntriesByType('resource').map((e) => ({
                path: new URL(e.name).pathname.slice(1), initiator: e.initiatorType, start: e.startTime, end: e.responseEnd,
            })),
        }));
        await context.close();
        const before = entries.filter((e) => e.start < first);
        const wanted = [...PRELOADS.map(([href]) => href), 'boot.js'];
        // The page's own icon may come whenever the browser fetches it.
        const fetched = before.map((e) => e.path).filter((p) => !p.startsWith('icons/'));
        assert.deepEqual([...fetched].sort(), [...wanted].sort(), 'what was downloaded before the first frame');
        // Each preloaded once (the program's fetches took the preloaded answers), and each
        // asked for by the page itself, none from a script that had to arrive first.
        for (const e of before.filter((x) => x.path !== 'boot.js' && !x.path.startsWith('icons/'))) {
            assert.equal(e.initiator, 'link', `${e.path} was fetched by ${e.initiator}, not with the page`);
        }
        // The sheets preloaded are the ones whose pages the first frame draws.
        assert.deepEqual([...sheets].sort(), [...FIRST_FRAME_SHEETS].sort(), 'the sheets the first frame draws');
        // The rest of the art comes after the first frame.
        assert.ok(entries.some((e) => e.path === 'art/Walls.json' && e.start >= first), 'the walls\' art was not fetched after the first frame');
        assert.ok(!entries.some((e) => e.path.startsWith('clips/') && e.start < first), 'a clip was fetched before the first frame');
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

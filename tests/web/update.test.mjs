// A new build of the site reaching a player who keeps the game: the site is assembled twice
// (tools/web/site.mjs, the second time with a changed page) and served one after the other
// from the same address. The new build takes over on the title when the game starts again,
// never in the middle of a game: a tab mid-game keeps playing its own build and offers a
// restart, and the restart brings the new one.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { assemble } from '../../tools/web/site.mjs';
import {
    PHONE, PageErrors, TouchScreen, launchBrowser, nativeBinary, newPhoneContext, openGame, repoRoot, startSite, waitFor,
} from './support.mjs';

const MARK = '<!-- the second build -->';

// The two builds, from the native build beside the replay runner and the web toolchain's
// build; the second's page differs by a comment.
async function assembleTwice(dir) {
    const inputs = { native: path.dirname(nativeBinary), wasm: path.join(repoRoot, 'build/web/wasm'), cache: path.join(repoRoot, 'build/web/cache') };
    for (const p of [path.join(inputs.native, 'art/atlas.json'), path.join(inputs.wasm, 'escape-room.wasm')]) {
        if (!existsSync(p)) throw new Error(`${p} is missing: run make web`);
    }
    const pageB = path.join(dir, 'page-b');
    cpSync(path.join(repoRoot, 'platform/web'), pageB, { recursive: true });
    const index = path.join(pageB, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('</head>', `${MARK}\n</head>`));
    const a = await assemble({ ...inputs, out: path.join(dir, 'a'), page: path.join(repoRoot, 'platform/web') });
    const b = await assemble({ ...inputs, out: path.join(dir, 'b'), page: pageB });
    const of = (r, name) => ({ dir: path.join(dir, name), version: r.version, files: r.files.map((f) => f.path) });
    return { a: of(a, 'a'), b: of(b, 'b') };
}

// What a page runs: the build its document comes from, and the caches of the origin.
const build = (page) => page.evaluate(async () => ({
    second: document.head.innerHTML.includes('the second build'),
    caches: (await caches.keys()).filter((n) => n.startsWith('escape-room-')).sort(),
}));

async function tap(page, touch, target, timeout = 5000) {
    const p = await waitFor(`a tap point for ${target}`, () => page.evaluate((t) => window.game.tapPoint(t), target), { timeout });
    await touch.tap(p.x, p.y);
}

describe('a new build of the site', () => {
    const errors = new PageErrors();
    let dir, builds, served, server, browser;

    // The served folder is a link, turned to the other build at once.
    const serve = (b) => {
        const next = `${served}.next`;
        rmSync(next, { force: true });
        symlinkSync(b.dir, next);
        renameSync(next, served);
    };

    before(async () => {
        dir = mkdtempSync(path.join(os.tmpdir(), 'escape-room-update-'));
        builds = await assembleTwice(dir);
        served = path.join(dir, 'served');
        serve(builds.a);
        server = await startSite(served);
        browser = await launchBrowser();
    }, { timeout: 120000 });

    after(async () => {
        await browser?.close();
        await server?.close();
        if (dir) rmSync(dir, { recursive: true, force: true });
    });

    // The version follows the files: the changed page makes another build.
    it('has a version of its own', () => {
        assert.notEqual(builds.a.version, builds.b.version);
    });

    // A phone that played the first build once, kept for offline play.
    async function playedOnce() {
        serve(builds.a);
        const context = await newPhoneContext(browser, errors, PHONE);
        const page = await openGame(context, server.url);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
        const cache = `escape-room-${builds.a.version}`;
        // The start page and every file but the other format's clips.
        const format = await page.evaluate(() => window.game.clipType);
        const whole = 1 + builds.a.files.filter((f) => !f.startsWith('clips/') || f.endsWith(`.${format}`)).length;
        await waitFor(`the first build in ${cache}`, async () => {
            const have = await page.evaluate(async (name) => (await caches.has(name)) && (await (await caches.open(name)).keys()).length, cache);
            return have === whole;
        }, { timeout: 30000, interval: 250 });
        assert.deepEqual(await build(page), { second: false, caches: [cache] });
        // Some time passes: Chromium runs the first update check after a first install only a
        // minute later (whoever asks for it), which a player coming back is long past.
        await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        return { context, page };
    }

    it('takes over on the title when the game starts again', { timeout: 180000 }, async (t) => {
        const { context, page } = await playedOnce();
        serve(builds.b);
        const reloaded = Date.now();
        await page.reload();
        await waitFor('the second build on the page', async () => {
            const b = await build(page).catch(() => null);
            return b && b.second && b.caches.length === 1 && b;
        }, { timeout: 30000, interval: 250 }).catch(async (e) => {
            throw new Error(`${e.message}: ${JSON.stringify(await build(page).catch((x) => x.message))}, worker ${await page.evaluate(() =>
                navigator.serviceWorker.getRegistration().then((r) => JSON.stringify([r.active && r.active.scriptURL, !!r.waiting, !!r.installing])))}`);
        });
        t.diagnostic(`the second build shows ${Date.now() - reloaded} ms after the reload`);
        await page.waitForFunction(() => window.game && window.game.firstFrameMs !== null, null, { timeout: 30000 });
        assert.deepEqual(await build(page), { second: true, caches: [`escape-room-${builds.b.version}`] });
        assert.equal(await page.evaluate(() => fetch('version.txt').then((r) => r.text())), `${builds.b.version}\n`);
        await context.close();
    });

    it('never takes over mid-game: the tab offers a restart, another tab on the title takes it', { timeout: 180000 }, async () => {
        const { context, page } = await playedOnce();
        const touch = await TouchScreen.attach(page);
        await tap(page, touch, 'StartCanvas/StartButton');
        await tap(page, touch, 'VideoCanvas/Skip', 8000);
        await page.evaluate(() => { window.stillThisPage = true; });
        serve(builds.b);
        // The browser looks for a new build now and then; here now.
        await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        await page.waitForFunction(() => getComputedStyle(document.getElementById('update')).display !== 'none', null, { timeout: 30000 });
        const frame = await page.evaluate(() => window.game.frame());

        // A second tab, on the title: it takes the new build; the first keeps its own.
        const second = await context.newPage();
        await second.goto(server.url);
        await waitFor('the second build in the second tab', async () => (await build(second).catch(() => ({}))).second, { timeout: 30000, interval: 250 });
        await second.waitForFunction(() => window.game && window.game.firstFrameMs !== null, null, { timeout: 30000 });
        const first = await page.evaluate(() => ({ same: window.stillThisPage === true, frame: window.game.frame(), second: document.head.innerHTML.includes('the second build') }));
        assert.deepEqual({ same: first.same, second: first.second }, { same: true, second: false }, 'the tab mid-game was reloaded');
        assert.ok(first.frame > frame, 'the tab mid-game stopped');
        assert.ok(await page.evaluate(() => getComputedStyle(document.getElementById('update')).display !== 'none'), 'no restart offered');

        // The player restarts: the new build.
        await page.click('#restart');
        await waitFor('the second build after the restart', async () => (await build(page).catch(() => ({}))).second, { timeout: 30000, interval: 250 });
        assert.equal(await page.evaluate(() => window.stillThisPage), undefined);
        await context.close();
    });

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

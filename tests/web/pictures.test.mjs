// The same picture in the window and on the phone: the picture tests' play
// (tests/pictures/play.txt) in the desktop window under Xvfb and in the browser posing as a
// phone, both with a 540x960 view, and at each of the moments in tests/pictures/moments.json
// the browser's picture compared with the window's picture of the same frame (within a
// clip, the nearest of the window's frames one either side too: the page's element may show
// its neighbour). Every picture stays in build/screenshots/pictures/: window/, browser/, and
// compared/ (window | browser | their difference x4).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
    PARITY, PageErrors, TouchScreen, decodePng, encodePng, launchBrowser, nativeBinary, newPhoneContext, openGame, parseInput,
    pictureDifference, playSchedule, repoRoot, requireSite, sideBySide, startSite, touchSchedule, viewRect, waitFor,
} from './support.mjs';

const picturesDir = path.join(repoRoot, 'tests/pictures');
const outDir = path.resolve(repoRoot, process.env.PICTURE_DIR || 'build/screenshots/pictures');

// A phone whose 360x640 CSS view at 1.5 device pixels per CSS pixel is the window's 540x960.
const PHONE_540 = { viewport: { width: 360, height: 640 }, deviceScaleFactor: 1.5, isMobile: true, hasTouch: true };

function loadMoments() {
    return JSON.parse(readFileSync(path.join(picturesDir, 'moments.json'), 'utf8'));
}

// Plays `input` in the desktop window under Xvfb with a screenshot after each frame of
// `frames` into dir/FRAME.png; the pictures by frame.
function windowPictures(input, frames, [width, height], dir) {
    mkdirSync(dir, { recursive: true });
    const last = Math.max(...frames);
    // A display number of its own to start the search from, so that window tests running
    // side by side do not race for the same one.
    const display = String(100 + ((process.pid * 7) % 800) + 900);
    // An authority file of its own: xvfb-run then makes no temporary folder, whose removal
    // can fail when runs overlap and would turn the window's status into its own.
    const args = ['-a', '-n', display, '-f', path.join(dir, `xauth-${process.pid}`), '-s', '-screen 0 720x1280x24', nativeBinary, '--size', `${width}x${height}`, '--input', input,
        '--frames', String(last + 2)];
    for (const f of frames) args.push('--screenshot', `${f}:${path.join(dir, `${f}.png`)}`);
    // After the win, Start opens the store page through the desktop's opener (xdg-open):
    // here one that opens nothing, so that no browser starts.
    const noBrowser = path.join(dir, 'no-browser');
    mkdirSync(noBrowser, { recursive: true });
    writeFileSync(path.join(noBrowser, 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    const env = { ...process.env, PATH: `${noBrowser}:${process.env.PATH}` };
    const r = spawnSync('xvfb-run', args, { encoding: 'utf8', timeout: 300000, env });
    if (r.status !== 0) throw new Error(`the window failed (${r.status ?? r.signal}): ${r.stderr}`);
    return new Map(frames.map((f) => [f, decodePng(readFileSync(path.join(dir, `${f}.png`)))]));
}

// A browser that cannot play VP8 takes the MP4 (H.264) clips.
const NO_VP8 = `
    const canPlay = HTMLMediaElement.prototype.canPlayType;
    HTMLMediaElement.prototype.canPlayType = function (type) { return /webm|vp8/i.test(type) ? '' : canPlay.call(this, type); };
`;

describe('the pictures of the window and of the phone, moment by moment', () => {
    const errors = new PageErrors();
    const moments = loadMoments();
    const input = path.join(picturesDir, moments.input);
    let server, browser;
    const windowShots = new Map();
    const browserShots = { webm: new Map(), mp4: new Map() };

    // Plays the input in a stepped page with the clips in `format`, a picture at every moment.
    async function playInBrowser(format) {
        const context = await newPhoneContext(browser, errors, PHONE_540);
        if (format === 'mp4') await context.addInitScript(NO_VP8);
        const page = await openGame(context, server.url, 'replay');
        await waitFor('game.clipsReady()', () => page.evaluate(() => window.game.clipsReady()), { timeout: 30000 });
        const touch = await TouchScreen.attach(page);
        const schedule = touchSchedule(parseInput(readFileSync(input, 'utf8'), moments.input));
        const byFrame = new Map(moments.moments.map((m) => [m.frame, m]));
        const dir = path.join(outDir, format === 'webm' ? 'browser' : 'browser-mp4');
        mkdirSync(dir, { recursive: true });
        await playSchedule(page, touch, schedule, Math.max(...byFrame.keys()), {
            stops: [...byFrame.keys()],
            atFrame: async (frame) => {
                const png = await page.screenshot({ clip: await viewRect(page) });
                writeFileSync(path.join(dir, `${byFrame.get(frame).name}.png`), png);
                browserShots[format].set(frame, decodePng(png));
            },
        });
        browserShots[format].clipType = await page.evaluate(() => window.game.clipType);
        await context.close();
    }

    before(async () => {
        requireSite();
        // The window: every moment, and a clip moment's neighbours.
        const frames = new Set();
        for (const m of moments.moments) for (const d of m.clip ? [-1, 0, 1] : [0]) frames.add(m.frame + d);
        const shots = windowPictures(input, [...frames].sort((a, b) => a - b), moments.size, path.join(outDir, 'window', 'frames'));
        for (const [f, pic] of shots) windowShots.set(f, pic);
        server = await startSite();
        browser = await launchBrowser();
        await playInBrowser('webm');
        await playInBrowser('mp4');
    }, { timeout: 600000 });

    after(async () => {
        await browser?.close();
        await server?.close();
    });

    for (const format of ['webm', 'mp4']) {
        it(`shows at every moment the window's picture, clips in ${format} (a clip's within a frame), within mean ${PARITY.mean} and ${PARITY.offShare * 100} % of pixels off by > ${PARITY.threshold}`, () => {
            assert.equal(browserShots[format].clipType, format, 'the page took the other clip format');
            const problems = [];
            const compared = path.join(outDir, format === 'webm' ? 'compared' : 'compared-mp4');
            mkdirSync(compared, { recursive: true });
            for (const m of moments.moments) {
                const shot = browserShots[format].get(m.frame);
                assert.ok(shot, `no browser picture of ${m.name}`);
                assert.deepEqual([shot.width, shot.height], moments.size, `${m.name}: the browser's view is ${shot.width}x${shot.height}`);
                let best = null;
                for (const d of m.clip ? [0, -1, 1] : [0]) {
                    const pic = windowShots.get(m.frame + d);
                    const diff = pictureDifference(shot, pic, PARITY.threshold);
                    if (!best || diff.mean < best.diff.mean) best = { d, pic, diff };
                }
                writeFileSync(path.join(outDir, 'window', `${m.name}.png`), encodePng(windowShots.get(m.frame)));
                writeFileSync(path.join(compared, `${m.name}.png`), encodePng(sideBySide(best.pic, shot)));
                const { mean, offShare } = best.diff;
                const line = `${format} ${m.name} (frame ${m.frame}${best.d ? `, the window's ${m.frame + best.d}` : ''}): mean ${mean.toFixed(2)}, ${(offShare * 100).toFixed(2)} % off`;
                console.log(line);
                if (mean > PARITY.mean || offShare > PARITY.offShare) problems.push(line);
            }
            assert.deepEqual(problems, [], `unlike the window's picture (see ${path.relative(repoRoot, compared)})`);
        });
    }

    it('logs no error on the page', () => {
        assert.deepEqual(errors.list, []);
    });
});

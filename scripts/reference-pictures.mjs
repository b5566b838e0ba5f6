#!/usr/bin/env node
// The window's reference pictures (tests/pictures/README.md):
//   node scripts/reference-pictures.mjs [BUILD_DIR]      (default build/dev; make reference-pictures)
// 1. The replay runner plays tests/pictures/play.txt; each moment's frame is found in its trace
//    (the first line with a text, after an earlier one where that matters, plus an offset) and
//    tests/pictures/moments.json is written again.
// 2. The same input in the real window under Xvfb at the moments' size, a screenshot after every
//    moment's frame; each is halved (the mean of every 2x2 block) and written as
//    tests/pictures/NAME.png, an 8-bit RGB PNG.
// Run it on purpose only, and look at every picture before committing them.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { decodePng, encodePng, halve } from '../tests/web/png.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const picturesDir = path.join(repoRoot, 'tests/pictures');
const buildDir = path.resolve(repoRoot, process.argv[2] || 'build/dev');
const binary = path.join(buildDir, 'escape-room');
const input = 'play.txt';
const size = [540, 960];
const referenceSize = [size[0] / 2, size[1] / 2];

// Each moment: the trace text whose first line gives the frame (after `after`: a frame, or the
// first line of another text), the frames added to it, and whether it falls inside a story clip.
const MOMENTS = [
    { name: '01-title', frame: 30 },
    { name: '02-title-fading', text: 'press /StartCanvas/StartButton', offset: 60 },
    { name: '03-intro-early', text: 'video play Intro', offset: 60, clip: true },
    { name: '04-intro-middle', text: 'video play Intro', offset: 240, clip: true },
    { name: '05-intro-late', text: 'video play Intro', offset: 420, clip: true },
    { name: '06-first-wall', text: 'active /VideoCanvas 0', offset: 12 },
    // The first turn after the intro, fading to black three quarters of the way.
    { name: '07-mid-turn', text: 'press /HUD/Left', after: 600, offset: 9 },
    { name: '08-close-up', text: 'comment "*A keyholder."', offset: 3 },
    { name: '09-torch-looked-at', text: 'comment "*A torch."', offset: 3 },
    { name: '10-inner-room', text: 'comment "*......................"', offset: 5 },
    { name: '11-ending-early', text: 'video play Ending', offset: 60, clip: true },
    { name: '12-ending-middle', text: 'video play Ending', offset: 300, clip: true },
    { name: '13-ending-late', text: 'video play Ending', offset: 540, clip: true },
    { name: '14-title-after-win', text: 'active /StartCanvas 1', after: 'video play Ending', offset: 90 },
    { name: '15-menu-open', text: 'press /HUD/MenuButton', offset: 14 },
    { name: '16-hint', text: 'press /MenuCanvas/Panel/Hint', offset: 10 },
];

function fail(message) {
    console.error(`reference-pictures: ${message}`);
    process.exit(1);
}

function run(cmd, args, env = process.env) {
    const r = spawnSync(cmd, args, { encoding: 'utf8', env, maxBuffer: 64 << 20, timeout: 600000 });
    if (r.error) fail(`${cmd}: ${r.error.message}`);
    if (r.status !== 0) fail(`${cmd} ${args.join(' ')} exited with ${r.status ?? r.signal}:\n${r.stderr}`);
    return r.stdout;
}

// The first frame after `after` of a trace line containing `text`; fails when there is none.
function firstFrame(trace, text, after = 0) {
    for (const line of trace) {
        const f = Number.parseInt(line, 10);
        if (f > after && line.includes(text)) return f;
    }
    return fail(`no trace line after frame ${after} contains ${JSON.stringify(text)}`);
}

function resolveMoments(trace) {
    return MOMENTS.map((m) => {
        let frame = m.frame;
        if (frame === undefined) {
            const after = typeof m.after === 'string' ? firstFrame(trace, m.after) : m.after ?? 0;
            frame = firstFrame(trace, m.text, after) + m.offset;
        }
        return { name: m.name, frame, clip: Boolean(m.clip) };
    });
}

// moments.json as it is kept: one moment a line.
function momentsJson(moments) {
    const lines = moments.map((m) => `    ${JSON.stringify(m).replaceAll('":', '": ').replaceAll(',"', ', "')}`);
    return `{\n  "input": ${JSON.stringify(input)},\n  "size": [${size.join(', ')}],\n` +
        `  "referenceSize": [${referenceSize.join(', ')}],\n  "moments": [\n${lines.join(',\n')}\n  ]\n}\n`;
}

const inputFile = path.join(picturesDir, input);
const trace = run(binary, ['--headless', '--input', inputFile, '--trace', '-']).split('\n').filter(Boolean);
const moments = resolveMoments(trace);
writeFileSync(path.join(picturesDir, 'moments.json'), momentsJson(moments));
for (const m of moments) console.log(`${m.name}: frame ${m.frame}${m.clip ? ' (in a clip)' : ''}`);

const shots = mkdtempSync(path.join(os.tmpdir(), 'reference-pictures-'));
try {
    const last = Math.max(...moments.map((m) => m.frame));
    const args = ['-a', '-s', '-screen 0 720x1280x24', binary, '--size', size.join('x'), '--input', inputFile,
        '--frames', String(last + 2)];
    for (const m of moments) args.push('--screenshot', `${m.frame}:${path.join(shots, `${m.name}.png`)}`);
    // The play presses Start after the win, which opens the store page through the desktop's
    // opener (xdg-open): here one that opens nothing, so that no browser starts.
    writeFileSync(path.join(shots, 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    run('xvfb-run', args, { ...process.env, PATH: `${shots}:${process.env.PATH}` });
    let total = 0;
    console.log('');
    for (const m of moments) {
        const shot = decodePng(readFileSync(path.join(shots, `${m.name}.png`)));
        if (shot.width !== size[0] || shot.height !== size[1])
            fail(`${m.name}: the window's picture is ${shot.width}x${shot.height}, not ${size.join('x')}`);
        const file = path.join(picturesDir, `${m.name}.png`);
        writeFileSync(file, encodePng(halve(shot, { channels: 3 })));
        const bytes = statSync(file).size;
        total += bytes;
        console.log(`${path.relative(repoRoot, file)}  ${(bytes / 1024).toFixed(1)} kB`);
    }
    console.log(`${moments.length} pictures, ${(total / 1024).toFixed(1)} kB in all`);
} finally {
    rmSync(shots, { recursive: true, force: true });
}
console.log('\nLook at every one of them (the clips must show their pictures, not black) before committing them.');

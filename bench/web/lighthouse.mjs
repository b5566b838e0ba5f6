#!/usr/bin/env node
// Lighthouse's mobile audit (its default profile: a mid-range phone, simulated 4G and a 4x
// slower CPU) of the web game and of the bare WebGL page (bench/web/bare.c, built by
// bench.mjs into build/web/bare), run in turn, with Debian's Chromium. Prints the four
// category scores and the Total Blocking Time, min/median/max over the runs, and writes
// build/web/lighthouse.json.
//
//   node bench/web/lighthouse.mjs [--runs N] [--gpu-compositing]
//                                  (default 3 runs; CHROME_PATH overrides /usr/bin/chromium)
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { repoRoot, requireSite, startSite } from '../../tests/web/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const lighthouse = path.join(here, 'node_modules/.bin/lighthouse');
const bareDir = path.join(repoRoot, 'build/web/bare');
const outFile = path.join(repoRoot, 'build/web/lighthouse.json');
const i = process.argv.indexOf('--runs');
const RUNS = i >= 0 ? Number(process.argv[i + 1]) : 3;

// Headless Chromium's own compositing (software: every drawn canvas read back on the main
// thread, about 17 ms a frame of the phone's canvas here, which no phone does). With
// --gpu-compositing the browser composites through ANGLE on SwiftShader, as a phone does with
// its GPU, but here that first stalls the page's main thread for seconds while the software
// GPU starts (a task Lighthouse cannot attribute), so the default stays the browser's own.
const GPU = process.argv.includes('--gpu-compositing');
const CHROME_FLAGS = [
    '--headless=new', '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic',
    ...(GPU ? ['--use-gl=angle', '--use-angle=swiftshader'] : []),
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
];
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];

// Asynchronously: the pages are served from this process.
async function audit(url) {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'lighthouse-'));
    const report = path.join(dir, 'report.json');
    try {
        await promisify(execFile)(lighthouse, [url, '--quiet', '--output=json', `--output-path=${report}`, `--chrome-flags=${CHROME_FLAGS.join(' ')}`],
            { env: { ...process.env, CHROME_PATH: process.env.CHROME_PATH || '/usr/bin/chromium' }, timeout: 300000, maxBuffer: 64 << 20 });
    } catch (e) {
        throw new Error(`lighthouse failed on ${url}: ${e.stderr || e.message}`);
    }
    const json = JSON.parse(readFileSync(report, 'utf8'));
    rmSync(dir, { recursive: true, force: true });
    const out = { tbtMs: json.audits['total-blocking-time'].numericValue };
    // Each long task Lighthouse counts (as it simulates the slower phone): where and how long.
    out.longTasks = (json.audits['long-tasks']?.details?.items || []).map((t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime)} ms (${String(t.url).split('/').pop() || t.url})`);
    for (const m of ['first-contentful-paint', 'largest-contentful-paint', 'speed-index', 'interactive']) out[m] = json.audits[m]?.numericValue;
    for (const c of CATEGORIES) out[c] = json.categories[c].score === null ? NaN : Math.round(json.categories[c].score * 100);
    out.failing = Object.entries(json.audits)
        .filter(([, a]) => a.score !== null && a.score < 1 && ['binary', 'numeric', 'metricSavings'].includes(a.scoreDisplayMode))
        .map(([k, a]) => `${k}${a.displayValue ? ` (${a.displayValue})` : ''}`);
    return out;
}

const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};

if (!existsSync(lighthouse)) throw new Error(`${lighthouse} is missing: npm ci in bench/web (make bench-web does it)`);
requireSite();
const site = await startSite();
const bare = existsSync(path.join(bareDir, 'index.html')) ? await startSite(bareDir) : null;
const runs = { game: [], bare: [] };
try {
    for (let n = 0; n < RUNS; n++) {
        runs.game.push(await audit(site.url));
        if (bare) runs.bare.push(await audit(bare.url));
        process.stdout.write(`lighthouse run ${n + 1} of ${RUNS}\n`);
    }
} finally {
    await site.close();
    await bare?.close();
}

const row = (name, pick, unit = '') => {
    const cell = (list) => {
        // A page with no contentful paint (the bare page: one canvas) gets no timings.
        const values = list.map(pick).filter(Number.isFinite);
        if (!values.length) return 'n/a'.padStart(24);
        const s = stats(values);
        return `${s.min}/${s.median}/${s.max}${unit}`.padStart(24);
    };
    console.log(`${name.padEnd(22)}${cell(runs.game)}${cell(runs.bare)}`);
};
console.log(`\nLighthouse ${RUNS} runs, mobile profile, ${GPU ? 'GPU' : 'software'} compositing ${'game min/median/max'.padStart(24)}${'bare page'.padStart(24)}`);
for (const c of CATEGORIES) row(c, (r) => r[c]);
row('total blocking time', (r) => Math.round(r.tbtMs), ' ms');
for (const m of ['first-contentful-paint', 'largest-contentful-paint', 'speed-index', 'interactive']) row(m, (r) => Math.round(r[m]), ' ms');
runs.game.forEach((r, k) => console.log(`game run ${k + 1}: long tasks ${r.longTasks.join(', ') || 'none'}`));
const failing = [...new Set(runs.game.flatMap((r) => r.failing))];
if (failing.length) console.log(`game audits below full marks: ${failing.join(', ')}`);
writeFileSync(outFile, JSON.stringify(runs, null, 2));
console.log(`written ${path.relative(repoRoot, outFile)}`);

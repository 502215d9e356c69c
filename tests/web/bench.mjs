// The web build's speed figures, measured in one run beside the native ones on this machine:
// the driving frame (main camera, 1280 x 720, medium quality: bench_render's case) in headless
// Chromium through index.html?bench, and natively through bench_render when it is given; the
// compressed download; the first frame of a played page on localhost.
// Usage: node tests/web/bench.mjs SITE_DIR [NATIVE_BENCH_RENDER]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, openPage, serve } from './browser.mjs';

const [siteArg, nativeBench] = process.argv.slice(2);
const siteDir = path.resolve(siteArg || 'build/web');

const rows = [];
const row = (what, value, note = '') => { rows.push([what, value, note]); };

let download = 0;
for (const f of ['haul.wasm', 'haul.js', 'haul.data', 'index.html']) {
  const bytes = fs.readFileSync(path.join(siteDir, f));
  const gz = zlib.gzipSync(bytes, { level: 9 }).length;
  download += gz;
  row(`download ${f}`, `${(gz / 1e6).toFixed(2)} MB`, `${(bytes.length / 1e6).toFixed(2)} MB uncompressed`);
}
row('download in all (gzip)', `${(download / 1e6).toFixed(2)} MB`, 'goal: at most 8 MB');

const site = await serve(siteDir);
const browser = await launch();
let web = null;
try {
  const play = await openPage(browser, { width: 1280, height: 720 });
  const t0 = Date.now();
  await play.goto(`${site.url}index.html`);
  await play.waitForLine((t) => /^page first frame/.test(t), 30000);
  const first = await play.evaluate('Haul.firstFrameMs');
  row('first frame of the page', `${(first / 1000).toFixed(2)} s`, `goal: within 3 s (${((Date.now() - t0) / 1000).toFixed(2)} s from navigating)`);
  await play.close();

  const page = await openPage(browser, { width: 1280, height: 720 });
  await page.goto(`${site.url}index.html?bench`);
  const line = await page.waitForLine((t) => /^bench driving_frame /.test(t), 180000);
  const m = /median_ms ([\d.]+) p99_ms ([\d.]+) game_ms ([\d.]+)/.exec(line);
  web = { median: +m[1], p99: +m[2], game: +m[3] };
  await page.close();
} finally {
  await browser.close();
  await site.close();
}

let native = null;
if (nativeBench && fs.existsSync(nativeBench)) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'haul-bench-')), 'render.json');
  execFileSync(nativeBench, ['--benchmark_filter=BM_DrivingFrame/camera:0/quality:2/',
    `--benchmark_out=${file}`, '--benchmark_out_format=json'], { stdio: 'ignore' });
  const b = JSON.parse(fs.readFileSync(file, 'utf8')).benchmarks.find((x) => x.name.startsWith('BM_DrivingFrame'));
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  if (b) native = { median: b.median_ms, p99: b.p99_ms, game: b.game_cpu_ms };
}
const ratio = (a, b) => (b ? ` (${(a / b).toFixed(2)}x native)` : '');
row('driving frame median, browser', `${web.median.toFixed(2)} ms`, native ? `native ${native.median.toFixed(2)} ms${ratio(web.median, native.median)}` : '');
row('driving frame p99, browser', `${web.p99.toFixed(2)} ms`, native ? `native ${native.p99.toFixed(2)} ms${ratio(web.p99, native.p99)}` : '');
row("game thread's time per frame, browser", `${web.game.toFixed(2)} ms`, native ? `native ${native.game.toFixed(2)} ms${ratio(web.game, native.game)}` : '');

const w = Math.max(...rows.map((r) => r[0].length));
for (const [a, b, c] of rows) console.log(`${a.padEnd(w)}  ${b.padStart(9)}  ${c}`);

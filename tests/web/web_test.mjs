// The browser tests: the site of `scripts/web.sh build` in headless Chromium.
//  - scenarios: the menus and ads scenarios played through index.html?run= print the lines of
//    `haul run` (their .expected files) and end with "end 0";
//  - phone: a 915 x 412 touch screen at a pixel ratio of 2.625 taps through consent, the daily
//    reward and the menus into level 1, holds the gas and the truck moves (picture kept);
//  - the coins of that session are there after a reload; a second tab of the site is refused;
//    hiding the tab is the app going to the background and coming back.
// Usage: node tests/web/web_test.mjs SITE_DIR [--only NAME] [--out DIR]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openPage, serve } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const siteDir = path.resolve(args[0] || path.join(here, '../../build/web'));
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const outDir = path.resolve(args.includes('--out') ? args[args.indexOf('--out') + 1]
  : path.join(siteDir, '../web-test'));
fs.mkdirSync(outDir, { recursive: true });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  return ok;
}

// The game's lines of a page: console lines that look like "T KIND TEXT".
const gameLines = (page, from = 0) =>
  page.consoleLines.slice(from).filter((l) => l.type === 'log' && /^\d+\.\d{3} /.test(l.text)).map((l) => l.text);

async function scenarios(browser, site) {
  const dir = path.join(siteDir, 'scenarios');
  const names = fs.readdirSync(dir).filter((f) => /^(menus|ads)_.*\.haul$/.test(f)).sort();
  check(names.length > 0, `scenario scripts in the site (${names.length})`);
  const page = await openPage(browser);
  for (const name of names) {
    const expectedFile = path.join(dir, name.replace(/\.haul$/, '.expected'));
    if (!fs.existsSync(expectedFile)) continue;
    const from = page.consoleLines.length;
    await page.goto(`${site.url}index.html?run=scenarios/${name}`);
    let end = '';
    try {
      end = await page.waitForLine((t) => /^end \d+$/.test(t), 60000, from);
    } catch (e) {
      check(false, `${name}: ${e.message}`);
      continue;
    }
    const actual = gameLines(page, from);
    const expected = fs.readFileSync(expectedFile, 'utf8').split('\n').filter((l) => l !== '');
    let firstDiff = -1;
    for (let i = 0; i < Math.max(actual.length, expected.length); ++i)
      if (actual[i] !== expected[i]) { firstDiff = i; break; }
    const same = firstDiff < 0 && end === 'end 0';
    if (!same && firstDiff >= 0) {
      console.log(`  line ${firstDiff + 1}: expected ${JSON.stringify(expected[firstDiff])}`);
      console.log(`  line ${firstDiff + 1}: browser  ${JSON.stringify(actual[firstDiff])}`);
      fs.writeFileSync(path.join(outDir, name.replace(/\.haul$/, '.actual')), actual.join('\n') + '\n');
    }
    check(same, `${name}: ${actual.length} lines as haul run prints them, ${end}`);
  }
  await page.close();
}

// The phone: 915 x 412 CSS pixels, 2.625 device pixels each, touch only. Positions are given as
// on the game's 16:9 canvas (1280 x 720) with the edge each one keeps to: the phone's canvas is
// 720 high and as wide as its shape makes it, so what keeps to the middle moves by half the
// extra width and what keeps to the right edge by all of it.
const phone = { width: 915, height: 412, scale: 2.625, mobile: true, touch: true };
const k = phone.height / 720;
const extra = phone.width / k - 1280;
const at = (cx, cy, edge) => ({ x: (cx + (edge === 'right' ? extra : extra / 2)) * k, y: cy * k });
const buttons = {
  consent: [789, 487], claim: [640, 569], great: [640, 429], closeReward: [640, 569],
  play: [640, 378], career: [239, 340], adClose: [1231, 47, 'right'], showroomContinue: [640, 509],
  level1: [140, 209], levelPlay: [1119, 660, 'right'], drive: [640, 469], gas: [1189, 609, 'right'],
};
async function tap(page, name) {
  const p = at(...buttons[name]);
  await page.tap(p.x, p.y);
}

async function phoneSession(browser, site) {
  const page = await openPage(browser, phone);
  // Waits for `ms` of the game's own time: a slow machine runs fewer, longer frames, and a panel
  // that slides in takes its time in the game's clock.
  const sleep = async (ms) => {
    const start = await page.evaluate('Haul.clock()');
    const until = Date.now() + ms + 30000;
    while (Date.now() < until) {
      await new Promise((r) => setTimeout(r, 50));
      if (await page.evaluate('Haul.clock()') >= start + ms / 1000) return;
    }
  };
  const line = (re, ms = 30000, from = 0) => page.waitForLine((t) => re.test(t), ms, from);
  await page.goto(`${site.url}index.html`);
  await line(/^page first frame/);
  const dpr = await page.evaluate('[devicePixelRatio, Module.canvas.width, Module.canvas.height]');
  check(dpr[0] === 2.625 && Math.abs(dpr[1] - 915 * 2.625) <= 1 && Math.abs(dpr[2] - 412 * 2.625) <= 1,
    `the canvas has the screen's device pixels (${dpr[1]} x ${dpr[2]} at ${dpr[0]})`);

  await line(/sdk consent show form$/);
  await sleep(300);
  await tap(page, 'consent');
  check(!!(await line(/sdk consent (consent|status obtained|form dismissed)|Consent/i, 10000).catch(() => null)),
    'a tap on Consent answers the consent form');
  await line(/ scene MainMenu$/, 30000);
  await sleep(1500);
  await tap(page, 'claim');
  check(!!(await line(/Reward \[100 Coins\] Claimed!/, 10000).catch(() => null)), 'a tap claims the daily reward');
  await sleep(800);
  await tap(page, 'great');
  await sleep(800);
  await tap(page, 'closeReward');
  await sleep(800);
  let from = page.consoleLines.length;
  await tap(page, 'play');
  await sleep(2200);
  await tap(page, 'career');
  await line(/sdk primary show interstitial$/, 15000, from);
  await sleep(600);
  await tap(page, 'adClose');
  await sleep(1200);
  from = page.consoleLines.length;
  await tap(page, 'showroomContinue');
  await line(/ scene LevelSelection$/, 20000, from);
  await sleep(800);
  await tap(page, 'level1');
  await sleep(600);
  from = page.consoleLines.length;
  await tap(page, 'levelPlay');
  check(!!(await line(/ scene Gameplay$/, 25000, from).catch(() => null)), 'the level selection plays level 1');
  await line(/sdk primary show interstitial$/, 15000, from);
  await sleep(600);
  await tap(page, 'adClose');
  await sleep(1000);
  await tap(page, 'drive');
  await sleep(700);
  const gas = at(...buttons.gas);
  await page.touch('touchStart', [{ ...gas, id: 1 }]);
  await sleep(3000);
  await page.screenshot(path.join(outDir, 'phone_driving.png'));
  from = page.consoleLines.length;
  await page.evaluate("Haul.command('dump labels')");
  const speed = await line(/dump label HUD\/Dashboard\/Speed /, 5000, from).catch(() => '');
  const kmh = +((/"(\d+) km\/h"/.exec(speed) || [])[1] || 0);
  check(kmh > 0, `holding the gas moves the truck (${kmh} km/h; picture ${path.join(outDir, 'phone_driving.png')})`);
  await page.touch('touchEnd', []);
  return page;
}

const coinsOf = async (page) => {
  const from = page.consoleLines.length;
  await page.evaluate("Haul.command('dump prefs')");
  const l = await page.waitForLine((t) => /dump prefs TotalCoins int /.test(t), 5000, from).catch(() => '');
  return +((/int (-?\d+)$/.exec(l) || [])[1] ?? NaN);
};

async function storage(browser, site, page) {
  const before = await coinsOf(page);
  check(before >= 100, `the session's coins are stored (${before})`);

  // A second tab of the same site while the first plays.
  const second = await openPage(browser, phone);
  await second.goto(`${site.url}index.html`);
  const refused = await second.waitForLine((t) => /in use by another running game/.test(t), 20000).catch(() => '');
  check(!!refused, `a second tab is refused: "${refused}"`);
  const shown = await second.evaluate("document.getElementById('message-text').textContent");
  check(/in use by another running game/.test(shown), 'the second tab shows why');

  // The first tab hidden behind the second and shown again: background, then foreground, and
  // the app-open ad loaded at start-up shows. A hidden tab gets no frames, so both lines come
  // once it is shown again.
  const from = page.consoleLines.length;
  await browser.send('Target.activateTarget', { targetId: second.targetId });
  await sleep(1000);
  const wasHidden = await page.evaluate('document.visibilityState') === 'hidden';
  await browser.send('Target.activateTarget', { targetId: page.targetId });
  if (wasHidden) {
    const hidden = await page.waitForLine((t) => /App State is Background/.test(t), 10000, from).catch(() => '');
    const back = await page.waitForLine((t) => /App State is Foreground/.test(t), 10000, from).catch(() => '');
    check(!!hidden && !!back, 'leaving the tab and coming back is the app going to the background and back');
    const appOpen = await page.waitForLine((t) => /sdk primary (show|can-show) appopen/.test(t), 5000, from).catch(() => '');
    check(!!appOpen, `the app-open logic sees the return (${appOpen})`);
  } else {
    console.log('skip this browser does not hide a tab behind another one headless');
  }
  await second.close();

  // A reload: the stored coins are there, with no save asked for (the page keeps them as they
  // change); the first tab gone, the new page is not refused.
  await sleep(600);
  await page.reload();
  await page.waitForLine((t) => /^page first frame/.test(t), 30000, page.consoleLines.length);
  await sleep(500);
  const after = await coinsOf(page);
  check(after === before, `the coins are there after a reload (${before} before, ${after} after)`);
  await page.close();
}

const site = await serve(siteDir);
const browser = await launch();
const started = Date.now();
try {
  if (!only || only === 'scenarios') await scenarios(browser, site);
  if (!only || only === 'phone') {
    const page = await phoneSession(browser, site);
    await storage(browser, site, page);
  }
} catch (e) {
  check(false, `the tests ran to their end: ${e.stack || e}`);
} finally {
  await browser.close();
  await site.close();
}
console.log(`browser tests: ${failures.length ? failures.length + ' failed' : 'all passed'} in ${((Date.now() - started) / 1000).toFixed(0)} s`);
process.exit(failures.length ? 1 : 0);

// The README's picture of the game in a phone's browser: a screenshot of the page (as the
// browser tests take it on their phone-sized screen) set in a drawn phone held sideways, with
// the browser's address bar above the page.
// Usage: node tests/web/phone_picture.mjs SCREENSHOT.png OUT.png [ADDRESS]
import fs from 'node:fs';
import { launch, openPage } from './browser.mjs';

const [shot, out, address = '127.0.0.1:8080'] = process.argv.slice(2);
if (!shot || !out) {
  console.error('usage: node tests/web/phone_picture.mjs SCREENSHOT.png OUT.png [ADDRESS]');
  process.exit(2);
}
const img = 'data:image/png;base64,' + fs.readFileSync(shot).toString('base64');
const html = `<!doctype html><html><body style="margin:0;background:#e9edf1;display:flex;
align-items:center;justify-content:center;height:100vh;font-family:system-ui,sans-serif">
<div style="background:#111;border-radius:46px;padding:18px 30px;box-shadow:0 12px 40px #0005;
display:flex;align-items:center;gap:14px">
  <div style="width:12px;height:12px;border-radius:6px;background:#2a2a2a"></div>
  <div style="width:915px;border-radius:10px;overflow:hidden;background:#fff">
    <div style="height:30px;background:#f1f3f4;display:flex;align-items:center;padding:0 12px;
      gap:10px;font-size:14px;color:#333">
      <span style="width:12px;height:12px;border-radius:6px;border:2px solid #5f6368"></span>
      <span style="flex:1;background:#fff;border-radius:14px;padding:4px 12px">${address}</span>
    </div>
    <img src="${img}" style="display:block;width:915px;height:412px">
  </div>
  <div style="width:6px;height:60px;border-radius:3px;background:#2a2a2a"></div>
</div></body></html>`;
const browser = await launch();
try {
  const page = await openPage(browser, { width: 1080, height: 560, scale: 1 });
  const { frameTree } = await page.send('Page.getFrameTree');
  await page.send('Page.setDocumentContent', { frameId: frameTree.frame.id, html });
  await new Promise((r) => setTimeout(r, 500));
  await page.screenshot(out);
} finally {
  await browser.close();
}
console.log(out);

#!/usr/bin/env node
// Client timings in Chromium (not a test): how long after the load event the
// page holds a complete post-quantum identity, and what one frame of the logo
// animation costs with all four logo canvases present.
//   npm run build && node bench/client/identity.mjs [loads] [frames]
// Targets: identity ready within 300 ms of the load event; logo frame ≤ 4 ms median.
import { launchChromium } from '../../test/e2e/lib/browser.mjs';
import { startStaticServer } from '../../test/e2e/lib/static-server.mjs';

const LOADS = Number(process.argv[2] || 15);
const FRAMES = Number(process.argv[3] || 300);

// Runs in the page before its scripts: notes the load event and the moment the
// key box first holds a bundle with an ML-KEM key; times every animation-frame callback.
function instrument() {
  const marks = { load: null, ready: null, frames: [] };
  window.__bench = marks;
  addEventListener('load', () => { marks.load = performance.now(); });
  new MutationObserver(() => {
    const box = document.getElementById('my-key-prev');
    if (marks.ready === null && box?.dataset.full?.includes('"mlkem"')) marks.ready = performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-full'] });
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => {
    const start = performance.now();
    cb(t);
    if (marks.recordFrames) marks.frames.push(performance.now() - start);
  });
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const fmt = (x) => `${x.toFixed(2)} ms`;

const server = await startStaticServer();
const browser = await launchChromium();
try {
  const afterLoad = [];
  const afterStart = [];
  for (let i = 0; i < LOADS; i++) {
    const context = await browser.newContext();
    await context.addInitScript(instrument);
    const page = await context.newPage();
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => window.__bench.ready !== null && window.__bench.load !== null, null, { timeout: 15000 });
    const { load, ready } = await page.evaluate(() => window.__bench);
    afterLoad.push(ready - load);
    afterStart.push(ready);
    await context.close();
  }

  const context = await browser.newContext();
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.goto(`${server.url}/`);
  // Make sure all four logo canvases exist, as on the finished page.
  const present = await page.evaluate(() => {
    const sizes = { 'hero-cv': 28, 'app-logo-cv': 28, 'hero-main-cv': 80, 'wl-cv': 80 };
    const found = [];
    for (const [id, size] of Object.entries(sizes)) {
      if (document.getElementById(id)) {
        found.push(id);
        continue;
      }
      const c = document.createElement('canvas');
      c.id = id;
      c.width = size;
      c.height = size;
      document.body.appendChild(c);
    }
    window.__bench.recordFrames = true;
    return found;
  });
  await page.waitForFunction((n) => window.__bench.frames.length >= n, FRAMES, { timeout: 120000 });
  const frames = (await page.evaluate(() => window.__bench.frames)).slice(0, FRAMES);
  await context.close();

  console.log(`identity and logo in Chromium (${LOADS} loads, ${FRAMES} frames)`);
  console.log('measure                                  median      p90         max         target');
  const row = (name, xs, target) =>
    console.log(`${name.padEnd(40)} ${fmt(quantile(xs, 0.5)).padEnd(11)} ${fmt(quantile(xs, 0.9)).padEnd(11)} ${fmt(Math.max(...xs)).padEnd(11)} ${target}`);
  row('PQ identity ready, after load event', afterLoad, '<= 300 ms');
  row('PQ identity ready, after navigation', afterStart, '');
  row('logo frame, four canvases', frames, '<= 4 ms median');
  console.log(`(logo canvases in the page markup: ${present.join(', ') || 'none'}; the others were added for the run)`);
  console.log('negative "after load event": the identity was complete before the load event fired');
} finally {
  await browser.close();
  await server.close();
}

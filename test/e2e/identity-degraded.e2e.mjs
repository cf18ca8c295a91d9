// The identity without its optional ML-KEM module (or with a late one), and a
// page that is framed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchChromium, withPage as withBrowserPage } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import { distDir } from './lib/paths.mjs';
import { readCard, routeMlkem } from './identity-helpers.mjs';

let browser;
let server;
let html;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
  html = fs.readFileSync(path.join(distDir, 'index.html'), 'utf8');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const withPage = (fn) => withBrowserPage(browser, fn);

test('without the ML-KEM module: ecdh and nick only, no badge, even after the late attempt', async () => {
  await withPage(async (page, errors) => {
    await routeMlkem(page, `${server.url}/`, html);
    await page.goto(`${server.url}/`);
    const card = await readCard(page);
    assert.deepEqual(Object.keys(JSON.parse(card.full)), ['ecdh', 'nick']);
    assert.equal(card.badgeShown, false);
    await page.waitForTimeout(2800);
    const later = await readCard(page);
    assert.equal(later.full, card.full);
    assert.equal(later.badgeShown, false);
    assert.equal(await page.evaluate(() => typeof window.mlkem), 'undefined');
    assert.deepEqual(errors, []);
  });
});

// Records every change of the key box's bundle with the page time it happened.
function recordBundleChanges() {
  window.__bundleChanges = [];
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.target.id === 'my-key-prev') window.__bundleChanges.push({ t: performance.now(), full: r.target.dataset.full });
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-full'] });
}

test('a module that arrives within 2500 ms is added to the bundle after that delay', async () => {
  await withPage(async (page) => {
    await routeMlkem(page, `${server.url}/`, html, { delayMs: 1500 });
    await page.addInitScript(recordBundleChanges);
    await page.goto(`${server.url}/`);
    const late = await readCard(page, { withMlkem: true });
    const changes = await page.evaluate(() => window.__bundleChanges);
    assert.equal(changes.length, 2, 'filled once, then grown once');
    const [first, second] = changes.map((c) => ({ ...c, bundle: JSON.parse(c.full) }));
    assert.deepEqual(Object.keys(first.bundle), ['ecdh', 'nick']);
    assert.deepEqual(Object.keys(second.bundle), ['ecdh', 'nick', 'mlkem']);
    assert.ok(second.t - first.t >= 2450, `grew ${Math.round(second.t - first.t)} ms after the first fill`);
    assert.equal(second.bundle.ecdh, first.bundle.ecdh);
    assert.equal(second.bundle.nick, first.bundle.nick);
    assert.equal(late.full, second.full);
    assert.equal(late.text, late.full);
    assert.equal(late.badgeShown, true);
  });
});

test('inside a frame the page refuses to run', async () => {
  // A foreign framing page (another port is another origin): navigating its window
  // is refused, so the body is emptied.
  const framerServer = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' }).end(`<iframe id="f" src="${server.url}/"></iframe>`);
  });
  await new Promise((resolve) => framerServer.listen(0, '127.0.0.1', resolve));
  try {
    await withPage(async (page) => {
      const framer = `http://127.0.0.1:${framerServer.address().port}/`;
      await page.goto(framer);
      const frame = await (await page.waitForSelector('#f')).contentFrame();
      await frame.waitForLoadState('load');
      await page.waitForTimeout(500);
      assert.equal(frame.url(), `${server.url}/`);
      assert.equal(page.url(), framer, 'the framing page stays');
      assert.equal(await frame.evaluate(() => document.body.children.length), 0);
      assert.equal(await frame.evaluate(() => document.getElementById('my-key-prev')), null);
    });
  } finally {
    await new Promise((resolve) => framerServer.close(resolve));
  }
  // A framing page of the same origin is replaced by the page itself.
  await withPage(async (page) => {
    const framer = `${server.url}/framer`;
    await page.route(framer, (route) =>
      route.fulfill({ contentType: 'text/html', body: `<iframe src="${server.url}/"></iframe>` }),
    );
    await page.goto(framer);
    await page.waitForURL(`${server.url}/`, { timeout: 5000 });
    await readCard(page, { withMlkem: true });
    assert.equal(await page.evaluate(() => window.self === window.top), true);
  });
});

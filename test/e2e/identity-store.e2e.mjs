// The local store in Chromium: the page builds identities with IndexedDB refused,
// and leaves the database as two empty stores.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, withPage as withBrowserPage } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import { readCard } from './identity-helpers.mjs';

let browser;
let server;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const withPage = (fn) => withBrowserPage(browser, fn);

// Ways a browser refuses IndexedDB: no object, a throwing getter, a failing open.
const REFUSALS = [
  ['absent', () => Object.defineProperty(window, 'indexedDB', { value: undefined })],
  ['getter throws', () => Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } })],
  ['open throws', () => { IDBFactory.prototype.open = () => { throw new DOMException('refused', 'SecurityError'); }; }],
  ['open fails', () => {
    IDBFactory.prototype.open = function () {
      const req = {};
      setTimeout(() => req.onerror?.(new Event('error')), 10);
      return req;
    };
  }],
];

test('with IndexedDB refused the page still builds identities, also a new one', async () => {
  for (const [name, refuse] of REFUSALS) {
    await withPage(async (page, errors) => {
      await page.addInitScript(refuse);
      await page.goto(`${server.url}/`);
      const first = await readCard(page, { withMlkem: true });
      await page.evaluate(() => document.getElementById('regen-btn').click());
      await page.waitForFunction((old) => document.getElementById('my-key-prev').dataset.full !== old, first.full, {
        timeout: 5000,
      });
      const second = await readCard(page, { withMlkem: true });
      assert.notEqual(JSON.parse(second.full).ecdh, JSON.parse(first.full).ecdh, name);
      assert.deepEqual(errors, [], name);
    });
  }
});

test('the database holds two empty stores; old identity records and the old database go', async () => {
  await withPage(async (page) => {
    await page.goto(`${server.url}/`);
    await readCard(page);
    // Leave what an earlier release would have left: a record under "main" and the old database.
    await page.evaluate(async () => {
      const done = (req) => new Promise((resolve, reject) => {
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      const db = await done(indexedDB.open('quellmar-v5', 2));
      await new Promise((resolve) => {
        const tx = db.transaction('id', 'readwrite');
        tx.objectStore('id').put({ k: 'main', secret: 'old identity' });
        tx.oncomplete = resolve;
      });
      db.close();
      const old = indexedDB.open('quellmar');
      old.onupgradeneeded = () => old.result.createObjectStore('x');
      (await done(old)).close();
    });
    await page.reload();
    await readCard(page);
    await page.waitForTimeout(300);
    const state = await page.evaluate(async () => {
      const done = (req) => new Promise((resolve, reject) => {
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      const db = await done(indexedDB.open('quellmar-v5'));
      const tx = db.transaction(['n', 'id']);
      const result = {
        version: db.version,
        stores: [...db.objectStoreNames].sort(),
        keyPaths: [tx.objectStore('n').keyPath, tx.objectStore('id').keyPath],
        counts: [await done(tx.objectStore('n').count()), await done(tx.objectStore('id').count())],
        databases: (await indexedDB.databases()).map((d) => d.name).sort(),
      };
      db.close();
      return result;
    });
    assert.deepEqual(state, {
      version: 2,
      stores: ['id', 'n'],
      keyPaths: ['id', 'k'],
      counts: [0, 0],
      databases: ['quellmar-v5'],
    });
  });
});

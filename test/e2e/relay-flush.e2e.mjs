// The relay's flush ends the session: closing overlay, no reconnect, reload with a
// new identity. Switching the relay off ends it the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from './lib/browser.mjs';
import { startRelay, servePagesFor } from './lib/relay-harness.mjs';

const WAIT = { timeout: 20000 };

let browser;
const stops = [];

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  for (const stop of stops.reverse()) await stop();
});

async function setup(relayOptions) {
  const relay = await startRelay(relayOptions);
  const pages = await servePagesFor(relay.wsUrl);
  stops.push(() => relay.kill(), () => pages.close());
  const context = await browser.newContext();
  const page = await context.newPage();
  stops.push(() => context.close());
  return { relay, pages, page };
}

const nickOf = (page) => page.$eval('#my-key-prev', (n) => JSON.parse(n.dataset.full || '{}').nick);

test('a flush shows the closing overlay, does not reconnect, and reloads', async () => {
  const { pages, page } = await setup({ flushPeriodS: 4 });
  await page.goto(`${pages.url}/#app`);
  await page.waitForFunction(() => document.getElementById('rl-lbl')?.textContent === ' Online', null, WAIT);
  await page.waitForFunction(() => document.getElementById('my-key-prev').dataset.full, null, WAIT);
  const firstNick = await nickOf(page);
  let reloaded = false;
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) reloaded = true;
  });

  const overlay = page.locator('#flush-close-overlay');
  await overlay.waitFor(WAIT);
  const text = await overlay.textContent();
  for (const part of ['🧹', 'RELAY GEFLUSHED', 'Alle bewijssporen gewist.', 'Verbinding verbroken.', '>> NIEUW VENSTER OPENEN']) {
    assert.ok(text.includes(part), part);
  }
  assert.match(await page.textContent('#flush-close-counter'), /^(10|9|8)s$/);
  await page.locator('.toast', { hasText: '🧹 Relay geflushed — alle sporen gewist. Presence herstart.' }).first().waitFor({ state: 'attached', ...WAIT });
  assert.equal(await page.$eval('#ledger-entries', (n) => n.childElementCount), 0);
  assert.equal(await page.locator('#flush-close-overlay').count(), 1);
  // The relay closes with 1001 about 3 s after its notice: the link goes off and stays off.
  await page.waitForFunction(() => document.getElementById('rl-lbl').textContent === 'Offline', null, WAIT);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await page.textContent('#rl-lbl'), 'Offline');
  assert.equal(reloaded, false);

  await page.waitForEvent('load', { timeout: 15000 });
  await page.waitForFunction(() => document.getElementById('my-key-prev')?.dataset.full, null, WAIT);
  assert.notEqual(await nickOf(page), firstNick, 'a reload starts a new identity');
});

test('switching the relay off shows Offline at once and ends the session', async () => {
  const { pages, page } = await setup({});
  await page.goto(`${pages.url}/#app`);
  await page.waitForFunction(() => document.getElementById('rl-lbl')?.textContent === ' Online', null, WAIT);
  await page.click('#relay-btn');
  assert.equal(await page.textContent('#rl-lbl'), 'Offline');
  assert.match(await page.getAttribute('#rl-dot', 'class'), /bg-\[#3d4149\]/);
  await page.locator('#flush-close-overlay').waitFor(WAIT);
  assert.equal(await page.locator('#flush-close-overlay').count(), 1);
});

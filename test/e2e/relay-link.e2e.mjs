// The link's own rules against the real relay: retries until the relay appears,
// the status display, a switch-off and on before the old socket has closed, and a
// page with no relay address at all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { launchChromium } from './lib/browser.mjs';
import { startRelay, servePagesFor } from './lib/relay-harness.mjs';

const WAIT = { timeout: 15000 };
const label = (page) => page.textContent('#rl-lbl');
const waitLabel = (page, text) =>
  page.waitForFunction((t) => document.getElementById('rl-lbl')?.textContent === t, text, WAIT);

let browser;
const stops = [];

before(async () => {
  // A host name that is neither localhost nor 127.0.0.1, for the page without relay.
  browser = await launchChromium({ args: ['--host-resolver-rules=MAP quellmar.test 127.0.0.1'] });
});

after(async () => {
  await browser?.close();
  for (const stop of stops.reverse()) await stop();
});

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function newPage() {
  const context = await browser.newContext();
  stops.push(() => context.close());
  return context.newPage();
}

test('without a reachable relay the link retries until the relay appears', async () => {
  const port = await freePort();
  const pages = await servePagesFor(`ws://127.0.0.1:${port}`);
  stops.push(() => pages.close());
  const page = await newPage();
  await page.goto(`${pages.url}/#app`);
  await page.waitForFunction(() => document.getElementById('relay-countdown-badge').style.display === 'flex', null, WAIT);
  assert.match(await page.textContent('#relay-countdown-lbl'), /^⏳ \d+s$/);
  assert.equal(await page.$eval('#online-badge', (n) => n.style.display), 'none');
  // Attempts fail while nothing listens; the retries go on without limit.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(await label(page), '⏳ Verbinden…');
  assert.match(await page.getAttribute('#rl-dot', 'class'), /bg-yellow-400$/);
  const relay = await startRelay({ port });
  stops.push(() => relay.kill());
  await waitLabel(page, ' Online');
  assert.match(await page.getAttribute('#rl-dot', 'class'), /^w-2 h-2 rounded-full flex-shrink-0 transition-all bg-green-400$/);
  assert.equal(await page.$eval('#relay-countdown-badge', (n) => n.style.display), 'none');
  assert.equal(await page.$eval('#relay-welcome-hint', (n) => n.style.display), 'none');
  assert.equal(await page.$eval('#online-badge', (n) => n.style.display), 'flex');
  await page.waitForFunction(() => /^\d+ actief$/.test(document.getElementById('counter').textContent), null, WAIT);
  assert.equal(await page.locator('#flush-close-overlay').count(), 0);
});

test('off and on again before the old socket closed: the new link stays up', async () => {
  const relay = await startRelay();
  const pages = await servePagesFor(relay.wsUrl);
  stops.push(() => relay.kill(), () => pages.close());
  const page = await newPage();
  await page.goto(`${pages.url}/#app`);
  await waitLabel(page, ' Online');
  await page.evaluate(() => {
    const button = document.getElementById('relay-btn');
    button.click();
    button.click();
  });
  await waitLabel(page, ' Online');
  // Give the old socket's close time to arrive; it must not touch the new link.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  assert.equal(await label(page), ' Online');
  assert.equal(await page.locator('#flush-close-overlay').count(), 0);
});

test('a page with no relay address shows the hint once and stays offline', async () => {
  const pages = await servePagesFor('');
  stops.push(() => pages.close());
  const page = await newPage();
  const port = new URL(pages.url).port;
  await page.goto(`http://quellmar.test:${port}/#app`);
  const tip = page.locator('#relay-tip');
  await tip.waitFor(WAIT);
  assert.match(await tip.textContent(), / Relay instellen \(optioneel\)/);
  assert.match(await tip.textContent(), /_QUELLMAR_RELAY_ONION/);
  assert.match(await page.locator('.toast').first().textContent(), /^Geen relay geconfigureerd\.\nOffline modus: kopieer pakketten handmatig\.$/);
  assert.equal(await label(page), 'Offline');
  await page.evaluate(() => {
    window.seenToasts = 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) if (node.classList?.contains('toast')) window.seenToasts += 1;
      }
    }).observe(document.body, { childList: true });
  });
  await page.click('#relay-btn');
  await page.waitForFunction(() => window.seenToasts === 1, null, WAIT);
  assert.equal(await page.locator('#relay-tip').count(), 1, 'no second tip while the first is shown');
  assert.equal(await label(page), 'Offline');
  await tip.getByRole('button', { name: 'Sluiten' }).click();
  assert.equal(await page.locator('#relay-tip').count(), 0);
});

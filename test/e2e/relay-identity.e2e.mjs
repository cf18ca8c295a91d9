// The request room follows the identity: joined once the identity of the page
// load exists, and again for a new identity made with "Nieuw adres".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { launchChromium } from './lib/browser.mjs';
import { startRelay, servePagesFor } from './lib/relay-harness.mjs';
import { h2b } from '../../web/index/src/core/bytes.js';
import { sealConnRequest } from '../../web/index/src/relay/conn-request.js';

const WAIT = { timeout: 15000 };
const waitLabel = (page, text) =>
  page.waitForFunction((t) => document.getElementById('rl-lbl')?.textContent === t, text, WAIT);

let browser;
const stops = [];

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  for (const stop of stops.reverse()) await stop();
});

async function newPage() {
  const context = await browser.newContext();
  stops.push(() => context.close());
  return context.newPage();
}

test('after "Nieuw adres" requests to the new identity arrive at once', async () => {
  const relay = await startRelay();
  const pages = await servePagesFor(relay.wsUrl);
  stops.push(() => relay.kill(), () => pages.close());
  const [a, b] = [await newPage(), await newPage()];
  for (const page of [a, b]) {
    await page.goto(`${pages.url}/#app`);
    await waitLabel(page, ' Online');
    await page.waitForFunction(() => document.getElementById('my-key-prev').dataset.full, null, WAIT);
  }
  const oldBundle = await b.$eval('#my-key-prev', (n) => n.dataset.full);
  await b.click('#regen-btn');
  await b.waitForFunction((old) => {
    const full = document.getElementById('my-key-prev').dataset.full;
    return full && full !== old;
  }, oldBundle, WAIT);
  const newBundle = await b.$eval('#my-key-prev', (n) => n.dataset.full);
  await a.click('#new-btn');
  await a.fill('#peer-key', newBundle);
  await a.click('#conn-btn');
  await b.locator('#incoming-request-toast').waitFor(WAIT);
});

test('a link that opens before the identity exists still joins the request room', async () => {
  const relay = await startRelay();
  const pages = await servePagesFor(relay.wsUrl);
  stops.push(() => relay.kill(), () => pages.close());
  const context = await browser.newContext();
  stops.push(() => context.close());
  // Hold back the page's first key generation so that the relay link opens first.
  await context.addInitScript(() => {
    const generate = SubtleCrypto.prototype.generateKey;
    let first = true;
    SubtleCrypto.prototype.generateKey = function delayed(...args) {
      if (!first) return generate.apply(this, args);
      first = false;
      return new Promise((resolve) => setTimeout(resolve, 2500)).then(() => generate.apply(this, args));
    };
  });
  const page = await context.newPage();
  await page.goto(`${pages.url}/#app`);
  await waitLabel(page, ' Online');
  assert.equal(await page.$eval('#my-key-prev', (n) => n.dataset.full), '', 'identity still pending when the link is up');
  await page.waitForFunction(() => document.getElementById('my-key-prev').dataset.full, null, WAIT);
  const target = JSON.parse(await page.$eval('#my-key-prev', (n) => n.dataset.full)).ecdh;

  const kp = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', kp.publicKey));
  const bundle = JSON.stringify({ ecdh: Buffer.from(raw).toString('hex'), nick: 'Vroege Vogel' });
  const payload = await sealConnRequest(h2b(target), bundle, Date.now());
  const ws = new WebSocket(relay.wsUrl);
  await new Promise((resolve) => ws.once('open', resolve));
  const room = '__req__' + payload.targetHash;
  ws.send(JSON.stringify({ type: 'join', room }));
  ws.send(JSON.stringify({ type: 'packet', chatHash: room, seq: payload.ts, payload }));
  await page.locator('#incoming-request-toast').waitFor(WAIT);
  ws.close();
});

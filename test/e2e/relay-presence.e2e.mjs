// The presence panel fed by announcements that another client sends through the
// real relay: order, checks, avatars, invisibility and leaving.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { launchChromium } from './lib/browser.mjs';
import { startRelay, servePagesFor } from './lib/relay-harness.mjs';

const WAIT = { timeout: 15000 };
const ECDH = '04' + 'a1'.repeat(64);

let relay;
let pages;
let browser;
let page;

before(async () => {
  relay = await startRelay();
  pages = await servePagesFor(relay.wsUrl);
  browser = await launchChromium();
  page = await (await browser.newContext()).newPage();
  await page.goto(`${pages.url}/#app`);
  await page.waitForFunction(() => document.getElementById('rl-lbl')?.textContent === ' Online', null, WAIT);
});

after(async () => {
  await browser?.close();
  await pages?.close();
  await relay?.kill();
});

async function announcer(nick) {
  const ws = new WebSocket(relay.wsUrl);
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  ws.send(JSON.stringify({ type: 'join', chatHash: '__presence__', nick }));
  const announce = (payload) => {
    const ts = payload.ts ?? Date.now();
    ws.send(JSON.stringify({ type: 'packet', chatHash: '__presence__', seq: ts, payload: { pType: 'presence', ts, ...payload } }));
  };
  return { ws, announce };
}

const presenceBundle = (nick, ecdh = ECDH) => JSON.stringify({ ecdh, nick });
const ledgerRows = () => page.locator('#ledger-entries .pr-row').evaluateAll((nodes) => nodes.map((n) => n.textContent));

test('valid announcements are listed newest first; invalid and own ones are not', async () => {
  const own = await page.$eval('#my-key-prev', (n) => JSON.parse(n.dataset.full).nick);
  const { ws, announce } = await announcer('Nieuwe Vos');
  const now = Date.now();
  announce({ nick: 'Oude Uil', bundle: presenceBundle('Oude Uil'), avatarHint: '', ts: now - 2000 });
  announce({ nick: 'Nieuwe Vos', bundle: presenceBundle('Nieuwe Vos'), avatarHint: '0011223344556677', ts: now });
  announce({ nick: '<b>x</b>', bundle: presenceBundle('x') });
  announce({ nick: 'a'.repeat(21), bundle: presenceBundle('a') });
  announce({ nick: 'Kort Adres', bundle: presenceBundle('Kort Adres', ECDH.slice(0, 128)) });
  announce({ nick: own, bundle: presenceBundle(own) });
  await page.waitForFunction(() => document.querySelectorAll('#wl-presence-list .pr-welcome-row').length === 2, null, WAIT);
  await new Promise((resolve) => setTimeout(resolve, 800));
  const rows = await ledgerRows();
  assert.equal(rows.length, 3);
  assert.equal(rows[0], 'WIE IS ONLINE');
  assert.match(rows[1], /^Nieuwe Vos\* onlineVerbind$/);
  assert.match(rows[2], /^OOude Uil\* onlineVerbind$/, 'no hint: the initial stands for the avatar');
  assert.equal(await page.textContent('#wl-presence-count'), '2 actief');
  assert.equal(await page.locator('#ledger-entries .pr-row canvas').count(), 1, 'a hint draws the fractal');
  assert.equal(await page.$eval('#wl-presence-empty', (n) => n.style.display), 'none');

  announce({ nick: 'Oude Uil', invisible: true });
  await page.waitForFunction(() => document.querySelectorAll('#wl-presence-list .pr-welcome-row').length === 1, null, WAIT);
  assert.deepEqual((await ledgerRows()).length, 2);

  // Leaving: the relay reports the socket's nickname as gone.
  ws.close();
  await page.waitForFunction(() => document.getElementById('wl-presence-count').textContent === '0 actief', null, WAIT);
  assert.deepEqual(await ledgerRows(), [], 'no heading without participants');
  assert.notEqual(await page.$eval('#wl-presence-empty', (n) => n.style.display), 'none');
});

// Connection requests sealed by an independent client (Node, real WebCrypto)
// and delivered through the real relay to the page: which ones prompt, the
// pre-join of the conversation room, and accepting at the conversation limit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { launchChromium } from './lib/browser.mjs';
import { startRelay, servePagesFor } from './lib/relay-harness.mjs';
import { b2h, h2b } from '../../web/index/src/core/bytes.js';
import { sealConnRequest, chatIdWithPeer } from '../../web/index/src/relay/conn-request.js';

const WAIT = { timeout: 15000 };
const P256 = { name: 'ECDH', namedCurve: 'P-256' };

let relay;
let pages;
let browser;
let page;
let pageKey;

async function identity(nick) {
  const kp = await crypto.subtle.generateKey(P256, true, ['deriveBits']);
  const ecdh = b2h(new Uint8Array(await crypto.subtle.exportKey('raw', kp.publicKey)));
  const fields = nick === undefined ? { ecdh } : { ecdh, nick };
  return { kp, ecdh, bundle: JSON.stringify(fields) };
}

async function socket() {
  const ws = new WebSocket(relay.wsUrl);
  const inbox = [];
  ws.on('message', (data) => inbox.push(JSON.parse(String(data))));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return { ws, inbox };
}

// Sends a sealed request the way a client does: join the addressee's room, post.
async function sendRequest(from, change = {}) {
  const { ws } = await socket();
  const payload = { ...(await sealConnRequest(h2b(pageKey), from.bundle, Date.now())), ...change };
  const room = '__req__' + (await sealConnRequest(h2b(pageKey), from.bundle, 0)).targetHash;
  ws.send(JSON.stringify({ type: 'join', room }));
  ws.send(JSON.stringify({ type: 'packet', chatHash: room, seq: Date.now(), payload }));
  return ws;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const promptsShown = () => page.evaluate(() => window.promptsShown);
const prompt = () => page.locator('#incoming-request-toast');

before(async () => {
  relay = await startRelay();
  pages = await servePagesFor(relay.wsUrl);
  browser = await launchChromium();
  page = await (await browser.newContext()).newPage();
  await page.goto(`${pages.url}/#app`);
  await page.waitForFunction(() => document.getElementById('rl-lbl')?.textContent === ' Online', null, WAIT);
  await page.waitForFunction(() => document.getElementById('my-key-prev').dataset.full, null, WAIT);
  pageKey = JSON.parse(await page.$eval('#my-key-prev', (n) => n.dataset.full)).ecdh;
  await page.evaluate(() => {
    window.promptsShown = 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) if (node.id === 'incoming-request-toast') window.promptsShown += 1;
      }
    }).observe(document.body, { childList: true });
  });
});

after(async () => {
  await browser?.close();
  await pages?.close();
  await relay?.kill();
});

test('stale, foreign or forged requests never prompt', async () => {
  const sender = await identity('Late Kraai');
  const other = await identity('Ander Doel');
  const foreignTarget = (await sealConnRequest(h2b(other.ecdh), sender.bundle, 0)).targetHash;
  const sockets = [
    await sendRequest(sender, { ts: Date.now() - 31000 }),
    await sendRequest(sender, { ts: Date.now() + 31000 }),
    await sendRequest(sender, { targetHash: foreignTarget }),
    await sendRequest(sender, { ct: 'ab'.repeat(80) }),
    await sendRequest(sender, { ephPub: other.ecdh }),
  ];
  await sleep(2000);
  assert.equal(await promptsShown(), 0);
  assert.equal(await page.locator('#ledger-entries .pr-row', { hasText: 'Late Kraai' }).count(), 0);
  for (const ws of sockets) ws.close();
});

test('three copies prompt once, after the conversation room was pre-joined', async () => {
  const sender = await identity('Verre Kraai');
  const room = await chatIdWithPeer(sender.kp.privateKey, pageKey);
  const watcher = await socket();
  watcher.ws.send(JSON.stringify({ type: 'join', chatHash: room, nick: 'Verre Kraai' }));
  await sleep(300);
  const copies = [await sendRequest(sender), await sendRequest(sender), await sendRequest(sender)];
  await prompt().waitFor(WAIT);
  await sleep(1500);
  assert.equal(await promptsShown(), 1);
  assert.equal(await prompt().locator('[data-role="nick"]').textContent(), 'Verre Kraai');
  assert.equal(await prompt().locator('[data-role="avatar"]').textContent(), 'V');
  // The page joined the room that setup will compute with this peer.
  assert.ok(watcher.inbox.some((m) => m.type === 'peer_joined'), 'page pre-joined the conversation room');
  await page.locator('#ledger-entries .pr-row', { hasText: 'Verre Kraai' }).waitFor({ state: 'attached', ...WAIT });
  await prompt().getByRole('button', { name: 'Later' }).click();
  assert.equal(await prompt().count(), 0);
  for (const ws of [...copies, watcher.ws]) ws.close();
});

test('a request without nickname shows Onbekend; a newer prompt replaces the older', async () => {
  const before = await promptsShown();
  const first = await sendRequest(await identity('Eerste Mus'));
  await prompt().locator('[data-role="nick"]', { hasText: 'Eerste Mus' }).waitFor(WAIT);
  const second = await sendRequest(await identity(undefined));
  await prompt().locator('[data-role="nick"]', { hasText: 'Onbekend' }).waitFor(WAIT);
  assert.equal(await prompt().count(), 1);
  assert.equal(await promptsShown(), before + 2);
  await prompt().getByRole('button', { name: '✕' }).click();
  first.close();
  second.close();
});

test('accepting at three conversations is refused and adds none', async () => {
  for (let i = 0; i < 3; i++) {
    await page.click('#new-btn');
    await page.fill('#peer-key', (await identity(`Vriend${i}`)).bundle);
    await page.click('#conn-btn');
    await page.waitForFunction((n) => document.querySelectorAll('#conv-list .ci-item').length === n, i + 1, WAIT);
  }
  const ws = await sendRequest(await identity('Vierde Gast'));
  await prompt().locator('[data-role="nick"]', { hasText: 'Vierde Gast' }).waitFor(WAIT);
  await prompt().getByRole('button', { name: '>> Accepteer & verbind' }).click();
  await page.locator('.toast', { hasText: 'Je hebt al 3 gesprekken. Sluit er eerst één.' }).first().waitFor(WAIT);
  await sleep(500);
  assert.equal(await page.locator('#conv-list .ci-item').count(), 3);
  assert.equal(await prompt().count(), 0);
  // The presence row's Verbind is refused the same way.
  const refusals = page.locator('.toast', { hasText: 'Je hebt al 3 gesprekken. Sluit er eerst één.' });
  const shownBefore = await refusals.count();
  await page.locator('#ledger-entries .pr-row', { hasText: 'Vierde Gast' }).getByRole('button', { name: 'Verbind', includeHidden: true }).dispatchEvent('click');
  await page.waitForFunction((n) => [...document.querySelectorAll('.toast')].filter((t) => t.textContent.startsWith('Je hebt al 3')).length > n, shownBefore, WAIT);
  await sleep(300);
  assert.notEqual(await page.$eval('#conn-scr', (n) => n.style.display), 'flex');
  ws.close();
});

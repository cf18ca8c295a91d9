// Two users meet through the real relay: presence, one pasted address, the
// request prompt, messages both ways, a relay restart and injected garbage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { launchChromium } from './lib/browser.mjs';
import { startRelay, servePagesFor, OPEN_SHADOW_ROOTS } from './lib/relay-harness.mjs';

const WAIT = { timeout: 15000 };

let relay;
let pages;
let browser;
const users = {};

async function openUser(name) {
  const context = await browser.newContext();
  await context.addInitScript(OPEN_SHADOW_ROOTS);
  const page = await context.newPage();
  const sent = [];
  page.on('websocket', (ws) => ws.on('framesent', (frame) => sent.push(String(frame.payload))));
  await page.goto(`${pages.url}/#app`);
  await page.waitForFunction(() => document.getElementById('rl-lbl')?.textContent === ' Online', null, WAIT);
  await page.waitForFunction(() => (document.getElementById('my-key-prev')?.dataset.full || '').includes('"mlkem"'), null, WAIT);
  // Counts request prompts over the whole file: the copies of one request prompt once.
  await page.evaluate(() => {
    window.promptsShown = 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) if (node.id === 'incoming-request-toast') window.promptsShown += 1;
      }
    }).observe(document.body, { childList: true });
  });
  const bundle = await page.$eval('#my-key-prev', (node) => node.dataset.full);
  const nick = JSON.parse(bundle).nick;
  users[name] = { context, page, sent, bundle, nick };
  return users[name];
}

const sentPackets = (user, room) =>
  user.sent.map((text) => JSON.parse(text)).filter((msg) => msg.type === 'packet' && (!room || msg.chatHash === room));

async function confirmSafety(page) {
  await page.getByRole('button', { name: '✓ Geverifieerd' }).click();
  await page.waitForFunction(() => !document.getElementById('msg-inp').disabled, null, WAIT);
}

async function send(page, text) {
  await page.fill('#msg-inp', text);
  await page.press('#msg-inp', 'Enter');
}

async function waitForReceived(page, text) {
  await page.locator('#msgs-host .bbl-recv', { hasText: text }).first().waitFor(WAIT);
}

async function warnings(page) {
  return page.locator('#msgs-host .bbl-sys').evaluateAll((nodes) =>
    nodes.map((n) => n.textContent).filter((t) => t.startsWith('[!]') || t.startsWith('[X]')),
  );
}

before(async () => {
  relay = await startRelay();
  pages = await servePagesFor(relay.wsUrl);
  browser = await launchChromium();
  await openUser('A');
  await openUser('B');
});

after(async () => {
  await browser?.close();
  await pages?.close();
  await relay?.kill();
});

test('presence lists show each other, and Verbind prefills the connect screen', async () => {
  const { A, B } = users;
  for (const [me, other] of [[A, B], [B, A]]) {
    await me.page.locator('#ledger-entries .pr-row', { hasText: other.nick }).first().waitFor({ state: 'attached', ...WAIT });
    assert.equal(await me.page.textContent('#ledger-entries .pr-row'), 'WIE IS ONLINE');
    assert.equal(await me.page.locator('#wl-presence-list .pr-welcome-row', { hasText: other.nick }).count(), 1);
    assert.equal(await me.page.textContent('#wl-presence-count'), '1 actief');
  }
  const row = A.page.locator('#ledger-entries .pr-row', { hasText: B.nick });
  await row.getByRole('button', { name: 'Verbind', includeHidden: true }).dispatchEvent('click');
  await A.page.waitForFunction(() => document.getElementById('peer-key').value !== '', null, WAIT);
  const prefilled = JSON.parse(await A.page.inputValue('#peer-key'));
  const full = JSON.parse(B.bundle);
  assert.deepEqual(prefilled, { ecdh: full.ecdh, nick: full.nick }, 'presence carries only ecdh and nick');
  assert.equal(await A.page.inputValue('#peer-name'), B.nick);
  assert.equal(await A.page.isVisible('#conn-scr'), true);
});

let room;

test('A pastes B address, B accepts the prompt, messages go both ways through the relay', async () => {
  const { A, B } = users;
  await A.page.click('#new-btn');
  await A.page.fill('#peer-key', B.bundle);
  await A.page.click('#conn-btn');

  const prompt = B.page.locator('#incoming-request-toast');
  await prompt.waitFor(WAIT);
  assert.equal(await prompt.locator('[data-role="avatar"]').textContent(), A.nick.charAt(0).toUpperCase());
  assert.equal(await prompt.locator('[data-role="nick"]').textContent(), A.nick);
  assert.match(await prompt.textContent(), / Inkomend verzoek/);
  assert.match(await prompt.textContent(), /wil verbinden/);
  // A writes before B has accepted: B's client has pre-joined the room and keeps
  // the packet until the conversation exists.
  await confirmSafety(A.page);
  await send(A.page, 'vroeg bericht van A');
  const deadline = Date.now() + 10000;
  while (!sentPackets(A).some((m) => /^[0-9a-f]{64}$/.test(m.chatHash)) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await prompt.getByRole('button', { name: '>> Accepteer & verbind' }).click();
  await prompt.waitFor({ state: 'detached', ...WAIT });

  for (const user of [A, B]) await user.page.locator('#au-cid-wrap').waitFor(WAIT);
  const cidA = await A.page.textContent('#au-cid');
  assert.equal(cidA, await B.page.textContent('#au-cid'), 'same conversation on both sides');
  await confirmSafety(B.page);
  await waitForReceived(B.page, 'vroeg bericht van A');

  await send(A.page, 'hallo van A');
  await waitForReceived(B.page, 'hallo van A');
  await send(B.page, 'hallo terug van B');
  await waitForReceived(A.page, 'hallo terug van B');

  // One conversation room on the wire, shared by both, every payload in 512-steps.
  const aPackets = sentPackets(A).filter((m) => /^[0-9a-f]{64}$/.test(m.chatHash));
  const bPackets = sentPackets(B).filter((m) => /^[0-9a-f]{64}$/.test(m.chatHash));
  assert.ok(aPackets.length >= 1 && bPackets.length >= 1);
  room = aPackets[0].chatHash;
  assert.ok(room.startsWith(cidA.replace('…', '')));
  for (const msg of [...aPackets, ...bPackets]) {
    assert.equal(msg.chatHash, room);
    const text = JSON.stringify(msg.payload);
    assert.equal(text.length % 512, 0, `payload of ${text.length} characters`);
    assert.match(msg.payload._p, /^a{2,}$/);
    assert.equal(msg.payload.v, undefined);
  }
  // Requests went to B's request room, never in clear.
  const requests = sentPackets(A).filter((m) => m.payload?.pType === 'conn_request_enc');
  assert.ok(requests.length >= 1);
  assert.ok(requests.every((m) => m.chatHash === '__req__' + m.payload.targetHash && !JSON.stringify(m).includes(A.nick)));
  assert.deepEqual(await warnings(A.page), []);
  assert.deepEqual(await warnings(B.page), []);
});

test('an injected garbage packet in the room disturbs nothing', async () => {
  const { A, B } = users;
  assert.ok(room, 'conversation room known');
  const intruder = new WebSocket(relay.wsUrl);
  await new Promise((resolve, reject) => {
    intruder.once('open', resolve);
    intruder.once('error', reject);
  });
  intruder.send(JSON.stringify({ type: 'join', chatHash: room, nick: 'intruder' }));
  const lastSeq = Math.max(...sentPackets(A, room).map((m) => m.seq));
  const garbage = [
    'not json at all',
    '[1,2,3]',
    JSON.stringify({ type: 'packet', chatHash: room, seq: lastSeq + 1, payload: { iv: '00'.repeat(12), ct: 'ab'.repeat(40), _p: 'aa' } }),
    JSON.stringify({ type: 'packet', chatHash: room, seq: lastSeq + 50000, payload: { iv: '00'.repeat(12), ct: 'cd'.repeat(40) } }),
    JSON.stringify({ type: 'packet', chatHash: room, seq: 'x', payload: null }),
    JSON.stringify({ type: 'packet', chatHash: room, seq: 1, payload: { pType: 'presence', nick: '<img src=x onerror=alert(1)>', bundle: '{}' } }),
    `{"type":"packet","chatHash":"${room}","seq":2,"payload":{"__proto__":{"polluted":1},"iv":"zz","ct":"zz"}}`,
    JSON.stringify({ type: 'flush_me', chatHash: room }),
  ];
  for (const text of garbage) intruder.send(text);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  intruder.close();

  await send(A.page, 'na de rommel van A');
  await waitForReceived(B.page, 'na de rommel van A');
  await send(B.page, 'na de rommel van B');
  await waitForReceived(A.page, 'na de rommel van B');
  assert.deepEqual(await warnings(A.page), []);
  assert.deepEqual(await warnings(B.page), []);
  for (const user of [A, B]) {
    assert.equal(await user.page.evaluate(() => ({}).polluted), undefined);
    assert.equal(await user.page.locator('#flush-close-overlay').count(), 0);
    assert.equal(await user.page.textContent('#rl-lbl'), ' Online');
  }
});

test('a relay restart reconnects and the conversation goes on', async () => {
  const { A, B } = users;
  const port = relay.port;
  await relay.kill('SIGKILL');
  for (const user of [A, B]) {
    await user.page.waitForFunction(() => document.getElementById('rl-lbl').textContent !== ' Online', null, WAIT);
  }
  relay = await startRelay({ port });
  for (const user of [A, B]) {
    await user.page.waitForFunction(() => document.getElementById('rl-lbl').textContent === ' Online', null, WAIT);
  }
  await send(A.page, 'na herstart van A');
  await waitForReceived(B.page, 'na herstart van A');
  await send(B.page, 'na herstart van B');
  await waitForReceived(A.page, 'na herstart van B');
  for (const user of [A, B]) assert.equal(await user.page.locator('#flush-close-overlay').count(), 0);
});

test('one prompt for the three copies of a request; none for the answer to the requester', async () => {
  const { A, B } = users;
  assert.equal(await B.page.evaluate(() => window.promptsShown), 1);
  assert.equal(await A.page.evaluate(() => window.promptsShown), 0);
  // A's request went out in three copies, each with its own ephemeral key. B's
  // later copies may have met the restarted relay's closed socket and been skipped.
  for (const [user, min] of [[A, 3], [B, 1]]) {
    const copies = sentPackets(user).filter((m) => m.payload?.pType === 'conn_request_enc');
    assert.ok(copies.length >= min && copies.length <= 3, `${copies.length} copies`);
    assert.equal(new Set(copies.map((m) => m.payload.ephPub)).size, copies.length);
  }
});

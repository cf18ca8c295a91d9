// Two people in two browser windows set up a conversation from each other's
// addresses and exchange packets by copying them from one message view and
// pasting them into the other — no relay involved.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import {
  newClient,
  openApp,
  bundleOf,
  connect,
  verify,
  shownMessages,
  waitForMessageCount,
  copyLastPacket,
  sendText,
  pasteIntoBox,
  pasteIntoInput,
  typeAndSendAll,
  copyLastPackets,
  pasteAll,
  text,
} from './lib/conversation-ui.mjs';

const MARKUP_NAME = '<i>Anna</i> & co <img src=x>';
const DECRYPT_FAILED = 'Ontsleutelen mislukt — controleer of je het goede pakket hebt geplakt.';

async function safetyNumbers(page) {
  await page.click('#safety-show-btn');
  await page.waitForSelector('#sn-modal', { state: 'visible' });
  const nums = await page.locator('#sn-grid > *').allTextContents();
  await page.click('#sn-ok-btn');
  await page.waitForSelector('#sn-modal', { state: 'hidden' });
  return nums;
}

const recvCount = (page) => page.evaluate(() => window.__testMsgsRoot.querySelectorAll('.bbl-recv').length);

// One message from `from` to `to`: typed, copied from the sender's view, pasted.
async function carry(from, to, message, route) {
  await sendText(from, message);
  const packet = await copyLastPacket(from);
  const before = await recvCount(to);
  if (route === 'input') await pasteIntoInput(to, packet);
  else await pasteIntoBox(to, packet);
  await waitForMessageCount(to, 'recv', before + 1);
  return packet;
}

describe('conversation by copy and paste between two windows', () => {
  let server;
  let browser;
  let A;
  let B;

  before(async () => {
    server = await startStaticServer();
    browser = await launchChromium();
    A = await newClient(browser, server.url);
    B = await newClient(browser, server.url);
    await openApp(A.page);
    await openApp(B.page);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('an address on one side and a bare key with line breaks on the other give the same conversation', async () => {
    const bundleA = JSON.parse(await bundleOf(A.page));
    const bundleB = await bundleOf(B.page);
    const bareA = bundleA.ecdh.match(/.{1,40}/g).join('\n');

    await connect(A.page, bundleB);
    await connect(B.page, bareA, MARKUP_NAME);

    // The address names the conversation after its nickname; a bare key takes the typed name.
    assert.equal(await text(A.page, '#ch-nm'), JSON.parse(bundleB).nick);
    for (const sel of ['#ch-nm', '#nav-current', '#conv-list .ci-name']) {
      assert.equal(await text(B.page, sel), MARKUP_NAME, `${sel} shows the name as text`);
    }
    assert.equal(await B.page.locator('#app img, #app i').count(), 0, 'no markup from the name was parsed');

    assert.equal(await text(A.page, '#au-kx'), 'ECDH P-256 + ML-KEM-768');
    assert.equal(await text(B.page, '#au-kx'), 'ECDH P-256');
    const cidA = await text(A.page, '#au-cid');
    assert.match(cidA, /^[0-9a-f]{8}…$/);
    assert.equal(await text(B.page, '#au-cid'), cidA, 'same room on both sides');
    assert.equal(await text(A.page, '#au-rnd'), await text(B.page, '#au-rnd'), 'same starting number');

    const numsA = await safetyNumbers(A.page);
    const numsB = await safetyNumbers(B.page);
    assert.equal(numsA.length, 8);
    for (const n of numsA) assert.match(n, /^\d{5}$/);
    assert.deepEqual(numsB, numsA);
  });

  test('the safety banner blocks the input until "✓ Geverifieerd"', async () => {
    for (const { page } of [A, B]) {
      const inp = page.locator('#msg-inp');
      assert.equal(await inp.isDisabled(), true);
      assert.equal(await inp.getAttribute('placeholder'), 'Verifieer eerst de veiligheidsnummers…');
      assert.equal(await text(page, '#safety-banner span'), '⚠️ Verifieer veiligheidsnummers vóór je berichten stuurt');
      await page.click('#send-btn');
      assert.equal(await page.evaluate(() => window.__testMsgsRoot.querySelectorAll('.bbl-sent').length), 0);

      await verify(page);
      assert.equal(await page.locator('#safety-banner').isVisible(), false);
      assert.equal(await inp.getAttribute('placeholder'), 'Typ een bericht…');
      const lines = (await shownMessages(page)).filter((m) => m.kind === 'sys').map((m) => m.text);
      assert.ok(lines.includes('[✓] Veiligheidsnummers geverifieerd — gesprek beveiligd.'), lines.join(' | '));
    }
  });

  test('a packet copied from the message view opens on the other side, by paste box and by paste detection', async () => {
    const hostile = 'hallo <b>amice</b> & "co" <script>window.__pwned = 1</script>';
    const packet = await carry(A.page, B.page, hostile, 'box');
    const parsed = JSON.parse(packet);
    assert.deepEqual(Object.keys(parsed).slice(0, 5), ['v', 'type', 'seq', 'iv', 'ct']);
    assert.equal(parsed.v, 'quellmar-v2');
    assert.equal(await B.page.locator('#paste-ov').isVisible(), false, 'paste box closes after a good packet');

    const [sent] = (await shownMessages(A.page)).filter((m) => m.kind === 'sent');
    const [recv] = (await shownMessages(B.page)).filter((m) => m.kind === 'recv');
    assert.equal(sent.text, hostile);
    assert.equal(recv.text, hostile);
    assert.equal(await B.page.evaluate(() => window.__pwned), undefined);
    assert.equal(await text(B.page, '#conv-list .ci-prev'), '[RECV] Ontvangen');
    assert.equal(await text(A.page, '#conv-list .ci-prev'), '[SEND] Verstuurd');

    await carry(B.page, A.page, 'terug via plakken', 'input');
    assert.equal(await A.page.inputValue('#msg-inp'), '', 'a detected packet leaves the input');
    const recvA = (await shownMessages(A.page)).filter((m) => m.kind === 'recv');
    assert.deepEqual(recvA.map((m) => m.text), ['terug via plakken']);

    // Ordinary text and JSON without "v" stay in the input as typed text.
    for (const typed of ['gewoon een zin', '{"seq":1,"iv":"aa","ct":"bb"}']) {
      await A.page.fill('#msg-inp', '');
      await pasteIntoInput(A.page, typed);
      await A.page.waitForTimeout(150);
      assert.equal(await A.page.inputValue('#msg-inp'), typed);
    }
    await A.page.fill('#msg-inp', '');
  });

  test('a replayed packet is not opened twice and a tampered one is refused without harm', async () => {
    const sentBefore = (await shownMessages(A.page)).filter((m) => m.kind === 'sent').length;
    await A.page.fill('#msg-inp', 'eenmalig');
    await A.page.click('#send-btn');
    await waitForMessageCount(A.page, 'sent', sentBefore + 1);
    const packet = await copyLastPacket(A.page);
    await pasteIntoBox(B.page, packet);
    await waitForMessageCount(B.page, 'recv', 2);

    const recvBefore = await recvCount(B.page);
    await pasteIntoBox(B.page, packet);
    await B.page.waitForTimeout(300);
    assert.equal(await recvCount(B.page), recvBefore, 'the same packet opens once');
    assert.equal(await text(B.page, '#paste-err'), 'Dit pakket is al gelezen (replay-bescherming).');
    await B.page.click('#paste-cancel-btn');

    await sendText(A.page, 'echt');
    const genuine = await copyLastPacket(A.page);
    const parsed = JSON.parse(genuine);
    const flipped = (parsed.ct[10] === '0' ? '1' : '0');
    const tampered = JSON.stringify({ ...parsed, ct: parsed.ct.slice(0, 10) + flipped + parsed.ct.slice(11) });
    await pasteIntoBox(B.page, tampered);
    await B.page.waitForFunction((t) => document.getElementById('paste-err').textContent === t, DECRYPT_FAILED);
    assert.equal(await recvCount(B.page), recvBefore);

    // The refused copy moved nothing: the genuine packet still opens.
    await B.page.fill('#paste-ta', genuine);
    await B.page.press('#paste-ta', 'Control+Enter');
    await waitForMessageCount(B.page, 'recv', recvBefore + 1);
    assert.equal((await shownMessages(B.page)).filter((m) => m.kind === 'recv').pop().text, 'echt');
  });

  test('twenty messages each way, with post-quantum re-keys in the audit bar', async () => {
    const exchange = async (from, to, label) => {
      const texts = Array.from({ length: 20 }, (_, i) => `${label} ${i}`);
      await typeAndSendAll(from, texts);
      const packets = await copyLastPackets(from, 20);
      assert.equal(new Set(packets).size, 20, 'twenty distinct packets copied');
      await pasteAll(to, packets);
    };
    await exchange(A.page, B.page, 'A→B');
    await exchange(B.page, A.page, 'B→A');

    const [rndA, rndB] = [await text(A.page, '#au-rnd'), await text(B.page, '#au-rnd')];
    const [sendA, recvA] = rndA.slice(1).split('/').map(Number);
    const [sendB, recvB] = rndB.slice(1).split('/').map(Number);
    assert.equal(sendA, recvB, 'A sent what B opened');
    assert.equal(sendB, recvA, 'B sent what A opened');

    for (const { page } of [A, B]) {
      assert.equal(await page.locator('#au-kem-wrap').isVisible(), true);
      assert.ok(Number(await text(page, '#au-kem')) >= 4, 'two re-keys made and two received at least');
      const pq = (await shownMessages(page)).filter((m) => m.kind === 'recv' && m.pq);
      assert.ok(pq.length >= 2, 'received re-key packets carry the post-quantum mark');
    }
    const received = (await shownMessages(B.page)).filter((m) => m.kind === 'recv').map((m) => m.text);
    assert.deepEqual(received.slice(-20), Array.from({ length: 20 }, (_, i) => `A→B ${i}`));
  });
});

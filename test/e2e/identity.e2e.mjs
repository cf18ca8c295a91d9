// The identity card in the built page: a post-quantum identity per load, its
// bundle, avatar, copy button, QR code and the local copy of the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import jsQR from 'jsqr';
import { launchChromium } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import { readCard, canvasPixels, expectedAvatar } from './identity-helpers.mjs';
import { newClient, openApp, connect, freshPeerKey, convCount } from './lib/conversation-ui.mjs';

let browser;
let server;
let context;

before(async () => {
  server = await startStaticServer();
  browser = await launchChromium();
  context = await browser.newContext({ acceptDownloads: true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const click = (page, id) => page.evaluate((i) => document.getElementById(i).click(), id);

test('the page boots with a post-quantum identity on the card', async () => {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/`);
  const card = await readCard(page, { withMlkem: true });

  assert.equal(card.text, card.full, 'the box shows the bundle it holds');
  const bundle = JSON.parse(card.full);
  assert.deepEqual(Object.keys(bundle), ['ecdh', 'nick', 'mlkem']);
  assert.equal(JSON.stringify(bundle), card.full, 'compact, members in order');
  assert.match(bundle.ecdh, /^04[0-9a-f]{128}$/);
  assert.equal(Buffer.from(bundle.ecdh, 'hex').length, 65);
  assert.match(bundle.mlkem, /^[0-9a-f]{2368}$/);
  assert.equal(bundle.nick, card.nick);
  assert.match(card.nick, /^[A-Za-z0-9_\-.!~@#+ ]{1,20}$/);
  assert.ok(card.badgeShown);
  assert.equal(card.badgeText, '⚛ Post-quantum (NIST FIPS 203)');

  const avatar = await canvasPixels(page, '#my-avatar');
  assert.equal(avatar.width, 56);
  assert.deepEqual(avatar.data, await expectedAvatar(bundle.ecdh), 'avatar drawn from the identity hash');

  for (const id of ['#app-logo-cv', '#wl-cv']) {
    const logo = await canvasPixels(page, id);
    assert.ok(logo.data.some((v, i) => i % 4 === 3 && v === 255), `${id} is drawn`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('two loads give two different identities', async () => {
  const page = await context.newPage();
  await page.goto(`${server.url}/`);
  const first = await readCard(page, { withMlkem: true });
  await page.reload();
  const second = await readCard(page, { withMlkem: true });
  const [a, b] = [JSON.parse(first.full), JSON.parse(second.full)];
  assert.notEqual(a.ecdh, b.ecdh);
  assert.notEqual(a.mlkem, b.mlkem);
  assert.notEqual(first.nick, second.nick);
  assert.notDeepEqual(await expectedAvatar(a.ecdh), await expectedAvatar(b.ecdh));
  assert.deepEqual((await canvasPixels(page, '#my-avatar')).data, await expectedAvatar(b.ecdh));
  await page.close();
});

test('copy puts the bundle on the clipboard; the label changes and comes back shorter', async () => {
  const page = await context.newPage();
  await page.goto(`${server.url}/`);
  const card = await readCard(page, { withMlkem: true });
  assert.equal(await page.textContent('#copy-key-btn'), '[COPY] Kopieer adres');
  await click(page, 'copy-key-btn');
  assert.equal(await page.textContent('#copy-key-btn'), 'OK Gekopieerd!');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), card.full);
  await page.waitForFunction(() => document.getElementById('copy-key-btn').textContent === '[COPY] Kopieer', null, {
    timeout: 4000,
  });
  await page.close();
});

test('the QR code is 160 px and decodes to a connectable bundle', async () => {
  const page = await context.newPage();
  await page.goto(`${server.url}/`);
  const card = await readCard(page, { withMlkem: true });
  const panelShown = () => page.evaluate(() => getComputedStyle(document.getElementById('qr-panel')).display !== 'none');
  assert.equal(await panelShown(), false);
  await click(page, 'qr-btn');
  assert.equal(await panelShown(), true);
  const qr = await canvasPixels(page, '#qr-box canvas');
  assert.equal(qr.width, 160);
  assert.equal(qr.height, 160);
  const decoded = jsQR(Uint8ClampedArray.from(qr.data), qr.width, qr.height);
  assert.ok(decoded, 'QR decodes');
  const { ecdh, nick } = JSON.parse(card.full);
  assert.equal(decoded.data, JSON.stringify({ ecdh, nick }));
  assert.equal(decoded.version >= 1 && decoded.version <= 40, true);

  await click(page, 'qr-btn');
  assert.equal(await panelShown(), false);
  await click(page, 'qr-btn');
  assert.equal(await page.locator('#qr-box canvas').count(), 1, 'redrawn, not stacked');
  await page.close();
});

test('the local copy downloads and starts a fresh client from a file', async () => {
  const page = await context.newPage();
  await page.goto(`${server.url}/`);
  const card = await readCard(page, { withMlkem: true });
  const downloadSeen = page.waitForEvent('download');
  await click(page, 'dl-btn');
  const download = await downloadSeen;
  assert.equal(download.suggestedFilename(), 'quellmar-lokaal.html');
  await page.waitForFunction(
    () => [...document.querySelectorAll('body > div')].some((d) => d.textContent.startsWith('[LOCK] Lokale kluis opgeslagen')),
    null,
    { timeout: 3000 },
  );

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quellmar-local-'));
  try {
    const file = path.join(dir, 'quellmar-lokaal.html');
    await download.saveAs(file);
    const html = fs.readFileSync(file, 'utf8');
    assert.ok(html.startsWith('<!DOCTYPE html>'));
    assert.ok(!html.includes(JSON.parse(card.full).ecdh), 'the current identity is not in the file');

    const local = await context.newPage();
    const errors = [];
    local.on('pageerror', (e) => errors.push(e.message));
    await local.goto(pathToFileURL(file).href);
    assert.equal(await local.evaluate(() => document.compatMode), 'CSS1Compat');
    const fresh = await readCard(local, { withMlkem: true });
    assert.notEqual(JSON.parse(fresh.full).ecdh, JSON.parse(card.full).ecdh);
    assert.ok(fresh.badgeShown);
    assert.deepEqual(errors, []);
    await local.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  await page.close();
});

test('"Nieuw adres": no question without conversations; with one, declining keeps everything', async () => {
  const { page, context, dialogs } = await newClient(browser, server.url);
  try {
    await openApp(page);
    const first = await readCard(page, { withMlkem: true });
    const renewed = async (old) => {
      await page.click('#regen-btn');
      await page.waitForFunction((o) => document.getElementById('my-key-prev').dataset.full !== o, old);
      return readCard(page, { withMlkem: true });
    };
    const second = await renewed(first.full);
    assert.deepEqual(dialogs, [], 'nothing asked');
    assert.notEqual(JSON.parse(second.full).ecdh, JSON.parse(first.full).ecdh);
    assert.ok(second.badgeShown);
    assert.deepEqual((await canvasPixels(page, '#my-avatar')).data, await expectedAvatar(JSON.parse(second.full).ecdh));

    await connect(page, await freshPeerKey(page), 'Karin');
    page.__dialogAnswer = false;
    await page.click('#regen-btn');
    await page.waitForTimeout(300);
    assert.deepEqual(dialogs, [{ type: 'confirm', message: 'Nieuwe identiteit aanmaken? Alle gesprekken worden beëindigd.' }]);
    assert.equal((await readCard(page)).full, second.full);
    assert.equal(await convCount(page), 1);

    page.__dialogAnswer = true;
    const third = await renewed(second.full);
    assert.notEqual(JSON.parse(third.full).ecdh, JSON.parse(second.full).ecdh);
    assert.equal(await convCount(page), 0);
    assert.equal(await page.locator('#welcome').isVisible(), true);
  } finally {
    await context.close();
  }
});

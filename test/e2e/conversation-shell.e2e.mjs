// The application layer's frame in one window: the conversation limit, going
// back from the connect screen, removing and ending conversations, the safety
// block per conversation, the narrow-screen sidebar, the app menu, opening by
// "#app", the growing input and the self-destruct sweep (on the page clock).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import { distDir } from './lib/paths.mjs';
import {
  newClient,
  openApp,
  connect,
  verify,
  freshPeerKey,
  shownMessages,
  sendText,
  convCount,
  text,
} from './lib/conversation-ui.mjs';

const LIMIT_TEXT = 'Je hebt al 3 gesprekken. Sluit er eerst één.';
const display = (page, id) => page.evaluate((i) => getComputedStyle(document.getElementById(i)).display, id);
const itemByName = (page, name) => page.locator('#conv-list .ci-item', { has: page.locator('.ci-name', { hasText: name }) });

describe('application shell', () => {
  let server;
  let browser;

  before(async () => {
    server = await startStaticServer();
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('conversation list: back from connect, the limit of three, removing and ending', async () => {
    const { page, context, dialogs } = await newClient(browser, server.url);
    await openApp(page);
    assert.equal(await page.locator('#empty-hint').isVisible(), true);
    assert.equal(await display(page, 'nav-home'), 'none', 'no breadcrumb on the welcome screen');

    await connect(page, await freshPeerKey(page), 'Een');
    // The conversation avatar is the fractal drawn from the chat id, in header and list.
    for (const sel of ['#ch-av canvas', '#conv-list .ci-item canvas']) {
      await page.waitForFunction((s) => {
        const c = document.querySelector(s);
        return c && c.getContext('2d').getImageData(0, 0, 40, 40).data.some((v, i) => i % 4 === 3 && v > 0);
      }, sel);
    }
    await verify(page);
    await connect(page, await freshPeerKey(page), 'Twee');
    assert.equal(await page.locator('#empty-hint').isVisible(), false);

    // Showing "Een", then "+" and "<- Terug", returns to "Een" rather than to the welcome screen.
    await itemByName(page, 'Een').click();
    assert.equal(await text(page, '#ch-nm'), 'Een');
    assert.equal(await text(page, '#nav-current'), 'Een');
    await page.click('#new-btn');
    assert.equal(await page.locator('#conn-scr').isVisible(), true);
    assert.equal(await page.locator('#nav-current').isVisible(), false, 'connect screen has no current label');
    await page.click('#conn-cancel-btn');
    assert.equal(await page.locator('#chat-head').isVisible(), true);
    assert.equal(await text(page, '#ch-nm'), 'Een');

    // The safety block belongs to the conversation: verified "Een" is open, "Twee" is blocked.
    assert.equal(await page.locator('#msg-inp').isDisabled(), false);
    assert.equal(await page.locator('#safety-banner').isVisible(), false);
    await itemByName(page, 'Twee').click();
    assert.equal(await page.locator('#msg-inp').isDisabled(), true);
    assert.equal(await page.locator('#safety-banner').isVisible(), true);
    await itemByName(page, 'Een').click();
    assert.equal(await page.locator('#msg-inp').isDisabled(), false);

    await connect(page, await freshPeerKey(page), 'Drie', { byKeys: true });
    assert.equal(await page.locator('#new-btn').isDisabled(), true);
    await page.click('#nav-home');
    assert.equal(await page.locator('#welcome').isVisible(), true);
    await page.click('#wl-new-btn');
    const toast = page.locator('.toast', { hasText: LIMIT_TEXT });
    await toast.waitFor();
    assert.equal(await toast.evaluate((t) => getComputedStyle(t).whiteSpace), 'nowrap');
    assert.equal(await page.locator('#conn-scr').isVisible(), false, 'the connect screen stays closed');

    // Remove "Twee" from the list: declining keeps it, accepting drops it.
    await itemByName(page, 'Een').click();
    page.__dialogAnswer = false;
    await itemByName(page, 'Twee').hover();
    await itemByName(page, 'Twee').locator('.ci-del').click();
    assert.equal(await convCount(page), 3);
    page.__dialogAnswer = true;
    await itemByName(page, 'Twee').hover();
    await itemByName(page, 'Twee').locator('.ci-del').click();
    assert.equal(await convCount(page), 2);
    assert.equal(dialogs.at(-1).message, 'Gesprek met Twee verwijderen?');
    assert.equal(await text(page, '#ch-nm'), 'Een', 'removing another conversation keeps the shown one');
    assert.equal(await page.locator('#new-btn').isDisabled(), false);

    // "✕ Sluit" ends the shown one and shows the first that remains; the last one leaves the welcome screen.
    await page.click('#end-btn');
    assert.equal(dialogs.at(-1).message, 'Gesprek met Een sluiten?');
    assert.equal(await text(page, '#ch-nm'), 'Drie');
    await page.click('#end-btn');
    assert.equal(await convCount(page), 0);
    assert.equal(await page.locator('#welcome').isVisible(), true);
    assert.equal(await page.locator('#empty-hint').isVisible(), true);
    await context.close();
  });

  test('chat header: test message, self-destruct setting and growing input', async () => {
    const { page, context, dialogs } = await newClient(browser, server.url);
    await openApp(page);
    await page.evaluate(() => document.getElementById('test-btn').click());
    assert.deepEqual(dialogs.at(-1), { type: 'alert', message: '[!] Geen verbinding actief. Verbind eerst met je amice.' });

    await connect(page, await freshPeerKey(page), 'Proef');
    await verify(page);
    await page.click('#test-btn');
    await page.waitForFunction(() => window.__testMsgsRoot.querySelectorAll('.bbl-sent').length === 1);
    const msgs = await shownMessages(page);
    assert.ok(msgs.some((m) => m.kind === 'sys' && m.text === '[TEST] Test-bericht verstuurd. Kijk of je amice het ontvangt.'));
    assert.match(msgs.find((m) => m.kind === 'sent').text, /^\[TEST\] Ping \d{2}:\d{2}:\d{2}$/);

    const labels = [];
    for (let i = 0; i < 4; i++) {
      await page.click('#destruct-btn');
      labels.push(await text(page, '#destruct-btn'));
    }
    assert.deepEqual(labels, ['[TTL] Wis na 5min', '[TTL] Wis na 10min', '[TTL] Wis na 30min', '[TTL] Auto-wis']);
    const notices = (await shownMessages(page)).filter((m) => m.kind === 'sys').slice(-4).map((m) => m.text);
    assert.deepEqual(notices, [
      '[DEL] Berichten verdwijnen na 5 minuten.',
      '[DEL] Berichten verdwijnen na 10 minuten.',
      '[DEL] Berichten verdwijnen na 30 minuten.',
      'Auto-wis uitgeschakeld.',
    ]);

    // Shift+Enter inserts a line; the area grows to 128 px and then scrolls.
    await page.click('#msg-inp');
    for (let i = 0; i < 12; i++) {
      await page.keyboard.type(`regel ${i}`);
      await page.keyboard.press('Shift+Enter');
    }
    const area = await page.evaluate(() => {
      const el = document.getElementById('msg-inp');
      return { height: el.style.height, overflow: el.style.overflowY, lines: el.value.split('\n').length };
    });
    assert.deepEqual(area, { height: '128px', overflow: 'auto', lines: 13 });
    assert.equal((await shownMessages(page)).filter((m) => m.kind === 'sent').length, 1, 'Shift+Enter does not send');
    await context.close();
  });

  test('narrow window: sidebar slides in over a dimmed page; the app menu closes on outside clicks', async () => {
    const { page, context } = await newClient(browser, server.url, { viewport: { width: 600, height: 800 } });
    await openApp(page);
    const sidebarX = () => page.locator('#sidebar-panel').evaluate((el) => el.getBoundingClientRect().right);
    assert.ok((await sidebarX()) <= 0, 'off-screen at first');
    await page.click('#top-menu-btn');
    await page.waitForFunction(() => document.getElementById('sidebar-panel').getBoundingClientRect().left === 0);
    assert.equal(await page.locator('#mob-ov').isVisible(), true);
    await page.mouse.click(590, 400);
    await page.waitForFunction(() => document.getElementById('sidebar-panel').getBoundingClientRect().right <= 0);
    assert.equal(await page.locator('#mob-ov').isVisible(), false);

    await page.click('#app-menu-btn');
    assert.equal(await page.locator('#app-menu').isVisible(), true);
    await page.click('#welcome h1');
    assert.equal(await page.locator('#app-menu').isVisible(), false);
    await page.click('#app-menu-btn');
    await page.click('#app-menu-site');
    assert.equal(await page.locator('#app').isVisible(), false);
    assert.equal(await page.locator('#app-menu').isVisible(), false);
    assert.equal(await page.evaluate(() => document.body.style.overflow), '');
    await context.close();
  });

  test('"#app" opens the layer at once; closing and reopening keeps the session flag', async () => {
    const { page, context } = await newClient(browser, server.url, { hash: '#app' });
    assert.equal(await page.locator('#app').isVisible(), true);
    assert.equal(await page.evaluate(() => document.body.style.overflow), 'hidden');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('ql-ext-checked')), '1');
    await page.click('#app-logo-btn');
    assert.equal(await page.locator('#app').isVisible(), false);
    await openApp(page);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('ql-ext-checked')), '1');
    assert.equal(await page.evaluate(() => document.getElementById('msgs-host').shadowRoot), null, 'the message view is closed to page script');
    await context.close();
  });

  test('self-destruct: the sweep drops expired messages of a conversation that is not shown', async () => {
    const { page, context } = await newClient(browser, server.url, { clock: true });
    await openApp(page);
    await connect(page, await freshPeerKey(page), 'Wis');
    await verify(page);
    await connect(page, await freshPeerKey(page), 'Ander');
    await itemByName(page, 'Wis').click();

    await page.click('#destruct-btn');
    assert.equal(await page.locator('#destruct-btn').evaluate((b) => b.style.color), 'rgb(245, 158, 11)');
    await sendText(page, 'oud bericht');
    await page.clock.fastForward('04:00');
    await sendText(page, 'jong bericht');
    await itemByName(page, 'Ander').click();
    assert.equal(await text(page, '#destruct-btn'), '[TTL] Auto-wis', 'the setting belongs to its conversation');

    await page.clock.fastForward('01:20');
    await itemByName(page, 'Wis').click();
    assert.equal(await text(page, '#destruct-btn'), '[TTL] Wis na 5min');
    let msgs = await shownMessages(page);
    assert.deepEqual(msgs.filter((m) => m.kind === 'sent').map((m) => m.text), ['jong bericht']);
    assert.ok(msgs.some((m) => m.text === '[DEL] Berichten verdwijnen na 5 minuten.'), 'system lines stay');
    assert.ok(msgs.some((m) => m.text.startsWith(' Verbonden met Wis!')), 'older system lines stay too');

    // A message drawn while its conversation is shown is gone once its five minutes are over.
    await sendText(page, 'vervaagt');
    await page.clock.fastForward('05:01');
    await page.clock.runFor(800);
    msgs = await shownMessages(page);
    assert.equal(msgs.some((m) => m.text === 'vervaagt'), false);
    assert.equal(await page.evaluate(() => window.__testMsgsRoot.firstChild.nodeName), 'STYLE', 'redraws keep the sheet first');
    await context.close();
  });

  test('under a policy that admits only nonced style elements, the message view keeps its look', async () => {
    const nonce = 'dGVzdC1ub25jZQ';
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quellmar-csp-'));
    const html = fs.readFileSync(path.join(distDir, 'index.html'), 'utf8').replaceAll('QUELLMAR_STYLE_NONCE', nonce);
    fs.writeFileSync(path.join(dir, 'index.html'), html);
    const strict = await startStaticServer({
      dir,
      headers: { 'content-security-policy': `default-src 'self'; script-src 'unsafe-inline'; style-src 'nonce-${nonce}'; connect-src *` },
    });
    try {
      const { page, context } = await newClient(browser, strict.url);
      const refused = [];
      page.on('console', (m) => {
        if (/Content Security Policy/i.test(m.text())) refused.push(m.text());
      });
      await openApp(page);
      await connect(page, await freshPeerKey(page), 'Stijl');
      await verify(page);
      await sendText(page, 'opgemaakt');
      const look = await page.evaluate(() => {
        const bubble = window.__testMsgsRoot.querySelector('.bbl-sent');
        const cs = getComputedStyle(bubble);
        return { background: cs.backgroundColor, radius: cs.borderBottomRightRadius };
      });
      assert.deepEqual(look, { background: 'rgb(0, 255, 157)', radius: '4px' });
      assert.deepEqual(refused.filter((t) => /style/i.test(t)), []);
      await context.close();
    } finally {
      await strict.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

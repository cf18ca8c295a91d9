// Drives the application layer of the built page the way a user does: open the
// layer, connect, verify, type, copy a packet from the message view and paste it
// on the other side.
//
// The message view lives in a closed shadow root that page script cannot reach.
// The test context records that one root through an init script (the shipped page
// is not changed), so the tests can read the messages and find the buttons in it;
// clicks are still real mouse clicks at the element's position.
import assert from 'node:assert/strict';

const CLIPBOARD = ['clipboard-read', 'clipboard-write'];

function recordMessageRoot() {
  const attach = Element.prototype.attachShadow;
  Element.prototype.attachShadow = function attachShadow(init) {
    const root = attach.call(this, init);
    if (this.id === 'msgs-host') Object.defineProperty(window, '__testMsgsRoot', { value: root });
    return root;
  };
}

export async function newClient(browser, url, { hash = '', viewport, clock = false } = {}) {
  const context = await browser.newContext({ permissions: CLIPBOARD, viewport: viewport ?? { width: 1280, height: 860 } });
  await context.addInitScript(recordMessageRoot);
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push({ type: dialog.type(), message: dialog.message() });
    const answer = page.__dialogAnswer ?? true;
    if (dialog.type() === 'confirm' && !answer) await dialog.dismiss();
    else await dialog.accept();
  });
  if (clock) await page.clock.install();
  await page.goto(`${url}/${hash}`);
  await page.waitForFunction(() => (document.getElementById('my-key-prev')?.getAttribute('data-full') || '').includes('"mlkem"'));
  return { context, page, dialogs };
}

export const bundleOf = (page) => page.getAttribute('#my-key-prev', 'data-full');

export async function openApp(page) {
  await page.click('#open-app-btn');
  await page.waitForSelector('#app', { state: 'visible' });
}

export const convCount = (page) => page.locator('#conv-list .ci-item').count();

// A valid P-256 public key of nobody in particular, as 130 hex digits.
export function freshPeerKey(page) {
  return page.evaluate(async () => {
    const kp = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
    const raw = new Uint8Array(await crypto.subtle.exportKey('raw', kp.publicKey));
    return Array.from(raw, (b) => b.toString(16).padStart(2, '0')).join('');
  });
}

// `byKeys` submits with Ctrl+Enter in the address field instead of the button.
export async function connect(page, key, name, { byKeys = false } = {}) {
  const before = await convCount(page);
  await page.click('#new-btn');
  await page.waitForSelector('#conn-scr', { state: 'visible' });
  // The screen puts the cursor in the address field a moment after it opens. A fill
  // is a focus and a separate typing step, so a name typed before that moment can
  // land in the address field; type only once the cursor has settled, as a user does.
  await page.waitForFunction(() => document.activeElement?.id === 'peer-key');
  if (name !== undefined) await page.fill('#peer-name', name);
  await page.fill('#peer-key', key);
  if (byKeys) await page.press('#peer-key', 'Control+Enter');
  else await page.click('#conn-btn');
  await page.waitForFunction((n) => document.querySelectorAll('#conv-list .ci-item').length === n, before + 1);
  await page.waitForSelector('#chat-head', { state: 'visible' });
}

export async function verify(page) {
  await page.click('#safety-ok-btn');
  await page.waitForFunction(() => !document.getElementById('msg-inp').disabled);
}

// Every drawn message as { kind: 'sent' | 'recv' | 'sys' | 'file', text, pq }.
export function shownMessages(page) {
  return page.evaluate(() => {
    const root = window.__testMsgsRoot;
    if (!root) return [];
    return [...root.children]
      .filter((n) => n.nodeName !== 'STYLE')
      .map((row) => {
        const bubble = row.querySelector('.bbl-sent, .bbl-recv, .bbl-sys, .file-box');
        const kind = { 'bbl-sent': 'sent', 'bbl-recv': 'recv', 'bbl-sys': 'sys', 'file-box': 'file' }[bubble?.className] ?? '?';
        const pq = [...row.querySelectorAll('.ts span')].some((s) => s.textContent === '⚛');
        return { kind, text: bubble?.textContent ?? '', pq };
      });
  });
}

export async function waitForMessageCount(page, kind, count) {
  await page.waitForFunction(
    ({ kind, count }) => {
      const root = window.__testMsgsRoot;
      return root && root.querySelectorAll(`.bbl-${kind}`).length >= count;
    },
    { kind, count },
  );
}

// Real mouse click on an element inside the message view, found by a function of
// the root that returns it.
export async function clickInMessages(page, find) {
  const box = await page.evaluate((source) => {
    // eslint-disable-next-line no-new-func
    const target = new Function('root', `return (${source})(root);`)(window.__testMsgsRoot);
    if (!target) return null;
    target.scrollIntoView({ block: 'center' });
    const r = target.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2, text: target.textContent };
  }, find.toString());
  assert.ok(box, 'element in the message view');
  await page.mouse.click(box.x, box.y);
  return box;
}

// Opens the packet box of the last sent message, presses its copy button and
// returns what landed on the clipboard.
export async function copyLastPacket(page) {
  await clickInMessages(page, (root) => [...root.querySelectorAll('.auto-sent')].pop());
  await clickInMessages(page, (root) => [...root.querySelectorAll('.copy-btn')].pop());
  return page.evaluate(() => navigator.clipboard.readText());
}

export async function sendText(page, text) {
  const before = await page.evaluate(() => window.__testMsgsRoot?.querySelectorAll('.bbl-sent').length ?? 0);
  await page.fill('#msg-inp', text);
  await page.press('#msg-inp', 'Enter');
  await waitForMessageCount(page, 'sent', before + 1);
}

// Paste box route: "[RECV]", paste, "Lezen".
export async function pasteIntoBox(page, packet) {
  await page.click('#paste-btn');
  await page.fill('#paste-ta', packet);
  await page.click('#paste-read-btn');
}

// Paste detection route: a real Ctrl+V into the message input.
export async function pasteIntoInput(page, packet) {
  await page.evaluate((text) => navigator.clipboard.writeText(text), packet);
  await page.click('#msg-inp');
  await page.keyboard.press('Control+V');
}

export const text = (page, selector) => page.locator(selector).textContent();

// Bulk forms for long exchanges: the same handlers, driven from inside the page so
// that forty messages do not cost hundreds of round trips to the browser.

// Types each text and presses Enter; resolves when all are shown as sent.
export function typeAndSendAll(page, texts) {
  return page.evaluate(async (list) => {
    const root = window.__testMsgsRoot;
    const inp = document.getElementById('msg-inp');
    for (const t of list) {
      const before = root.querySelectorAll('.bbl-sent').length;
      inp.value = t;
      inp.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      while (root.querySelectorAll('.bbl-sent').length === before) await new Promise((r) => setTimeout(r, 5));
    }
  }, texts);
}

// Presses the copy button of each of the last n sent messages and collects what
// each press put on the clipboard.
export function copyLastPackets(page, n) {
  return page.evaluate(async (count) => {
    const buttons = [...window.__testMsgsRoot.querySelectorAll('.copy-btn')].slice(-count);
    const out = [];
    for (const btn of buttons) {
      btn.click();
      let text = '';
      for (let i = 0; i < 200 && !text.startsWith('{'); i++) {
        await new Promise((r) => setTimeout(r, 5));
        text = await navigator.clipboard.readText();
      }
      out.push(text);
      await navigator.clipboard.writeText('');
    }
    return out;
  }, n);
}

// Opens each packet in turn, alternately through the paste box and by a paste
// into the message input; resolves when all of them are shown as received.
export function pasteAll(page, packets) {
  return page.evaluate(async (list) => {
    const root = window.__testMsgsRoot;
    const tick = () => new Promise((r) => setTimeout(r, 5));
    for (let i = 0; i < list.length; i++) {
      const before = root.querySelectorAll('.bbl-recv').length;
      if (i % 2) {
        const inp = document.getElementById('msg-inp');
        inp.value = list[i];
        inp.dispatchEvent(new Event('paste', { bubbles: true }));
      } else {
        document.getElementById('paste-btn').click();
        document.getElementById('paste-ta').value = list[i];
        document.getElementById('paste-read-btn').click();
      }
      for (let w = 0; w < 2000 && root.querySelectorAll('.bbl-recv').length === before; w++) await tick();
      if (root.querySelectorAll('.bbl-recv').length === before) throw new Error(`packet ${i} did not open: ${document.getElementById('paste-err').textContent}`);
    }
  }, packets);
}

// Ending or removing a conversation zeroes both of its chain keys, and only its own.
//
// The shipped page publishes no key material, so this test serves a variant of the
// built page whose main script is bundled from the same sources plus one line that
// hands the conversation list to the test. Everything else is the built page.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build } from 'esbuild';
import { launchChromium } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import { distDir, repoRoot } from './lib/paths.mjs';
import { newClient, openApp, connect, freshPeerKey } from './lib/conversation-ui.mjs';

async function buildInspectablePage(outDir) {
  const src = path.join(repoRoot, 'web', 'index', 'src');
  const deployment = JSON.parse(fs.readFileSync(path.join(repoRoot, 'config', 'deployment.json'), 'utf8'));
  const entry = [
    `import ${JSON.stringify(path.join(src, 'main.js'))};`,
    `import { convs } from ${JSON.stringify(path.join(src, 'session', 'conversations.js'))};`,
    'window.__testConvs = convs;',
  ].join('\n');
  const result = await build({
    stdin: { contents: entry, resolveDir: src, loader: 'js' },
    bundle: true,
    format: 'iife',
    target: 'es2022',
    write: false,
    define: { QUELLMAR_DEPLOYMENT: JSON.stringify(deployment) },
    logLevel: 'silent',
  });
  const script = result.outputFiles[0].text.replace(/<\/(script)/gi, '<\\/$1');
  const html = fs.readFileSync(path.join(distDir, 'index.html'), 'utf8');
  // The main script is the page's last script element.
  const start = html.lastIndexOf('<script>');
  const end = html.indexOf('</script>', start);
  assert.ok(start > 0 && end > start, 'built page has a main script');
  const page = `${html.slice(0, start)}<script>${script}${html.slice(end)}`;
  fs.writeFileSync(path.join(outDir, 'index.html'), page);
  fs.copyFileSync(path.join(distDir, 'relay-feed.html'), path.join(outDir, 'relay-feed.html'));
}

// Keeps the key arrays of every conversation by name, as they are right now.
const holdKeys = (page) =>
  page.evaluate(() => {
    window.__held = Object.fromEntries(window.__testConvs.map((c) => [c.name, [c.sendChainKey, c.recvChainKey]]));
  });

const heldKeys = (page, name) =>
  page.evaluate((n) => window.__held[n].map((k) => ({ length: k.length, zero: k.every((b) => b === 0) })), name);

describe('ending a conversation wipes its chain keys', () => {
  let dir;
  let server;
  let browser;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quellmar-wipe-'));
    await buildInspectablePage(dir);
    server = await startStaticServer({ dir });
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('remove from the list, "✕ Sluit", and the last conversation', async () => {
    const { page, context } = await newClient(browser, server.url);
    await openApp(page);
    for (const name of ['Een', 'Twee', 'Drie']) await connect(page, await freshPeerKey(page), name);

    await holdKeys(page);
    for (const name of ['Een', 'Twee', 'Drie']) {
      assert.deepEqual(await heldKeys(page, name), [{ length: 32, zero: false }, { length: 32, zero: false }], name);
    }

    const item = page.locator('#conv-list .ci-item', { has: page.locator('.ci-name', { hasText: 'Twee' }) });
    await item.hover();
    await item.locator('.ci-del').click();
    assert.deepEqual(await heldKeys(page, 'Twee'), [{ length: 32, zero: true }, { length: 32, zero: true }]);
    assert.deepEqual(await heldKeys(page, 'Drie'), [{ length: 32, zero: false }, { length: 32, zero: false }], 'others untouched');
    assert.deepEqual(await page.evaluate(() => window.__testConvs.map((c) => c.name)), ['Een', 'Drie']);

    // "Drie" is on screen; closing it wipes it and shows "Een", whose keys stay.
    await holdKeys(page);
    await page.click('#end-btn');
    assert.deepEqual(await heldKeys(page, 'Drie'), [{ length: 32, zero: true }, { length: 32, zero: true }]);
    assert.deepEqual(await heldKeys(page, 'Een'), [{ length: 32, zero: false }, { length: 32, zero: false }]);
    assert.equal(await page.locator('#ch-nm').textContent(), 'Een');

    await holdKeys(page);
    await page.click('#end-btn');
    assert.deepEqual(await heldKeys(page, 'Een'), [{ length: 32, zero: true }, { length: 32, zero: true }]);
    assert.equal(await page.evaluate(() => window.__testConvs.length), 0);
    assert.equal(await page.locator('#welcome').isVisible(), true);
    await context.close();
  });

  test('"↺ Nieuw adres" ends every conversation and shows the welcome screen', async () => {
    const { page, context, dialogs } = await newClient(browser, server.url);
    await openApp(page);
    const oldBundle = await page.getAttribute('#my-key-prev', 'data-full');
    for (const name of ['Een', 'Twee']) await connect(page, await freshPeerKey(page), name);
    await holdKeys(page);
    await page.click('#regen-btn');
    await page.waitForFunction((old) => {
      const now = document.getElementById('my-key-prev').getAttribute('data-full');
      return now && now !== old;
    }, oldBundle);
    assert.equal(dialogs.at(-1).message, 'Nieuwe identiteit aanmaken? Alle gesprekken worden beëindigd.');
    for (const name of ['Een', 'Twee']) {
      assert.deepEqual(await heldKeys(page, name), [{ length: 32, zero: true }, { length: 32, zero: true }], name);
    }
    assert.equal(await page.locator('#conv-list .ci-item').count(), 0);
    assert.equal(await page.locator('#welcome').isVisible(), true);
    assert.equal(await page.locator('#empty-hint').isVisible(), true);
    assert.equal(await page.locator('#new-btn').isDisabled(), false);
    await context.close();
  });

  test('the shipped page publishes no conversation list', async () => {
    const shipped = await startStaticServer();
    try {
      const { page, context } = await newClient(browser, shipped.url);
      assert.equal(await page.evaluate(() => typeof window.__testConvs), 'undefined');
      await context.close();
    } finally {
      await shipped.close();
    }
  });
});

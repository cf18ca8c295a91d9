// The relay configuration step: in the desktop host the page asks the host's
// bridge for the relay addresses; a missing or failing bridge leaves the defaults.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium } from './lib/browser.mjs';
import { startStaticServer } from './lib/static-server.mjs';
import { startRelay } from './lib/relay-harness.mjs';
import { repoRoot } from './lib/paths.mjs';

const WAIT = { timeout: 15000 };
const DEPLOYMENT = JSON.parse(fs.readFileSync(path.join(repoRoot, 'config', 'deployment.json'), 'utf8'));

let relay;
let server;
let browser;

before(async () => {
  relay = await startRelay();
  server = await startStaticServer();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await relay?.kill();
});

// Stands in for the host's bridge; `answer` is what get_relay_config gives.
function bridgeScript({ answer, fail }) {
  window.quellmar = Object.freeze({
    invoke: (name) => {
      window.bridgeCalls = [...(window.bridgeCalls || []), name];
      if (fail) return Promise.reject(new Error(fail));
      return new Promise((resolve) => setTimeout(() => resolve(answer), 300));
    },
  });
}

async function configuredRelay(init) {
  const context = await browser.newContext();
  if (init) await context.addInitScript(bridgeScript, init);
  const page = await context.newPage();
  await page.goto(server.url);
  await page.evaluate(() => window._QUELLMAR_RELAY_READY);
  const result = await page.evaluate(() => ({
    relay: window._QUELLMAR_RELAY,
    onion: window._QUELLMAR_RELAY_ONION,
    calls: window.bridgeCalls || [],
  }));
  return { page, context, ...result };
}

test('host answer, host answer as JSON text, failures and no bridge', async () => {
  const hostConfig = { relay_url: relay.wsUrl, relay_onion: 'ws://example7.onion', version: '0.2.0', app_identifier: DEPLOYMENT.app_identifier };
  const defaults = { relay: DEPLOYMENT.relay_url, onion: DEPLOYMENT.relay_onion };
  const cases = [
    { name: 'no bridge', init: null, want: defaults, calls: [] },
    { name: 'host object', init: { answer: hostConfig }, want: { relay: relay.wsUrl, onion: 'ws://example7.onion' }, calls: ['get_relay_config'] },
    { name: 'host JSON text', init: { answer: JSON.stringify(hostConfig) }, want: { relay: relay.wsUrl, onion: 'ws://example7.onion' }, calls: ['get_relay_config'] },
    { name: 'host error', init: { fail: 'kapot' }, want: defaults, calls: ['get_relay_config'] },
    { name: 'incomplete answer', init: { answer: { relay_url: relay.wsUrl } }, want: defaults, calls: ['get_relay_config'] },
  ];
  for (const c of cases) {
    const got = await configuredRelay(c.init);
    assert.deepEqual({ relay: got.relay, onion: got.onion }, c.want, c.name);
    assert.deepEqual(got.calls, c.calls, c.name);
    await got.context.close();
  }
});

test('the link uses the address the host gave, even when it answers late', async () => {
  const hostConfig = { relay_url: relay.wsUrl, relay_onion: '', version: '0.2.0', app_identifier: DEPLOYMENT.app_identifier };
  const context = await browser.newContext();
  await context.addInitScript(bridgeScript, { answer: hostConfig });
  const page = await context.newPage();
  await page.goto(`${server.url}/#app`);
  await page.waitForFunction(() => document.getElementById('rl-lbl')?.textContent === ' Online', null, WAIT);
  await context.close();
});

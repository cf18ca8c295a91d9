// The real relay on a free loopback port, and the built pages pointed at it.
// The page keeps its production configuration path: in a plain browser it takes
// the built-in default relay address, so the test serves a copy of dist/ whose
// default (the deployment's relay_url) names the test relay instead.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { distDir, repoRoot, relayBin } from './paths.mjs';
import { startStaticServer } from './static-server.mjs';

const DEPLOYMENT = JSON.parse(fs.readFileSync(path.join(repoRoot, 'config', 'deployment.json'), 'utf8'));

export function findRelayBinary() {
  const candidates = [
    process.env.QUELLMAR_RELAY_BIN,
    path.join(repoRoot, 'build-relay', 'relay', 'quellmar-relay'),
    relayBin,
  ].filter(Boolean);
  const found = candidates.find((file) => fs.existsSync(file));
  if (!found) throw new Error(`relay binary not found (tried ${candidates.join(', ')}); build the quellmar-relay target`);
  return found;
}

// Starts the relay; port 0 picks a free one, read back from its first stdout line.
export async function startRelay({ port = 0, flushPeriodS, extraArgs = [] } = {}) {
  const args = ['--port', String(port), '--bind', '127.0.0.1', '--quiet', ...extraArgs];
  if (flushPeriodS) args.push('--flush-period-s', String(flushPeriodS));
  const child = spawn(findRelayBinary(), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const lines = readline.createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once('line', resolve)),
    exited.then((code) => {
      throw new Error(`relay exited early with ${code}`);
    }),
    new Promise((_, reject) => setTimeout(() => reject(new Error('relay did not report its port')), 10000)),
  ]);
  const match = /listening on 127\.0\.0\.1:(\d+)/.exec(first);
  if (!match) {
    child.kill('SIGKILL');
    throw new Error(`unexpected relay output: ${first}`);
  }
  lines.on('line', () => {});
  const boundPort = Number(match[1]);
  return {
    port: boundPort,
    wsUrl: `ws://127.0.0.1:${boundPort}`,
    httpUrl: `http://127.0.0.1:${boundPort}`,
    // SIGKILL is a crash: sockets drop without a close frame, as in a relay restart.
    kill: async (signal = 'SIGKILL') => {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      await exited;
    },
  };
}

// A copy of the built pages whose default relay is wsUrl, served on loopback.
export async function servePagesFor(wsUrl) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quellmar-relay-pages-'));
  for (const name of ['index.html', 'relay-feed.html']) {
    const text = fs.readFileSync(path.join(distDir, name), 'utf8');
    fs.writeFileSync(path.join(dir, name), text.split(DEPLOYMENT.relay_url).join(wsUrl));
  }
  const server = await startStaticServer({ dir });
  return {
    url: server.url,
    close: async () => {
      await server.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Test-only: the message view lives in a closed shadow root; open it so that the
// test can read what the user sees.
export const OPEN_SHADOW_ROOTS = () => {
  const attach = Element.prototype.attachShadow;
  Element.prototype.attachShadow = function attachOpen(init) {
    return attach.call(this, { ...init, mode: 'open' });
  };
};

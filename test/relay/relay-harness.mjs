// Starts the relay binary on a free loopback port and gives tests small
// WebSocket clients that queue what they receive.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function relayBinary() {
  const bin = process.env.QUELLMAR_RELAY_BIN || path.join(repoRoot, 'build', 'relay', 'quellmar-relay');
  if (!existsSync(bin)) {
    throw new Error(`relay binary not found at ${bin}: build the quellmar-relay target or set QUELLMAR_RELAY_BIN`);
  }
  return bin;
}

export async function startRelay(args = []) {
  const proc = spawn(relayBinary(), ['--port', '0', '--quiet', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('relay did not start')), 5000);
    proc.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n')[0];
      const m = /^listening on 127\.0\.0\.1:(\d+)$/.exec(line);
      if (out.includes('\n')) {
        clearTimeout(timer);
        if (m) resolve(Number(m[1]));
        else reject(new Error(`unexpected first line: ${line}`));
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`relay exited early (${code}): ${stderr}`));
    });
  });
  const clients = new Set();
  return {
    port,
    proc,
    url: `ws://127.0.0.1:${port}/`,
    http: `http://127.0.0.1:${port}`,
    async client() {
      const c = await connect(`ws://127.0.0.1:${port}/`);
      clients.add(c);
      return c;
    },
    alive() { return proc.exitCode === null && proc.signalCode === null; },
    async stop() {
      for (const c of clients) c.ws.terminate();
      if (!this.alive()) return;
      const exited = new Promise((resolve) => proc.once('exit', resolve));
      proc.kill('SIGTERM');
      await exited;
    },
  };
}

export async function connect(url, options = {}) {
  const ws = new WebSocket(url, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024, ...options });
  const client = new Client(ws);
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return client;
}

class Client {
  constructor(ws) {
    this.ws = ws;
    this.inbox = [];
    this.waiters = [];
    this.closed = new Promise((resolve) => {
      ws.on('close', (code) => resolve({ code, at: Date.now() }));
    });
    ws.on('error', () => {});
    ws.on('message', (data, isBinary) => {
      const msg = isBinary ? { binary: true } : JSON.parse(data.toString());
      msg.receivedAt = Date.now();
      this.inbox.push(msg);
      this.waiters.splice(0).forEach((w) => w());
    });
  }

  send(obj) { this.ws.send(typeof obj === 'string' ? obj : JSON.stringify(obj)); }

  join(room, nick = 'Tester') { this.send({ type: 'join', chatHash: room, nick }); }

  packet(room, seq, payload) { this.send({ type: 'packet', chatHash: room, seq, payload }); }

  // Next queued message (optionally of one type, skipping others), or an
  // error after timeoutMs.
  async next(type, timeoutMs = 3000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const i = this.inbox.findIndex((m) => !type || m.type === type);
      if (i >= 0) return this.inbox.splice(0, i + 1).pop();
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no ${type || 'message'} within ${timeoutMs} ms`);
      await new Promise((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(t); resolve(); });
      });
    }
  }

  // Resolves to the messages that arrived within ms.
  async quiet(ms = 300) {
    await new Promise((r) => setTimeout(r, ms));
    return this.inbox.splice(0);
  }
}

export async function getJson(url) {
  const res = await fetch(url);
  return { status: res.status, headers: res.headers, body: await res.json() };
}

export const chatRoom = (c) => c.repeat(64);

#!/usr/bin/env node
// Packet timings in Chromium: sealing plus opening one text packet, a re-key
// packet (ML-KEM encapsulation, key generation and the receiver's decapsulations),
// and opening a packet that lies 1000 numbers ahead. The page module is bundled
// as the page bundles it and run with the browser's own WebCrypto.
//   node bench/client/packets.mjs [--rounds N]
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { launchChromium } from '../../test/e2e/lib/browser.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const src = path.join(repoRoot, 'web', 'index', 'src');
const argRounds = process.argv.indexOf('--rounds');
const ROUNDS = argRounds > 0 ? Number(process.argv[argRounds + 1]) : 400;
const GAP = 1000;
const TARGET_TEXT_MS = 2;
const TARGET_GAP_MS = 1000;

const entry = `
import '${src}/vendor/mlkem-global.js';
import { sealPacket, openPacket } from '${src}/session/packets.js';
import { newConv } from '${src}/session/record.js';
import { b2h, rnd } from '${src}/core/bytes.js';

const log = () => { const keys = new Set(); return { has: async (k) => keys.has(k), add: async (k) => { keys.add(k); } }; };

function makePair(start, pq) {
  const ab = rnd(32);
  const ba = rnd(32);
  const side = (send, recv) => {
    const c = newConv(Date.now(), 'bench');
    Object.assign(c, { sendChainKey: Uint8Array.from(send), recvChainKey: Uint8Array.from(recv), sendSeq: start, recvSeq: start });
    return { c, nonces: log(), kem: pq ? globalThis.mlkem.ml_kem768.keygen() : null };
  };
  const a = side(ab, ba);
  const b = side(ba, ab);
  if (pq) {
    a.c.peerMLKEM = b2h(b.kem.publicKey);
    b.c.peerMLKEM = b2h(a.kem.publicKey);
  }
  return { a, b };
}

const seal = (s, text) => sealPacket(s.c, text, 'text', { nonces: s.nonces });
const open = (s, pkt) => openPacket(s.c, JSON.parse(JSON.stringify(pkt)), { nonces: s.nonces, identityKEM: s.kem });
const text = 'Zullen we morgen om half elf bij het station afspreken?';

// Alternating directions, as a conversation does: every 8th packet of each side re-keys.
globalThis.runExchange = async (rounds) => {
  const { a, b } = makePair(1, true);
  const plain = [];
  const rekey = [];
  for (let i = 0; i < rounds; i++) {
    const [from, to] = i % 2 ? [b, a] : [a, b];
    const t0 = performance.now();
    const { pkt } = await seal(from, text);
    const got = await open(to, pkt);
    const ms = performance.now() - t0;
    if (got?.text !== text) throw new Error('packet did not open');
    (pkt.kemCt ? rekey : plain).push(ms);
  }
  return { plain, rekey };
};

// One packet GAP numbers ahead of the receiver; the ones before it are lost.
globalThis.runGap = async (gap, repeats) => {
  const times = [];
  for (let r = 0; r < repeats; r++) {
    const { a, b } = makePair(0, false);
    let last;
    for (let i = 0; i <= gap; i++) last = (await seal(a, text)).pkt;
    const t0 = performance.now();
    const got = await open(b, last);
    times.push(performance.now() - t0);
    if (got?.text !== text) throw new Error('packet did not open');
  }
  return times;
};
`;

const bundled = await build({
  stdin: { contents: entry, resolveDir: repoRoot, loader: 'js' },
  bundle: true,
  format: 'iife',
  target: 'es2022',
  minify: true,
  write: false,
  logLevel: 'silent',
});
const page = `<!doctype html><meta charset="utf-8"><title>bench</title><script>${bundled.outputFiles[0].text.replace(/<\/script/gi, '<\\/script')}</script>`;

// Loopback origin: a secure context for WebCrypto.
const server = http.createServer((req, res) => res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(page));
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.evaluate(() => globalThis.runExchange(40)); // warm-up
  const { plain, rekey } = await tab.evaluate((n) => globalThis.runExchange(n), ROUNDS);
  const gap = await tab.evaluate(([g, r]) => globalThis.runGap(g, r), [GAP, 5]);

  const sorted = (xs) => [...xs].sort((x, y) => x - y);
  const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length - 1) * p))];
  const fmt = (x) => x.toFixed(3).padStart(9);
  const rows = [
    ['text packet, seal + open', plain, TARGET_TEXT_MS],
    ['re-key packet, seal + open', rekey, null],
    [`open across a gap of ${GAP}`, gap, TARGET_GAP_MS],
  ];
  console.log(`Chromium ${browser.version()}, ${ROUNDS} packets alternating, gap runs: ${gap.length}`);
  console.log(`${'case'.padEnd(30)} ${'n'.padStart(5)} ${'median ms'.padStart(9)} ${'p90 ms'.padStart(9)} ${'target'.padStart(9)}  verdict`);
  for (const [name, xs, target] of rows) {
    const median = pct(xs, 0.5);
    const verdict = target == null ? '' : median <= target ? 'ok' : 'OVER';
    console.log(`${name.padEnd(30)} ${String(xs.length).padStart(5)} ${fmt(median)} ${fmt(pct(xs, 0.9))} ${(target == null ? '—' : `≤ ${target}`).padStart(9)}  ${verdict}`);
  }
  const perStep = pct(gap, 0.5) / GAP;
  console.log(`gap cost per skipped number: ${(perStep * 1000).toFixed(1)} µs`);
} finally {
  await browser.close();
  server.close();
}

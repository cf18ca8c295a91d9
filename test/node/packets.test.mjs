// Two in-memory sides of one conversation, with real WebCrypto and the real
// ML-KEM-768 module: sealing, opening, re-keys, replay, gaps and forgeries.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { b2h, h2b, rnd } from '../../web/index/src/core/bytes.js';
import { DECRYPT_FAILED } from '../../web/index/src/core/primitives.js';
import {
  sealPacket, openPacket, createOrder, wipeConversationKeys, KEM_IV, MAX_GAP,
  NO_SEND_CHAIN, MISSING_INFO, NO_RECV_CHAIN, ALREADY_READ, TOO_FAR_AHEAD,
} from '../../web/index/src/session/packets.js';
import { newConv } from '../../web/index/src/session/record.js';

globalThis.mlkem = { ml_kem768 };

const isZero = (a) => a.every((b) => b === 0);

class NonceLog {
  constructor() { this.keys = new Set(); }
  async has(k) { return this.keys.has(k); }
  async add(k) { this.keys.add(k); }
}

// Two sides sharing fresh direction chains, both starting at `start`. With
// `pq` each side knows the other's identity ML-KEM key, as from the bundle.
function makePair(start, { pq = true } = {}) {
  const chainAB = rnd(32);
  const chainBA = rnd(32);
  const side = (name, send, recv) => {
    const c = newConv(Date.now(), name);
    Object.assign(c, {
      sendChainKey: Uint8Array.from(send), recvChainKey: Uint8Array.from(recv),
      sendSeq: start, recvSeq: start, connected: true, chatId: 'ab'.repeat(32),
    });
    return { c, nonces: new NonceLog(), kem: pq ? ml_kem768.keygen() : null };
  };
  const a = side('A', chainAB, chainBA);
  const b = side('B', chainBA, chainAB);
  if (pq) {
    a.c.peerMLKEM = b2h(b.kem.publicKey);
    b.c.peerMLKEM = b2h(a.kem.publicKey);
  }
  return { a, b, chainAB };
}

const seal = async (from, text, type = 'text') => (await sealPacket(from.c, text, type, { nonces: from.nonces })).pkt;
// Packets travel as JSON text, as over the relay or the clipboard.
const open = (to, pkt) => openPacket(to.c, JSON.parse(JSON.stringify(pkt)), { nonces: to.nonces, identityKEM: to.kem });
const snapshot = (c) => ({
  recvSeq: c.recvSeq, recvChainKey: b2h(c.recvChainKey), peerMLKEM: c.peerMLKEM, kemCnt: c.kemCnt,
  tagsCnt: c.tagsCnt, my: c.myRatchetKEM && b2h(c.myRatchetKEM.secretKey),
  prev: c._prevRatchetKEM && b2h(c._prevRatchetKEM.secretKey),
  alt: (c._recvAlt ?? []).map((x) => b2h(x.ck)).join(),
});
const flipHexDigit = (hex, i) => hex.slice(0, i) + (hex[i] === '0' ? '1' : '0') + hex.slice(i + 1);

async function expectQuietFailure(promise, text) {
  await assert.rejects(promise, (err) => err.message === text && err.quiet === true);
}

describe('a long exchange across many re-keys', () => {
  // Bursts of uneven length: one side often sends several re-keys in a row
  // while the other stays silent, and the other way round.
  const bursts = [['a', 3], ['b', 1], ['a', 20], ['b', 9], ['b', 8], ['a', 1], ['b', 17], ['a', 8], ['a', 8], ['b', 2], ['a', 5], ['b', 30]];
  for (const start of [0, 1205, 32767]) {
    test(`starting at ${start}`, async () => {
      const { a, b } = makePair(start);
      const sides = { a, b };
      const sent = { a: 0, b: 0 };
      let rekeys = 0;
      for (const [who, count] of bursts) {
        const from = sides[who];
        const to = sides[who === 'a' ? 'b' : 'a'];
        for (let i = 0; i < count; i++) {
          const text = `${who} #${sent[who]} — ë`;
          const seq = start + sent[who]++;
          const pkt = await seal(from, text);
          assert.deepEqual(Object.keys(pkt), pkt.kemCt ? ['v', 'type', 'seq', 'iv', 'ct', 'kemCt', 'kemPub'] : ['v', 'type', 'seq', 'iv', 'ct']);
          assert.equal(pkt.v, 'quellmar-v2');
          assert.equal(pkt.seq, seq);
          assert.match(pkt.iv, /^[0-9a-f]{24}$/);
          const rekey = seq > 0 && seq % KEM_IV === 0;
          assert.equal(Boolean(pkt.kemCt), rekey, `kemCt at ${seq}`);
          if (rekey) {
            rekeys++;
            assert.match(pkt.kemCt, /^[0-9a-f]{2176}$/);
            assert.match(pkt.kemPub, /^[0-9a-f]{2368}$/);
          }
          const got = await open(to, pkt);
          assert.equal(got?.text, text, `${who} packet ${seq}`);
          assert.equal(got.pq, rekey);
          assert.equal(to.c.recvSeq, seq + 1);
        }
      }
      // Each side counts the re-keys it made and those it received.
      assert.equal(a.c.kemCnt, rekeys);
      assert.equal(b.c.kemCnt, rekeys);
      assert.ok(rekeys >= 12);
      assert.equal(a.c.tagsCnt, sent.a + sent.b);
    });
  }

  test('the first re-key of 1205 falls on 1208 and is opened with the identity key', async () => {
    const { a, b } = makePair(1205);
    const pkts = [];
    for (let i = 0; i < 4; i++) pkts.push(await seal(a, `m${i}`));
    assert.deepEqual(pkts.map((p) => Boolean(p.kemCt)), [false, false, false, true]);
    assert.equal(pkts[3].seq, 1208);
    for (const p of pkts) await open(b, p);
    assert.equal(b.c.myRatchetKEM, null, 'the receiver had no ratchet pair of its own');
    assert.equal(b.c.peerMLKEM, pkts[3].kemPub);
    assert.equal(b.c.kemCnt, 1);
    // The next packet only opens if the KEM secret was mixed in on both sides.
    assert.equal((await open(b, await seal(a, 'after'))).text, 'after');
  });

  test('starting at 0 the first packet is plain and the first re-key is at 8', async () => {
    const { a } = makePair(0);
    const flags = [];
    for (let i = 0; i <= 8; i++) flags.push(Boolean((await seal(a, 'x')).kemCt));
    assert.deepEqual(flags, [false, false, false, false, false, false, false, false, true]);
  });

  test('without the peer\'s ML-KEM key there are no re-keys', async () => {
    const { a, b } = makePair(0, { pq: false });
    for (let i = 0; i < 20; i++) {
      const pkt = await seal(a, `m${i}`);
      assert.equal(pkt.kemCt, undefined);
      assert.equal(pkt.kemPub, undefined);
      assert.equal((await open(b, pkt)).text, `m${i}`);
    }
  });
});

describe('re-keys that cross in flight', () => {
  // Per round each side seals a batch before it has opened anything of the
  // other's batch; then both batches are delivered in order.
  const scenarios = [
    { name: 'both first re-keys cross (each encapsulates to the identity key)', start: 0, rounds: [[9, 9]] },
    { name: 'crossing after an orderly exchange', start: 1205, rounds: [[3, 0], [0, 3], [8, 8], [8, 8]] },
    { name: 'a re-key to the receiver\'s previous pair, after it re-keyed itself', start: 16, rounds: [[8, 0], [0, 8], [1, 8], [8, 8], [8, 1]] },
    { name: 'crossing and one-sided bursts in turn', start: 7, rounds: [[12, 12], [12, 12], [9, 9], [16, 0], [0, 16], [5, 5]] },
  ];
  for (const { name, start, rounds } of scenarios) {
    test(name, async () => {
      const { a, b } = makePair(start);
      let n = 0;
      // Afterwards both directions must go on opening, crossing or not.
      for (const [na, nb] of [...rounds, [3, 3], [9, 0], [0, 9], [1, 1]]) {
        const fromA = [];
        const fromB = [];
        for (let i = 0; i < na; i++) fromA.push([`a${n}`, await seal(a, `a${n++}`)]);
        for (let i = 0; i < nb; i++) fromB.push([`b${n}`, await seal(b, `b${n++}`)]);
        for (const [text, p] of fromA) assert.equal((await open(b, p))?.text, text, `B opens ${text} (seq ${p.seq})`);
        for (const [text, p] of fromB) assert.equal((await open(a, p))?.text, text, `A opens ${text} (seq ${p.seq})`);
      }
      // At most the last two own ratchet key pairs are kept.
      for (const { c } of [a, b]) assert.ok(!(c._recvAlt?.length > 2));
    });
  }
});

describe('order, loss and replay', () => {
  test('10, 12, 11: 10 and 12 open, 11 is dropped quietly', async () => {
    const { a, b } = makePair(10);
    const [p10, p11, p12] = [await seal(a, 'tien'), await seal(a, 'elf'), await seal(a, 'twaalf')];
    assert.equal((await open(b, p10)).text, 'tien');
    assert.equal((await open(b, p12)).text, 'twaalf');
    const before = snapshot(b.c);
    assert.equal(await open(b, p11), null);
    assert.deepEqual(snapshot(b.c), before);
    assert.equal((await open(b, await seal(a, 'dertien'))).text, 'dertien');
  });

  test('a lost re-key packet\'s neighbours still open when the gap holds no re-key', async () => {
    const { a, b } = makePair(0);
    const pkts = [];
    for (let i = 0; i < 8; i++) pkts.push(await seal(a, `m${i}`));
    await open(b, pkts[0]);
    assert.equal((await open(b, pkts[7])).text, 'm7');
  });

  test('the same packet twice opens once; the copy stops quietly', async () => {
    const { a, b } = makePair(3);
    const pkt = await seal(a, 'eenmaal');
    assert.equal((await open(b, pkt)).text, 'eenmaal');
    const before = snapshot(b.c);
    assert.equal(await open(b, pkt), null);
    assert.equal(await open(b, { ...pkt, replayed: true }), null);
    assert.deepEqual(snapshot(b.c), before);
    assert.equal(b.c.repCnt, 0);
    // Pasted by hand, the copy is refused with its text and counted.
    const pasted = (k) => openPacket(b.c, k, { nonces: b.nonces, identityKEM: b.kem, reportReplay: true });
    await assert.rejects(pasted(pkt), (err) => err.message === ALREADY_READ && !err.quiet);
    assert.equal(b.c.repCnt, 1);
    assert.equal(await pasted({ ...pkt, replayed: true }), null);
    // A packet skipped over was never read: pasted late it is dropped quietly.
    const skipped = await seal(a, 'overgeslagen');
    await open(b, await seal(a, 'volgende'));
    assert.equal(await pasted(skipped), null);
    assert.equal(b.c.repCnt, 1);
  });

  test('a packet whose nonce key is known is refused, quietly when the relay marked it replayed', async () => {
    // The same peer set up again in the same page: same chains, same log.
    const { a, b, chainAB } = makePair(40, { pq: false });
    const old = await seal(a, 'oud');
    await open(b, old);
    const again = newConv(2, 'B');
    Object.assign(again, { recvChainKey: Uint8Array.from(chainAB), recvSeq: 40 });
    const b2 = { c: again, nonces: b.nonces, kem: null };
    assert.equal(await open(b2, { ...old, replayed: true }), null);
    assert.equal(again.repCnt, 0);
    await assert.rejects(open(b2, old), (err) => err.message === ALREADY_READ && !err.quiet);
    assert.equal(again.repCnt, 1);
    assert.equal(again.recvSeq, 40);
  });

  test('nonce keys: "s:{seq}:{iv8}" when sealed, "r:{seq}:{iv8}" when opened', async () => {
    const { a, b } = makePair(77);
    const pkt = await seal(a, 'x');
    await open(b, pkt);
    assert.deepEqual([...a.nonces.keys], [`s:77:${pkt.iv.slice(0, 8)}`]);
    assert.deepEqual([...b.nonces.keys], [`r:77:${pkt.iv.slice(0, 8)}`]);
  });
});

describe('forged and altered packets leave the receive state alone', () => {
  test('a forged packet with a high seq neither opens nor disturbs the next genuine one', async () => {
    const { a, b } = makePair(100);
    await open(b, await seal(a, 'eerst'));
    const before = snapshot(b.c);
    const forged = { v: 'quellmar-v2', type: 'text', seq: 150, iv: b2h(rnd(12)), ct: b2h(rnd(48)) };
    await expectQuietFailure(open(b, forged), DECRYPT_FAILED);
    // A forged re-key packet: its kemPub must not become the peer's key.
    const fake = ml_kem768.keygen();
    const forgedRekey = { ...forged, seq: 104, kemCt: b2h(rnd(1088)), kemPub: b2h(fake.publicKey) };
    await expectQuietFailure(open(b, forgedRekey), DECRYPT_FAILED);
    assert.deepEqual(snapshot(b.c), before);
    assert.equal(b.nonces.keys.size, 1);
    assert.equal((await open(b, await seal(a, 'echt'))).text, 'echt');
  });

  test('a genuine re-key packet with a tampered ct eats no key pair and changes no key', async () => {
    const { a, b } = makePair(0);
    // B re-keys first, so that A's re-key is encapsulated to B's ratchet pair.
    for (let i = 0; i <= 8; i++) await open(a, await seal(b, `b${i}`));
    const pkts = [];
    for (let i = 0; i <= 8; i++) pkts.push(await seal(a, `a${i}`));
    for (let i = 0; i < 8; i++) await open(b, pkts[i]);
    const rekey = pkts[8];
    assert.ok(rekey.kemCt);
    const before = snapshot(b.c);
    assert.ok(before.my, 'B holds its ratchet pair');
    await expectQuietFailure(open(b, { ...rekey, ct: flipHexDigit(rekey.ct, 5) }), DECRYPT_FAILED);
    assert.deepEqual(snapshot(b.c), before);
    assert.equal((await open(b, rekey)).text, 'a8');
    assert.equal(b.c.peerMLKEM, rekey.kemPub);
    assert.equal((await open(b, await seal(a, 'a9'))).text, 'a9');
  });

  const alterations = [
    ['another type', (p) => ({ ...p, type: 'file' })],
    ['a later seq', (p) => ({ ...p, seq: p.seq + 1 })],
    ['a much later seq', (p) => ({ ...p, seq: p.seq + 700 })],
    ['one ct digit', (p) => ({ ...p, ct: flipHexDigit(p.ct, 40) })],
    ['the last tag digit', (p) => ({ ...p, ct: flipHexDigit(p.ct, p.ct.length - 1) })],
    ['another iv', (p) => ({ ...p, iv: flipHexDigit(p.iv, 23) })],
    ['a cut ct', (p) => ({ ...p, ct: p.ct.slice(0, -2) })],
    ['a ct that is not hex', (p) => ({ ...p, ct: 'zz' + p.ct.slice(2) })],
    ['a short iv', (p) => ({ ...p, iv: p.iv.slice(0, 22) })],
  ];
  for (const [name, alter] of alterations) {
    test(`${name} fails authentication, then the genuine packet opens`, async () => {
      const { a, b } = makePair(500);
      const pkt = await seal(a, 'geheim');
      const before = snapshot(b.c);
      await expectQuietFailure(open(b, alter(pkt)), DECRYPT_FAILED);
      assert.deepEqual(snapshot(b.c), before);
      assert.equal((await open(b, pkt)).text, 'geheim');
    });
  }
});

describe('gap bound', () => {
  test(`a packet ${MAX_GAP} ahead opens; one further ahead is refused without moving`, async () => {
    const { a, b } = makePair(0, { pq: false });
    let far;
    let beyond;
    for (let i = 0; i <= MAX_GAP + 1; i++) {
      const pkt = await seal(a, `m${i}`);
      if (i === MAX_GAP) far = pkt;
      if (i === MAX_GAP + 1) beyond = pkt;
    }
    const before = snapshot(b.c);
    await expectQuietFailure(open(b, beyond), TOO_FAR_AHEAD);
    await expectQuietFailure(open(b, { ...beyond, seq: Number.MAX_SAFE_INTEGER }), TOO_FAR_AHEAD);
    assert.deepEqual(snapshot(b.c), before);
    assert.equal((await open(b, far)).text, `m${MAX_GAP}`);
    assert.equal(b.c.recvSeq, MAX_GAP + 1);
    assert.equal((await open(b, beyond)).text, `m${MAX_GAP + 1}`);
  });
});

describe('packet format', () => {
  test('ciphertext sizes: 31 bytes give 96 hex digits, 32 bytes give 160', async () => {
    const { a } = makePair(1);
    assert.equal((await seal(a, 'x'.repeat(31))).ct.length, 96);
    assert.equal((await seal(a, 'x'.repeat(32))).ct.length, 160);
    assert.equal((await seal(a, '')).ct.length, 96);
  });

  test('an independent opener reads the first packet (message key and additional data)', async () => {
    const { a, chainAB } = makePair(1207);
    const pkt = await seal(a, 'hallo');
    const hk = (key, info) => new Uint8Array(nodeCrypto.hkdfSync('sha256', key, new Uint8Array(32), Buffer.from(info), 32));
    const key = await crypto.subtle.importKey('raw', hk(chainAB, 'msg'), 'AES-GCM', false, ['decrypt']);
    const plain = new Uint8Array(await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: h2b(pkt.iv), additionalData: Buffer.from('quellmar:1207:text') }, key, h2b(pkt.ct)));
    assert.equal(Buffer.from(plain).toString('hex'), Buffer.from('hallo').toString('hex') + '1b'.repeat(27));
  });

  test('a file payload is sealed as JSON and delivered as meta', async () => {
    const { a, b } = makePair(9);
    const meta = { name: '<b>x</b>.txt', mime: 'text/plain', size: 3, data: 'YWJj' };
    const got = await open(b, await seal(a, meta, 'file'));
    assert.deepEqual(got, { type: 'file', seq: 9, meta, pq: false });
  });

  test('a packet from the relay may carry _p; v is not checked', async () => {
    const { a, b } = makePair(5);
    const pkt = await seal(a, 'relay');
    assert.equal((await open(b, { ...pkt, v: 'other', _p: '    ' })).text, 'relay');
  });

  const incomplete = [
    ['not an object', () => 'tekst'],
    ['null', () => null],
    ['an array', () => []],
    ['no iv', (p) => ({ ...p, iv: undefined })],
    ['an empty ct', (p) => ({ ...p, ct: '' })],
    ['seq as text', (p) => ({ ...p, seq: String(p.seq) })],
    ['a fractional seq', (p) => ({ ...p, seq: p.seq + 0.5 })],
    ['no seq', (p) => ({ ...p, seq: undefined })],
    ['a type that is not text', (p) => ({ ...p, type: 7 })],
  ];
  for (const [name, alter] of incomplete) {
    test(`${name}: "${MISSING_INFO}"`, async () => {
      const { a, b } = makePair(5);
      const pkt = await seal(a, 'x');
      await assert.rejects(openPacket(b.c, alter(pkt), { nonces: b.nonces }), (err) => err.message === MISSING_INFO && !err.quiet);
    });
  }

  test('without chains: the sealing and receiving texts', async () => {
    const c = newConv(1, 'leeg');
    await assert.rejects(sealPacket(c, 'x', 'text'), { message: NO_SEND_CHAIN });
    await assert.rejects(openPacket(c, { seq: 1, iv: 'ab', ct: 'cd' }), { message: NO_RECV_CHAIN });
  });
});

describe('conversation lifetime and order', () => {
  test('ending zeroes both chain keys and own key pairs; later sealing fails', async () => {
    const { a, b } = makePair(0);
    for (let i = 0; i <= 8; i++) await open(b, await seal(a, 'x'));
    const { sendChainKey, recvChainKey } = a.c;
    const pair = a.c.myRatchetKEM;
    wipeConversationKeys(a.c);
    assert.ok(isZero(sendChainKey) && isZero(recvChainKey) && isZero(pair.secretKey));
    assert.ok(isZero(a.c.sendChainKey) && isZero(a.c.recvChainKey));
    await assert.rejects(seal(a, 'y'), { message: NO_SEND_CHAIN });
  });

  test('a seal in flight when the conversation ends leaves no key behind', async () => {
    const { a } = makePair(0);
    const pending = seal(a, 'x');
    wipeConversationKeys(a.c);
    await assert.rejects(pending, { message: NO_SEND_CHAIN });
    assert.ok(isZero(a.c.sendChainKey));
  });

  test('overlapping seals through the order take consecutive numbers and all open', async () => {
    const { a, b } = makePair(6);
    const inOrder = createOrder();
    const pkts = await Promise.all(Array.from({ length: 12 }, (_, i) => inOrder(a.c.id, () => seal(a, `m${i}`))));
    assert.deepEqual(pkts.map((p) => p.seq), Array.from({ length: 12 }, (_, i) => 6 + i));
    for (let i = 0; i < 12; i++) assert.equal((await open(b, pkts[i])).text, `m${i}`);
  });

  test('the order goes on after a failed task', async () => {
    const inOrder = createOrder();
    const seen = [];
    const first = inOrder('k', async () => { seen.push(1); throw new Error('x'); });
    const second = inOrder('k', async () => seen.push(2));
    await assert.rejects(first);
    await second;
    assert.deepEqual(seen, [1, 2]);
  });
});

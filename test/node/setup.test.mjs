// Conversation setup: two sides that know only each other's public key derive
// the same conversation, with opposite roles.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { b2h } from '../../web/index/src/core/bytes.js';
import { readPeerAddress, deriveConversation, isInitiator, BAD_ADDRESS } from '../../web/index/src/session/setup.js';
import { sealPacket, openPacket } from '../../web/index/src/session/packets.js';
import { newConv } from '../../web/index/src/session/record.js';

globalThis.mlkem = { ml_kem768 };

async function identity() {
  const kp = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', kp.publicKey));
  return { kp, raw, hex: b2h(raw) };
}
// The master key by Node's own ECDH, from the private scalar of the JWK export.
async function refMaster(own, peer) {
  const ecdh = nodeCrypto.createECDH('prime256v1');
  const jwk = await crypto.subtle.exportKey('jwk', own.kp.privateKey);
  ecdh.setPrivateKey(Buffer.from(jwk.d, 'base64url'));
  return refHkdf(ecdh.computeSecret(Buffer.from(peer.raw)), 'quellmar-master-v1');
}
const derive = (own, peer) => deriveConversation(own.kp.privateKey, own.raw, peer.raw);
// Node's own HKDF and ECDH as an independent reference.
const refHkdf = (key, info, len = 32) =>
  new Uint8Array(nodeCrypto.hkdfSync('sha256', key, new Uint8Array(32), Buffer.from(info), len));

describe('two sides derive one conversation', () => {
  test('same chat id, starting number and safety numbers; opposite roles and chains', async () => {
    const alice = await identity();
    const bob = await identity();
    const a = await derive(alice, bob);
    const b = await derive(bob, alice);
    assert.match(a.chatId, /^[0-9a-f]{64}$/);
    assert.equal(a.chatId, b.chatId);
    assert.equal(a.startSeq, b.startSeq);
    assert.ok(Number.isInteger(a.startSeq) && a.startSeq >= 0 && a.startSeq <= 0x7fff);
    assert.equal(a.safetyNums.length, 8);
    for (const n of a.safetyNums) assert.match(n, /^\d{5}$/);
    assert.deepEqual(a.safetyNums, b.safetyNums);
    assert.notEqual(a.initiator, b.initiator);
    assert.deepEqual(a.sendChainKey, b.recvChainKey);
    assert.deepEqual(a.recvChainKey, b.sendChainKey);
    assert.notDeepEqual(a.sendChainKey, a.recvChainKey);
  });

  test('the schedule matches an independent derivation, the smaller key sending on chain A', async () => {
    const alice = await identity();
    const bob = await identity();
    const master = await refMaster(alice, bob);
    const seqBytes = refHkdf(master, 'quellmar-seq-init-v1', 2);
    const chatId = b2h(refHkdf(refHkdf(master, 'quellmar-chat-id-v2'), 'quellmar-chat-id-v2'));
    const first = isInitiator(alice.raw, bob.raw);
    assert.equal(first, Buffer.compare(Buffer.from(alice.raw), Buffer.from(bob.raw)) < 0);

    const a = await derive(alice, bob);
    assert.equal(a.initiator, first);
    assert.deepEqual(a.sendChainKey, refHkdf(master, first ? 'quellmar-chain-A-v2' : 'quellmar-chain-B-v2'));
    assert.deepEqual(a.recvChainKey, refHkdf(master, first ? 'quellmar-chain-B-v2' : 'quellmar-chain-A-v2'));
    assert.equal(a.startSeq, ((seqBytes[0] << 8) | seqBytes[1]) & 0x7fff);
    assert.equal(a.chatId, chatId);
  });

  test('a conversation with oneself is in the responder role: sends on B, listens on A', async () => {
    const me = await identity();
    const c = await derive(me, me);
    const master = await refMaster(me, me);
    assert.equal(c.initiator, false);
    assert.deepEqual(c.sendChainKey, refHkdf(master, 'quellmar-chain-B-v2'));
    assert.deepEqual(c.recvChainKey, refHkdf(master, 'quellmar-chain-A-v2'));
  });

  test('every peer gives another chat id', async () => {
    const me = await identity();
    const ids = new Set();
    for (let i = 0; i < 4; i++) ids.add((await derive(me, await identity())).chatId);
    assert.equal(ids.size, 4);
  });

  test('the roles decide on the first differing byte', () => {
    const key = (...head) => Uint8Array.from([0x04, ...head, ...new Array(64 - head.length).fill(0x80)]);
    const cases = [
      [key(0x01), key(0x02), true],
      [key(0x02), key(0x01), false],
      [key(0x10, 0xff), key(0x11, 0x00), true],
      [key(0x7f, 0x01), key(0x7f, 0x00), false],
      [key(0x33), key(0x33), false],
    ];
    for (const [own, peer, expected] of cases) assert.equal(isInitiator(own, peer), expected);
  });

  test('set up from the derived schedule, packets open in both directions', async () => {
    const alice = await identity();
    const bob = await identity();
    const sides = [];
    for (const [own, peer] of [[alice, bob], [bob, alice]]) {
      const d = await derive(own, peer);
      const c = newConv(Date.now(), 'x');
      Object.assign(c, { sendChainKey: d.sendChainKey, recvChainKey: d.recvChainKey, sendSeq: d.startSeq, recvSeq: d.startSeq });
      sides.push(c);
    }
    const [ca, cb] = sides;
    const toB = await sealPacket(ca, 'hoi bob', 'text');
    assert.equal((await openPacket(cb, toB.pkt)).text, 'hoi bob');
    const toA = await sealPacket(cb, 'hoi alice', 'text');
    assert.equal((await openPacket(ca, toA.pkt)).text, 'hoi alice');
  });
});

describe('reading the peer\'s address', () => {
  test('a bundle, or a bare key with or without line breaks', async () => {
    const peer = await identity();
    const split = peer.hex.slice(0, 40) + '\n' + peer.hex.slice(40, 90) + '\r\n  ' + peer.hex.slice(90);
    const mlkem = 'ab'.repeat(1184);
    const cases = [
      [JSON.stringify({ ecdh: peer.hex, nick: 'Kees', mlkem }), { nick: 'Kees', mlkem }],
      [peer.hex, {}],
      [split, {}],
      [peer.hex.toUpperCase(), {}],
    ];
    for (const [text, expect] of cases) {
      const { bundle, keyText, keyBytes } = readPeerAddress(text);
      assert.deepEqual(keyBytes, peer.raw);
      assert.equal(keyText.toLowerCase(), peer.hex);
      assert.equal(bundle.nick, expect.nick);
      assert.equal(bundle.mlkem, expect.mlkem);
    }
  });

  const bad = [
    ['a JSON number', '123'],
    ['JSON null', 'null'],
    ['a JSON text', '"04ab"'],
    ['a bundle whose ecdh is not text', '{"ecdh":4,"nick":"x"}'],
    ['a bundle without ecdh', '{"nick":"x"}'],
    ['a key one byte short', '04' + 'ab'.repeat(63)],
    ['a key one byte long', '04' + 'ab'.repeat(65)],
    ['an empty text', ''],
  ];
  for (const [name, text] of bad) {
    test(`${name}: "${BAD_ADDRESS}"`, () => {
      assert.throws(() => readPeerAddress(text), { message: BAD_ADDRESS });
    });
  }

  test('65 bytes that are not a curve point fail in the import, nothing derived', async () => {
    const me = await identity();
    const { keyBytes } = readPeerAddress('04' + '00'.repeat(64));
    await assert.rejects(deriveConversation(me.kp.privateKey, me.raw, keyBytes));
  });
});

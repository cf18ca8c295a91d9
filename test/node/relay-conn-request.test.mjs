// Encrypted connection requests with real WebCrypto: only the addressee opens them,
// every tampering is refused, and the pre-join room equals the conversation's chat id.
import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { b2h, h2b } from '../../web/index/src/core/bytes.js';
import { aesEnc, chatIdFrom, hkdf, pad32, sha256 } from '../../web/index/src/core/primitives.js';
import {
  sealConnRequest,
  openConnRequest,
  requestAddressedToUs,
  targetHashOf,
  chatIdWithPeer,
  ecdhKeyBytes,
} from '../../web/index/src/relay/conn-request.js';

const subtle = globalThis.crypto.subtle;
const P256 = { name: 'ECDH', namedCurve: 'P-256' };

async function makeIdentity(nick) {
  const kp = await subtle.generateKey(P256, true, ['deriveBits']);
  const raw = new Uint8Array(await subtle.exportKey('raw', kp.publicKey));
  const hash = await sha256(raw);
  const bundle = JSON.stringify({ ecdh: b2h(raw), nick });
  return { kp, raw, hash, bundle, target: b2h(hash.subarray(0, 16)) };
}

// Seals an arbitrary plaintext the way a sender would, for malformed-content cases.
async function sealRaw(to, plaintext) {
  const eph = await subtle.generateKey(P256, true, ['deriveBits']);
  const peer = await subtle.importKey('raw', to.raw, P256, false, []);
  const bits = new Uint8Array(await subtle.deriveBits({ name: 'ECDH', public: peer }, eph.privateKey, 256));
  const key = await hkdf(bits, 'quellmar-conn-request-v1', 32);
  const { iv, ct } = await aesEnc(key, plaintext, new TextEncoder().encode('quellmar-conn-request'));
  return {
    pType: 'conn_request_enc',
    ephPub: b2h(new Uint8Array(await subtle.exportKey('raw', eph.publicKey))),
    iv: b2h(iv),
    ct: b2h(ct),
    targetHash: to.target,
    ts: 1,
  };
}

let alice;
let bob;
let carol;
before(async () => {
  alice = await makeIdentity('Stille Vos');
  bob = await makeIdentity('Rode Uil');
  carol = await makeIdentity('Groene Mus');
});

describe('sealing and opening', () => {
  test('the addressee reads the sender bundle; the payload has the wire shape', async () => {
    const pay = await sealConnRequest(bob.raw, alice.bundle, 4242);
    assert.deepEqual(Object.keys(pay), ['pType', 'ephPub', 'iv', 'ct', 'targetHash', 'ts']);
    assert.equal(pay.pType, 'conn_request_enc');
    assert.match(pay.ephPub, /^04[0-9a-f]{128}$/);
    assert.match(pay.iv, /^[0-9a-f]{24}$/);
    assert.equal(pay.targetHash, bob.target);
    assert.equal(pay.ts, 4242);
    // pad32 of the bundle plus the 16-byte tag
    assert.equal(pay.ct.length / 2, pad32(new TextEncoder().encode(alice.bundle)).length + 16);
    const opened = await openConnRequest(pay, bob.kp.privateKey);
    assert.deepEqual(opened, { bundleText: alice.bundle, nick: 'Stille Vos', peerKey: b2h(alice.raw) });
  });

  test('each copy uses a fresh ephemeral key and nonce', async () => {
    const a = await sealConnRequest(bob.raw, alice.bundle, 1);
    const b = await sealConnRequest(bob.raw, alice.bundle, 1);
    assert.notEqual(a.ephPub, b.ephPub);
    assert.notEqual(a.iv, b.iv);
    assert.notEqual(a.ct, b.ct);
  });

  test('another user cannot open it', async () => {
    const pay = await sealConnRequest(bob.raw, alice.bundle, 1);
    await assert.rejects(openConnRequest({ ...pay, targetHash: carol.target }, carol.kp.privateKey));
  });

  test('any change to the sealed fields is refused', async () => {
    const pay = await sealConnRequest(bob.raw, alice.bundle, 1);
    const flip = (hex, at) => hex.slice(0, at) + (hex[at] === '0' ? '1' : '0') + hex.slice(at + 1);
    const other = await sealConnRequest(bob.raw, alice.bundle, 1);
    const tampered = [
      ['ct first byte', { ct: flip(pay.ct, 0) }],
      ['tag last byte', { ct: flip(pay.ct, pay.ct.length - 1) }],
      ['iv', { iv: flip(pay.iv, 5) }],
      ['ephemeral key of another copy', { ephPub: other.ephPub }],
      ['ephemeral key not on the curve', { ephPub: '04' + '11'.repeat(64) }],
      ['ephemeral key of 64 bytes', { ephPub: pay.ephPub.slice(0, 128) }],
      ['ephemeral key not hex', { ephPub: 'zz' + pay.ephPub.slice(2) }],
      ['iv of 11 bytes', { iv: pay.iv.slice(0, 22) }],
      ['ct not hex', { ct: 'xy' + pay.ct.slice(2) }],
      ['ct truncated', { ct: pay.ct.slice(0, 64) }],
    ];
    for (const [name, change] of tampered) {
      await assert.rejects(openConnRequest({ ...pay, ...change }, bob.kp.privateKey), name);
    }
  });
});

describe('content of a request', () => {
  const enc = (text) => pad32(new TextEncoder().encode(text));
  const ECDH = '04' + 'a1'.repeat(64);
  test('nickname: missing gives Onbekend, long is cut to 20 before the check', async () => {
    const cases = [
      [{ ecdh: ECDH }, 'Onbekend'],
      [{ ecdh: ECDH, nick: 'abcdefghij'.repeat(3) }, 'abcdefghijabcdefghij'],
      [{ ecdh: ECDH, nick: 12345 }, '12345'],
    ];
    for (const [bundle, nick] of cases) {
      const opened = await openConnRequest(await sealRaw(bob, enc(JSON.stringify(bundle))), bob.kp.privateKey);
      assert.equal(opened.nick, nick);
    }
  });

  test('bad bundles, nicknames and padding are refused', async () => {
    const bad = [
      ['invalid nickname', enc(JSON.stringify({ ecdh: ECDH, nick: '<img src=x>' }))],
      ['empty nickname', enc(JSON.stringify({ ecdh: ECDH, nick: '' }))],
      ['ecdh of 128 hex', enc(JSON.stringify({ ecdh: ECDH.slice(0, 128), nick: 'x' }))],
      ['ecdh missing', enc(JSON.stringify({ nick: 'x' }))],
      ['not JSON', enc('hello')],
      ['JSON null', enc('null')],
      ['padding byte 0', new Uint8Array(32)],
      ['padding disagrees', Uint8Array.from([...new Array(29).fill(65), 3, 9, 3])],
      ['invalid UTF-8', pad32(Uint8Array.from([0xff, 0xfe]))],
    ];
    for (const [name, plaintext] of bad) {
      await assert.rejects(openConnRequest(await sealRaw(bob, plaintext), bob.kp.privateKey), name);
    }
  });
});

describe('checks before decryption', () => {
  const now = 10_000_000;
  const cases = [
    ['fresh and ours', { targetHash: 'T', ts: now - 29_000 }, true],
    ['without ts', { targetHash: 'T' }, true],
    ['31 s behind', { targetHash: 'T', ts: now - 31_000 }, false],
    ['31 s ahead', { targetHash: 'T', ts: now + 31_000 }, false],
    ['ts not a number', { targetHash: 'T', ts: 'later' }, false],
    ['foreign target', { targetHash: 'U', ts: now }, false],
    ['missing target', { ts: now }, false],
  ];
  for (const [name, pay, ok] of cases) {
    test(name, () => assert.equal(requestAddressedToUs(pay, 'T', now), ok));
  }
  test('no identity, no request', () => assert.equal(requestAddressedToUs({ targetHash: '' }, '', now), false));
});

test('target hash is the first 16 bytes of SHA-256 of the raw key', async () => {
  assert.equal(await targetHashOf(alice.raw), alice.target);
  assert.equal(ecdhKeyBytes(' ' + b2h(alice.raw).slice(0, 60) + '\n' + b2h(alice.raw).slice(60)).length, 65);
  assert.equal(ecdhKeyBytes(b2h(alice.raw).slice(0, 128)), null);
  assert.equal(ecdhKeyBytes(undefined), null);
});

test('both sides derive the same pre-join room, equal to the conversation chat id', async () => {
  const fromBob = await chatIdWithPeer(bob.kp.privateKey, b2h(alice.raw));
  const fromAlice = await chatIdWithPeer(alice.kp.privateKey, b2h(bob.raw));
  assert.equal(fromBob, fromAlice);
  // Independent derivation: master, chat key, then the chat id.
  const peer = await subtle.importKey('raw', bob.raw, P256, false, []);
  const shared = new Uint8Array(await subtle.deriveBits({ name: 'ECDH', public: peer }, alice.kp.privateKey, 256));
  const master = await hkdf(shared, 'quellmar-master-v1');
  const chatKey = await hkdf(master, 'quellmar-chat-id-v2');
  assert.equal(fromAlice, await chatIdFrom(chatKey));
  assert.match(fromAlice, /^[0-9a-f]{64}$/);
  assert.notEqual(await chatIdWithPeer(carol.kp.privateKey, b2h(alice.raw)), fromAlice);
  await assert.rejects(chatIdWithPeer(alice.kp.privateKey, 'abcd'));
  assert.ok(h2b(fromAlice));
});

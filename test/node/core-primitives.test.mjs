import { test } from 'node:test';
import assert from 'node:assert/strict';
import nodeCrypto from 'node:crypto';
import {
  hkdf, sha256, ratchet, aesEnc, aesDec, safetyNums, chatIdFrom, pad32, unpad32, primitives,
  DECRYPT_FAILED,
} from '../../web/index/src/core/primitives.js';
import { b2h, h2b, rnd } from '../../web/index/src/core/bytes.js';

const ascii = (s) => new TextEncoder().encode(s);
const isZero = (a) => a.every((b) => b === 0);
// Node's own HKDF as an independent reference (salt: 32 zero bytes).
const refHkdf = (key, info, len = 32) =>
  new Uint8Array(nodeCrypto.hkdfSync('sha256', key, new Uint8Array(32), ascii(info), len));

test('safetyNums of "abc" keeps leading zeros', async () => {
  assert.deepEqual(await safetyNums(ascii('abc')), [
    '20438', '72111', '76544', '39426', '35201', '36410', '00831', '59733',
  ]);
});

test('hkdf: zero salt, UTF-8 info, asked length', async () => {
  // RFC 5869 case 3: empty salt (= 32 zero bytes) and empty info.
  const okm = await hkdf(new Uint8Array(22).fill(0x0b), '', 42);
  assert.equal(
    b2h(okm),
    '8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8',
  );
  const key = rnd(32);
  for (const [info, len] of [['chain', 32], ['quellmar-seq-init-v1', 2], ['ë ünïcode', 32]]) {
    assert.deepEqual(await hkdf(key, info, len), refHkdf(key, info, len), info);
  }
  assert.equal((await hkdf(key, 'msg')).length, 32);
  assert.ok(!isZero(key), 'hkdf leaves its input alone');
});

test('sha256 gives the 32-byte digest', async () => {
  assert.equal(b2h(await sha256(ascii('abc'))), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
});

test('ratchet: KEM secret changes the next chain key only; inputs wiped', async () => {
  const ck = rnd(32);
  const kem = rnd(32);
  const ckCopy = Uint8Array.from(ck);
  const kemCopy = Uint8Array.from(kem);

  const plainCk = Uint8Array.from(ck);
  const plain = await ratchet(plainCk);
  const mixed = await ratchet(ck, kem);

  assert.deepEqual(plain.msgKey, mixed.msgKey);
  assert.notDeepEqual(plain.nextCK, mixed.nextCK);
  assert.deepEqual(plain.msgKey, refHkdf(ckCopy, 'msg'));
  assert.deepEqual(plain.nextCK, refHkdf(ckCopy, 'chain'));
  const material = new Uint8Array(64);
  material.set(ckCopy);
  material.set(kemCopy, 32);
  assert.deepEqual(mixed.nextCK, refHkdf(material, 'kem-ratchet'));

  assert.ok(isZero(ck) && isZero(plainCk), 'chain keys read as zeros');
  assert.ok(isZero(kem), 'KEM secret reads as zeros');
  assert.ok(!isZero(mixed.nextCK) && !isZero(mixed.msgKey));
});

test('ratchet refuses wrong sizes and still wipes', async () => {
  const shortCk = rnd(16);
  await assert.rejects(ratchet(shortCk));
  assert.ok(isZero(shortCk));
  await assert.rejects(ratchet(rnd(32), rnd(31)));
});

test('aesEnc / aesDec round trip with AD; message keys wiped after import', async () => {
  const key = rnd(32);
  const encKey = Uint8Array.from(key);
  const ad = ascii('quellmar:7:text');
  const { iv, ct } = await aesEnc(encKey, ascii('hallo'), ad);
  assert.equal(iv.length, 12);
  assert.equal(ct.length, 5 + 16);
  assert.ok(isZero(encKey));
  const decKey = Uint8Array.from(key);
  assert.deepEqual(await aesDec(decKey, iv, ct, ad), ascii('hallo'));
  assert.ok(isZero(decKey));
  // Fresh IV per seal.
  const again = await aesEnc(Uint8Array.from(key), ascii('hallo'), ad);
  assert.notDeepEqual(again.iv, iv);
});

test('aesDec failures all carry the one Dutch text', async () => {
  const key = rnd(32);
  const ad = ascii('quellmar:1:text');
  const { iv, ct } = await aesEnc(Uint8Array.from(key), ascii('geheim bericht'), ad);
  const flipped = Uint8Array.from(ct);
  flipped[0] ^= 1;
  const flippedTag = Uint8Array.from(ct);
  flippedTag[ct.length - 1] ^= 0x80;
  const cases = [
    ['wrong key', [rnd(32), iv, ct, ad]],
    ['wrong AD', [Uint8Array.from(key), iv, ct, ascii('quellmar:2:text')]],
    ['missing AD', [Uint8Array.from(key), iv, ct, undefined]],
    ['flipped ciphertext', [Uint8Array.from(key), iv, flipped, ad]],
    ['flipped tag', [Uint8Array.from(key), iv, flippedTag, ad]],
    ['truncated', [Uint8Array.from(key), iv, ct.subarray(0, 10), ad]],
    ['wrong IV', [Uint8Array.from(key), rnd(12), ct, ad]],
  ];
  for (const [name, args] of cases) {
    await assert.rejects(aesDec(...args), { message: DECRYPT_FAILED }, name);
  }
  assert.equal(DECRYPT_FAILED, 'Ontsleutelen mislukt — controleer of je het goede pakket hebt geplakt.');
});

test('chatIdFrom is the hex of HKDF "quellmar-chat-id-v2" and keeps its input', async () => {
  const k = rnd(32);
  const kCopy = Uint8Array.from(k);
  const id = await chatIdFrom(k);
  assert.match(id, /^[0-9a-f]{64}$/);
  assert.equal(id, b2h(refHkdf(kCopy, 'quellmar-chat-id-v2')));
  assert.deepEqual(k, kCopy);
});

test('pad32 / unpad32 worked cases', () => {
  const cases = [
    [0, 32, 32],
    [1, 32, 31],
    [31, 32, 1],
    [32, 64, 32],
    [33, 64, 31],
    [100, 128, 28],
  ];
  for (const [len, outLen, p] of cases) {
    const data = rnd(len);
    const padded = pad32(data);
    assert.equal(padded.length, outLen, `len ${len}`);
    assert.deepEqual(padded.subarray(0, len), data);
    assert.ok(padded.subarray(len).every((b) => b === p), `pad value for ${len}`);
    assert.deepEqual(unpad32(padded), data);
  }
});

test('unpad32 failure texts', () => {
  const block = (...tail) => {
    const b = new Uint8Array(32).fill(7);
    b.set(tail, 32 - tail.length);
    return b;
  };
  const cases = [
    [block(0), 'Ongeldige padding'],
    [block(33), 'Ongeldige padding'],
    [new Uint8Array(0), 'Ongeldige padding'],
    [block(3, 9, 3), 'Padding corrupt'],
    [Uint8Array.from([5, 5]), 'Padding corrupt'],
  ];
  for (const [data, message] of cases) {
    assert.throws(() => unpad32(data), { message }, b2h(data));
  }
});

test('the primitives cannot be replaced or modified', () => {
  assert.ok(Object.isFrozen(primitives));
  const names = ['hkdf', 'sha256', 'ratchet', 'aesEnc', 'aesDec', 'safetyNums', 'chatIdFrom', 'pad32', 'unpad32'];
  assert.deepEqual(Object.keys(primitives).sort(), [...names].sort());
  for (const name of names) {
    assert.ok(Object.isFrozen(primitives[name]), name);
    assert.throws(() => { primitives[name] = () => 0; }, TypeError);
    assert.throws(() => { primitives[name].call = () => 0; }, TypeError);
  }
  assert.equal(primitives.hkdf, hkdf);
});

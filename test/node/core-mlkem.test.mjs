import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mlOK, kemEncap, kemDecap, kemKeygen } from '../../web/index/src/core/mlkem.js';
import { b2h, rnd } from '../../web/index/src/core/bytes.js';

// The page's own global: this file loads the same module the page bundles.
await import('../../web/index/src/vendor/mlkem-global.js');

test('the page global has the three parameter sets and cannot be swapped', () => {
  const g = globalThis.mlkem;
  assert.ok(g.ml_kem512 && g.ml_kem768 && g.ml_kem1024);
  assert.ok(Object.isFrozen(g));
  assert.throws(() => { globalThis.mlkem = {}; }, TypeError);
  assert.throws(() => { delete globalThis.mlkem; }, TypeError);
  assert.equal(mlOK(), true);
});

test('keygen, encapsulate and decapsulate agree, with the sizes the bundle relies on', async () => {
  const { publicKey, secretKey } = kemKeygen();
  assert.equal(publicKey.length, 1184);
  assert.equal(secretKey.length, 2400);
  const enc = await kemEncap(b2h(publicKey));
  assert.match(enc.ct, /^[0-9a-f]{2176}$/);
  assert.equal(enc.ss.length, 32);
  assert.deepEqual(await kemDecap(enc.ct, secretKey), enc.ss);
  // Upper-case hex and white space are read as well.
  const enc2 = await kemEncap(b2h(publicKey).toUpperCase());
  assert.deepEqual(await kemDecap(` ${enc2.ct}\n`, secretKey), enc2.ss);
});

test('an unrelated secret key gives a different 32-byte secret, not a failure', async () => {
  const alice = kemKeygen();
  const mallory = kemKeygen();
  const enc = await kemEncap(b2h(alice.publicKey));
  const wrong = await kemDecap(enc.ct, mallory.secretKey);
  assert.equal(wrong.length, 32);
  assert.notDeepEqual(wrong, enc.ss);
});

test('wrappers give null instead of failing', async () => {
  const { publicKey, secretKey } = kemKeygen();
  const { ct } = await kemEncap(b2h(publicKey));
  const brokenSk = Uint8Array.from(secretKey);
  brokenSk[1184 + 1152] ^= 1; // inside the stored key hash: the module's check refuses it
  const cases = [
    ['encap of a ten-byte key', kemEncap(b2h(rnd(10)))],
    ['encap of empty text', kemEncap('')],
    ['encap of undefined', kemEncap(undefined)],
    ['encap of a one-digit key', kemEncap('a')],
    ['decap of empty ciphertext', kemDecap('', secretKey)],
    ['decap without key', kemDecap(ct, null)],
    ['decap with empty key', kemDecap(ct, new Uint8Array(0))],
    ['decap of a short ciphertext', kemDecap(ct.slice(0, 100), secretKey)],
    ['decap with a short key', kemDecap(ct, secretKey.subarray(0, 2399))],
    ['decap with a broken key hash', kemDecap(ct, brokenSk)],
  ];
  for (const [name, promise] of cases) assert.equal(await promise, null, name);
});

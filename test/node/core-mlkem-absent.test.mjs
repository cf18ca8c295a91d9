import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mlOK, kemEncap, kemDecap, kemKeygen } from '../../web/index/src/core/mlkem.js';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { b2h } from '../../web/index/src/core/bytes.js';

test('without the module every wrapper gives null; a late module is found at the next call', async () => {
  delete globalThis.mlkem;
  const { publicKey, secretKey } = ml_kem768.keygen();
  const { cipherText } = ml_kem768.encapsulate(publicKey);
  assert.equal(mlOK(), false);
  assert.equal(kemKeygen(), null);
  assert.equal(await kemEncap(b2h(publicKey)), null);
  assert.equal(await kemDecap(b2h(cipherText), secretKey), null);

  globalThis.mlkem = { ml_kem768 };
  assert.equal(mlOK(), true);
  assert.equal((await kemEncap(b2h(publicKey))).ss.length, 32);

  // Never cached: removing it again is noticed at once.
  globalThis.mlkem = {};
  assert.equal(mlOK(), false);
  assert.equal(await kemEncap(b2h(publicKey)), null);
  delete globalThis.mlkem;
});

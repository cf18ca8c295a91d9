// Public Wycheproof vectors (read from ../shared/vectors at test time) against the
// page's own primitives and the bundled ML-KEM module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadWycheproof } from '../lib/vectors.mjs';
import { hkdf, hkdfWithSalt, aesSealWithIv, aesDec, DECRYPT_FAILED } from '../../web/index/src/core/primitives.js';
import { kemKeygen, kemEncap, kemDecap } from '../../web/index/src/core/mlkem.js';
import { b2h } from '../../web/index/src/core/bytes.js';

await import('../../web/index/src/vendor/mlkem-global.js');

const hex = (s) => new Uint8Array(Buffer.from(s, 'hex'));
const allTests = (data, groupFilter = () => true) =>
  data.testGroups.filter(groupFilter).flatMap((g) => g.tests.map((t) => ({ ...t, group: g })));

function vectorTest(name, file, body) {
  const data = loadWycheproof(file);
  test(name, { skip: data ? false : `vectors folder absent (${file})` }, () => body(data));
}

vectorTest('HKDF-SHA-256 vectors', 'hkdf_sha256_test.json', async (data) => {
  let throughPageHkdf = 0;
  for (const t of allTests(data)) {
    const size = Number(t.size);
    const run = hkdfWithSalt(hex(t.ikm), hex(t.salt), hex(t.info), size);
    if (t.result === 'invalid') {
      await assert.rejects(run, `tc ${t.tcId}`);
      continue;
    }
    assert.equal(b2h(await run), t.okm, `tc ${t.tcId}`);
    // Empty salt is the page's fixed 32-zero salt; ASCII info reaches hkdf() as text.
    const info = Buffer.from(t.info, 'hex').toString('latin1');
    if (t.salt === '' && /^[\x00-\x7f]*$/.test(info)) {
      assert.equal(b2h(await hkdf(hex(t.ikm), info, size)), t.okm, `hkdf tc ${t.tcId}`);
      throughPageHkdf++;
    }
  }
  assert.ok(throughPageHkdf > 0, 'some vectors ran through hkdf itself');
});

vectorTest('AES-256-GCM vectors (96-bit IV, 128-bit tag)', 'aes_gcm_test.json', async (data) => {
  const relevant = (g) => g.keySize === 256 && g.ivSize === 96 && g.tagSize === 128;
  const cases = allTests(data, relevant);
  assert.ok(cases.length > 0);
  for (const t of cases) {
    const sealed = hex(t.ct + t.tag);
    if (t.result === 'valid') {
      const ct = await aesSealWithIv(hex(t.key), hex(t.iv), hex(t.msg), hex(t.aad));
      assert.equal(b2h(ct), t.ct + t.tag, `seal tc ${t.tcId}`);
      const pt = await aesDec(hex(t.key), hex(t.iv), sealed, hex(t.aad));
      assert.equal(b2h(pt), t.msg, `open tc ${t.tcId}`);
    } else {
      await assert.rejects(aesDec(hex(t.key), hex(t.iv), sealed, hex(t.aad)), { message: DECRYPT_FAILED }, `tc ${t.tcId}`);
    }
  }
});

vectorTest('ML-KEM-768 key generation from seed', 'mlkem_768_keygen_seed_test.json', (data) => {
  for (const t of allTests(data)) {
    const kp = kemKeygen(hex(t.seed));
    assert.equal(b2h(kp.publicKey), t.ek, `ek tc ${t.tcId}`);
    assert.equal(b2h(kp.secretKey), t.dk, `dk tc ${t.tcId}`);
  }
});

vectorTest('ML-KEM-768 encapsulation', 'mlkem_768_encaps_test.json', async (data) => {
  const kem = globalThis.mlkem.ml_kem768;
  for (const t of allTests(data)) {
    if (t.result === 'valid') {
      const { cipherText, sharedSecret } = kem.encapsulate(hex(t.ek), hex(t.m));
      assert.equal(b2h(cipherText), t.c, `c tc ${t.tcId}`);
      assert.equal(b2h(sharedSecret), t.K, `K tc ${t.tcId}`);
    } else {
      // Unreduced or mis-sized keys: the page's wrapper gives null, never throws.
      assert.equal(await kemEncap(t.ek), null, `tc ${t.tcId}`);
    }
  }
});

vectorTest('ML-KEM-768 decapsulation with expanded keys', 'mlkem_768_semi_expanded_decaps_test.json', async (data) => {
  for (const t of allTests(data)) {
    const ss = await kemDecap(t.c, hex(t.dk));
    if (t.result === 'valid') assert.equal(b2h(ss), t.K, `tc ${t.tcId}`);
    else assert.equal(ss, null, `tc ${t.tcId}`);
  }
});

vectorTest('ML-KEM-768 seed, key and decapsulation (implicit rejection included)', 'mlkem_768_test.json', async (data) => {
  for (const t of allTests(data)) {
    const kp = kemKeygen(hex(t.seed));
    if (t.result === 'invalid' && !kp) continue; // seed of the wrong length
    assert.ok(kp, `keygen tc ${t.tcId}`);
    assert.equal(b2h(kp.publicKey), t.ek, `ek tc ${t.tcId}`);
    const ss = await kemDecap(t.c, kp.secretKey);
    if (t.result === 'valid') assert.equal(b2h(ss), t.K, `K tc ${t.tcId}`);
    else assert.equal(ss, null, `tc ${t.tcId}`);
  }
});

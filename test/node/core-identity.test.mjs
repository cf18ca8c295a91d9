import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { identity, buildIdentity, addLateMlkem, bundleText, qrBundleText } from '../../web/index/src/core/identity-state.js';
import { nickFromHash } from '../../web/index/src/core/nickname.js';
import { fractalParams } from '../../web/index/src/core/avatar.js';
import { h2b, b2h, validNick } from '../../web/index/src/core/bytes.js';

const subtle = globalThis.crypto.subtle;

async function checkConsistent() {
  const raw = new Uint8Array(await subtle.exportKey('raw', identity.myKP.publicKey));
  const bundle = JSON.parse(identity.myBundle);
  assert.equal(bundle.ecdh, b2h(raw));
  assert.match(bundle.ecdh, /^04[0-9a-f]{128}$/);
  assert.deepEqual(identity.myIdentityHash, new Uint8Array(await subtle.digest('SHA-256', raw)));
  assert.equal(identity.myNick, nickFromHash(identity.myIdentityHash));
  assert.equal(bundle.nick, identity.myNick);
  assert.ok(validNick(identity.myNick));
  assert.deepEqual(identity.myFractalParams, fractalParams(identity.myIdentityHash));
  assert.equal(identity.myKP.privateKey.extractable, true);
  assert.deepEqual(identity.myKP.privateKey.usages, ['deriveBits']);
  return bundle;
}

test('without the ML-KEM module: an ECDH-only bundle of ecdh and nick', async () => {
  delete globalThis.mlkem;
  await buildIdentity();
  const bundle = await checkConsistent();
  assert.deepEqual(Object.keys(bundle), ['ecdh', 'nick']);
  assert.equal(identity.myMLK, null);
  assert.ok(!/\s/.test(identity.myBundle), 'compact');
});

test('a late module adds mlkem after ecdh and nick, once', async () => {
  delete globalThis.mlkem;
  await buildIdentity();
  const before = identity.myBundle;
  assert.equal(addLateMlkem(), false, 'still absent');
  assert.equal(identity.myBundle, before);
  globalThis.mlkem = { ml_kem768 };
  assert.equal(addLateMlkem(), true);
  const bundle = JSON.parse(identity.myBundle);
  assert.deepEqual(Object.keys(bundle), ['ecdh', 'nick', 'mlkem']);
  assert.equal(bundle.mlkem, b2h(identity.myMLK.publicKey));
  assert.equal(identity.myBundle.slice(0, before.length - 1), before.slice(0, -1));
  const pk = identity.myMLK.publicKey;
  assert.equal(addLateMlkem(), true);
  assert.equal(identity.myMLK.publicKey, pk, 'no second key pair');
  delete globalThis.mlkem;
});

test('with the module: post-quantum bundle in member order; each build is new', async () => {
  globalThis.mlkem = { ml_kem768 };
  await buildIdentity();
  const first = await checkConsistent();
  assert.deepEqual(Object.keys(first), ['ecdh', 'nick', 'mlkem']);
  assert.match(first.mlkem, /^[0-9a-f]{2368}$/);
  assert.equal(identity.myMLK.secretKey.length, 2400);
  // The published key really is the key pair's.
  const { cipherText, sharedSecret } = ml_kem768.encapsulate(h2b(first.mlkem));
  assert.deepEqual(ml_kem768.decapsulate(cipherText, identity.myMLK.secretKey), sharedSecret);
  // Parsed and written again, the members keep their order.
  assert.equal(JSON.stringify(JSON.parse(identity.myBundle)), identity.myBundle);
  assert.ok(identity.myBundle.length > 2500 && identity.myBundle.length < 2600);

  const firstHash = identity.myIdentityHash;
  await buildIdentity();
  const second = await checkConsistent();
  assert.notEqual(second.ecdh, first.ecdh);
  assert.notDeepEqual(identity.myIdentityHash, firstHash);
  delete globalThis.mlkem;
});

test('the identity record takes no new fields', () => {
  assert.ok(Object.isSealed(identity));
  assert.throws(() => { identity.extra = 1; }, TypeError);
});

test('QR text is the connectable bundle of ecdh and nick', () => {
  const ecdh = `04${'ab'.repeat(64)}`;
  const cases = [
    [bundleText(ecdh, 'Null3_Flux8!Hash', new Uint8Array(1184).fill(7)), JSON.stringify({ ecdh, nick: 'Null3_Flux8!Hash' })],
    [bundleText(ecdh, 'Nox'), JSON.stringify({ ecdh, nick: 'Nox' })],
    ['x'.repeat(300), 'x'.repeat(200)],
    ['{"nick":"a"}', '{"nick":"a"}'],
  ];
  for (const [input, want] of cases) assert.equal(qrBundleText(input), want);
  // A PQ bundle's QR text is short enough for a QR code and still a full bundle.
  assert.ok(qrBundleText(bundleText(ecdh, 'UpwardUpward5_Worksp', new Uint8Array(1184))).length <= 200);
});

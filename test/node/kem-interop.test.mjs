// The native KEM (through quellmar-cmd) against @noble/post-quantum's ML-KEM-768,
// in both directions. Encapsulation and decapsulation are the same algorithm on
// both sides, so secrets must match byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const binary = process.env.QUELLMAR_CMD || path.join(repoRoot, 'build', 'tools', 'quellmar-cmd', 'quellmar-cmd');
const present = fs.existsSync(binary);
if (!present && process.env.CI === 'true') throw new Error(`quellmar-cmd missing under CI: ${binary}`);
const skip = present ? false : `quellmar-cmd not built (${binary}); set QUELLMAR_CMD or build it`;

const toHex = (bytes) => Buffer.from(bytes).toString('hex');
const fromHex = (hex) => new Uint8Array(Buffer.from(hex, 'hex'));

function native(command, args = {}) {
  const out = execFileSync(binary, [command, JSON.stringify(args)], { encoding: 'utf8' });
  return JSON.parse(out);
}

test('noble encapsulates to a native key pair, native decapsulates the same secret', { skip }, () => {
  const { public_key: pk, secret_key: sk } = native('kem_generate');
  const { cipherText, sharedSecret } = ml_kem768.encapsulate(fromHex(pk));
  const secret = native('kem_decapsulate', { secretKeyHex: sk, ciphertextHex: toHex(cipherText) });
  assert.equal(secret, toHex(sharedSecret));
});

test('native encapsulates to a noble key pair, noble decapsulates the same secret', { skip }, () => {
  const { publicKey, secretKey } = ml_kem768.keygen();
  const { ciphertext, shared_secret: shared } = native('kem_encapsulate', { publicKeyHex: toHex(publicKey) });
  assert.equal(toHex(ml_kem768.decapsulate(fromHex(ciphertext), secretKey)), shared);
});

test('both sides reject a tampered ciphertext to the same implicit secret', { skip }, () => {
  const { public_key: pk, secret_key: sk } = native('kem_generate');
  const { cipherText, sharedSecret } = ml_kem768.encapsulate(fromHex(pk));
  for (const at of [0, 543, cipherText.length - 1]) {
    const tampered = Uint8Array.from(cipherText);
    tampered[at] ^= 0x01;
    const nativeSecret = native('kem_decapsulate', { secretKeyHex: sk, ciphertextHex: toHex(tampered) });
    assert.notEqual(nativeSecret, toHex(sharedSecret));
    assert.equal(nativeSecret, toHex(ml_kem768.decapsulate(tampered, fromHex(sk))));
  }
});

test('a native secret key decapsulates with noble too (same key layout)', { skip }, () => {
  const { public_key: pk, secret_key: sk } = native('kem_generate');
  const { ciphertext, shared_secret: shared } = native('kem_encapsulate', { publicKeyHex: pk });
  assert.equal(toHex(ml_kem768.decapsulate(fromHex(ciphertext), fromHex(sk))), shared);
});

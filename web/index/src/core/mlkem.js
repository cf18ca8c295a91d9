// Wrappers round the ML-KEM-768 page global. The module may arrive after the page
// script, so it is looked up at every call and never cached. Failures give null.
import { b2h, h2b } from './bytes.js';

const kem768 = () => globalThis.mlkem?.ml_kem768;

export function mlOK() {
  return Boolean(kem768());
}

// A key pair ({publicKey, secretKey}), or null without the module. The 64-byte
// seed (d ‖ z) is for tests; the identity always draws fresh randomness.
export function kemKeygen(seed) {
  const kem = kem768();
  if (!kem) return null;
  try {
    return kem.keygen(seed);
  } catch {
    return null;
  }
}

export async function kemEncap(publicKeyHex) {
  const kem = kem768();
  if (!kem || !publicKeyHex) return null;
  try {
    const { cipherText, sharedSecret } = kem.encapsulate(h2b(publicKeyHex));
    return { ct: b2h(cipherText), ss: sharedSecret };
  } catch {
    return null;
  }
}

export async function kemDecap(cipherTextHex, secretKey) {
  const kem = kem768();
  if (!kem || !cipherTextHex || !secretKey || !secretKey.length) return null;
  try {
    return kem.decapsulate(h2b(cipherTextHex), secretKey);
  } catch {
    return null;
  }
}

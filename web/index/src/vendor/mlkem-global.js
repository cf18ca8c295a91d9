// The ML-KEM module as one page global, loaded ahead of the page script. Defined
// read-only so no later script can slip in a different KEM; page code still looks
// it up at every use because this script may arrive after the page script.
import { ml_kem512, ml_kem768, ml_kem1024 } from '@noble/post-quantum/ml-kem.js';

Object.defineProperty(globalThis, 'mlkem', {
  value: Object.freeze({ ml_kem512, ml_kem768, ml_kem1024 }),
  enumerable: true,
  writable: false,
  configurable: false,
});

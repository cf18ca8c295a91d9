// The ML-KEM module as one page global, loaded ahead of the page script.
import { ml_kem512, ml_kem768, ml_kem1024 } from '@noble/post-quantum/ml-kem.js';

window.mlkem = Object.freeze({ ml_kem512, ml_kem768, ml_kem1024 });

// Times @noble/post-quantum's ML-KEM-768 in this Node process; prints JSON microseconds of CPU
// time per operation (CPU time, like the native side, so that a busy machine skews both alike).
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';

const minMs = Number(process.env.NOBLE_MIN_MS ?? 1000);

const timeOp = (fn) => {
  for (let i = 0; i < 50; i++) fn(); // let the JIT settle
  let runs = 0;
  const start = process.cpuUsage();
  let used = 0;
  while (used < minMs * 1000) {
    for (let i = 0; i < 20; i++) fn();
    runs += 20;
    const { user, system } = process.cpuUsage(start);
    used = user + system;
  }
  return used / runs;
};

const { publicKey, secretKey } = ml_kem768.keygen();
const { cipherText } = ml_kem768.encapsulate(publicKey);

const result = {
  keygen: timeOp(() => ml_kem768.keygen()),
  encaps: timeOp(() => ml_kem768.encapsulate(publicKey)),
  decaps: timeOp(() => ml_kem768.decapsulate(cipherText, secretKey)),
};
process.stdout.write(`${JSON.stringify(result)}\n`);

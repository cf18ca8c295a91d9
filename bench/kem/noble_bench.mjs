// Times @noble/post-quantum's ML-KEM-768 in this Node process; prints JSON microseconds of CPU
// time per operation (CPU time, like the native side, so that a busy machine skews both alike).
// Each operation is timed in NOBLE_REPETITIONS repetitions of at least NOBLE_MIN_MS of CPU time
// after a warm-up, and the median repetition is reported, the same statistic as the native side.
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';

const minMs = Number(process.env.NOBLE_MIN_MS ?? 500);
const repetitions = Number(process.env.NOBLE_REPETITIONS ?? 5);

const cpuMicros = (start) => {
  const { user, system } = process.cpuUsage(start);
  return user + system;
};

const timeOnce = (fn) => {
  let runs = 0;
  const start = process.cpuUsage();
  let used = 0;
  while (used < minMs * 1000) {
    for (let i = 0; i < 20; i++) fn();
    runs += 20;
    used = cpuMicros(start);
  }
  return used / runs;
};

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

const timeOp = (fn) => {
  // Warm-up: let the JIT settle before any repetition counts.
  const warmStart = process.cpuUsage();
  while (cpuMicros(warmStart) < 200_000) for (let i = 0; i < 10; i++) fn();
  const reps = [];
  for (let r = 0; r < repetitions; r++) reps.push(timeOnce(fn));
  return median(reps);
};

const { publicKey, secretKey } = ml_kem768.keygen();
const { cipherText } = ml_kem768.encapsulate(publicKey);

const result = {
  keygen: timeOp(() => ml_kem768.keygen()),
  encaps: timeOp(() => ml_kem768.encapsulate(publicKey)),
  decaps: timeOp(() => ml_kem768.decapsulate(cipherText, secretKey)),
};
process.stdout.write(`${JSON.stringify(result)}\n`);

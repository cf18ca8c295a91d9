// Prints native and noble CPU times side by side with the speed-up of each native implementation.
import { readFileSync } from 'node:fs';

const [nativeFile, nobleFile] = process.argv.slice(2);
const native = JSON.parse(readFileSync(nativeFile, 'utf8'));
const noble = JSON.parse(readFileSync(nobleFile, 'utf8'));
const target = 10;

const toMicros = (b) => {
  const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[b.time_unit];
  return b.cpu_time * scale;
};

// With repetitions the native side reports aggregates; the median matches what noble reports.
const aggregated = native.benchmarks.some((b) => b.run_type === 'aggregate');
const statistic = aggregated ? 'median' : 'single run';
const rows = [];
for (const b of native.benchmarks) {
  if (b.error_occurred) continue;
  if (aggregated && b.aggregate_name !== 'median') continue;
  const [op, impl] = (b.run_name ?? b.name).split('/');
  const key = op.toLowerCase();
  if (!(key in noble)) continue; // native-only micro benchmarks
  const native_us = toMicros(b);
  rows.push({ op: key, impl, native_us, noble_us: noble[key], ratio: noble[key] / native_us });
}

console.log(`CPU time per operation, ${statistic} of repetitions on both sides`);
const pad = (s, n) => String(s).padEnd(n);
const num = (x) => x.toFixed(1).padStart(9);
console.log(`${pad('operation', 10)}${pad('native', 10)}${'native µs'.padStart(10)}${'noble µs'.padStart(10)}${'speed-up'.padStart(10)}  target ${target}x`);
for (const r of rows) {
  const verdict = r.ratio >= target ? 'met' : 'NOT met';
  console.log(`${pad(r.op, 10)}${pad(r.impl, 10)}${num(r.native_us)} ${num(r.noble_us)} ${(r.ratio.toFixed(1) + 'x').padStart(9)}  ${verdict}`);
}

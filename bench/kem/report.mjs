// Prints native and noble CPU times side by side with the speed-up of each native implementation.
// Arguments: the native benchmark JSON files, then "--", then noble's JSON files, one per
// repetition. Each side's figure is the median over its repetitions, or the minimum when the
// environment sets STATISTIC=min (load from elsewhere only ever slows a repetition down).
import { readFileSync } from 'node:fs';

const args = process.argv.slice(2);
const split = args.indexOf('--');
const nativeFiles = args.slice(0, split);
const nobleFiles = args.slice(split + 1);
const readJson = (f) => JSON.parse(readFileSync(f, 'utf8'));
const target = 10;

const statistic = process.env.STATISTIC === 'min' ? 'min' : 'median';
const summarise = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  if (statistic === 'min') return s[0];
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

const toMicros = (b) => {
  const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[b.time_unit];
  return b.cpu_time * scale;
};

const nobleRuns = nobleFiles.map(readJson);
const noble = {};
for (const key of Object.keys(nobleRuns[0])) noble[key] = summarise(nobleRuns.map((r) => r[key]));

// Native repetitions per "op/impl", in the order the benchmark program lists them.
const nativeRuns = new Map();
for (const file of nativeFiles) {
  for (const b of readJson(file).benchmarks) {
    if (b.error_occurred || b.run_type === 'aggregate') continue;
    const name = b.run_name ?? b.name;
    if (!nativeRuns.has(name)) nativeRuns.set(name, []);
    nativeRuns.get(name).push(toMicros(b));
  }
}

const rows = [];
for (const [name, times] of nativeRuns) {
  const [op, impl] = name.split('/');
  const key = op.toLowerCase();
  if (!(key in noble)) continue; // native-only micro benchmarks
  const native_us = summarise(times);
  rows.push({ op: key, impl, native_us, noble_us: noble[key], ratio: noble[key] / native_us });
}

console.log(`CPU time per operation, ${statistic} of ${nobleRuns.length} interleaved repetitions on each side`);
const pad = (s, n) => String(s).padEnd(n);
const num = (x) => x.toFixed(1).padStart(9);
console.log(`${pad('operation', 10)}${pad('native', 10)}${'native µs'.padStart(10)}${'noble µs'.padStart(10)}${'speed-up'.padStart(10)}  target ${target}x`);
for (const r of rows) {
  const verdict = r.ratio >= target ? 'met' : 'NOT met';
  console.log(`${pad(r.op, 10)}${pad(r.impl, 10)}${num(r.native_us)} ${num(r.noble_us)} ${(r.ratio.toFixed(1) + 'x').padStart(9)}  ${verdict}`);
}

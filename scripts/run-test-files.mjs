#!/usr/bin/env node
// Runs test files one by one with Node's test runner (the Chromium end-to-end files,
// the relay protocol files). A file that fails is run once more and named in the
// summary either way, so a flaky file shows up instead of hiding: the stage fails
// only when a file fails twice.
//   node scripts/run-test-files.mjs LABEL FILE...
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [label, ...files] = process.argv.slice(2);
if (!label || files.length === 0) {
  console.error('usage: run-test-files.mjs LABEL FILE...');
  process.exit(2);
}

function runFile(file) {
  const result = spawnSync(process.execPath, ['--test', file], { cwd: root, encoding: 'utf8', maxBuffer: 64 << 20 });
  process.stdout.write(result.stdout);
  process.stderr.write(result.stderr);
  const count = (name) => Number((result.stdout.match(new RegExp(`^# ${name} (\\d+)$`, 'm')) || [])[1] || 0);
  return { ok: result.status === 0, pass: count('pass'), fail: count('fail') };
}

let passed = 0;
let failed = 0;
const flaky = [];
const broken = [];
for (const file of files) {
  const name = path.relative(root, file);
  let run = runFile(file);
  if (!run.ok) {
    process.stdout.write(`\n### ${name} failed; running it once more\n`);
    const again = runFile(file);
    if (again.ok) flaky.push(name);
    else broken.push(name);
    run = again;
  }
  passed += run.pass;
  failed += run.fail + (run.ok || run.fail > 0 ? 0 : 1);
}

if (flaky.length) console.log(`\nPassed only on the second run (flaky): ${flaky.join(', ')}`);
if (broken.length) console.log(`\nFailed twice: ${broken.join(', ')}`);
console.log(`\n${label}: ${passed} passed, ${failed} failed`);
process.exit(broken.length ? 1 : 0);

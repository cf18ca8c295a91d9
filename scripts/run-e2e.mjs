#!/usr/bin/env node
// Runs the Chromium end-to-end files one by one. A file that fails is run once more
// and named in the summary either way, so a flaky file shows up instead of hiding:
// the stage fails only when a file fails twice.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dir = path.join(root, 'test', 'e2e');
const files = process.argv.length > 2
  ? process.argv.slice(2)
  : fs.readdirSync(dir).filter((f) => f.endsWith('.e2e.mjs')).sort().map((f) => path.join(dir, f));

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
console.log(`\ne2e: ${passed} passed, ${failed} failed`);
process.exit(broken.length ? 1 : 0);

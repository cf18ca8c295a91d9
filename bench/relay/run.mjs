// Drives the relay benchmark: the same loads against the relay and against
// the Node `ws` baseline, one fresh server per phase, and prints a table.
// Started by run.sh, which builds the load generator and raises the fd limit.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [relayBin, loadgen] = process.argv.slice(2);
const CLK_TCK = 100;
const seconds = Number(process.env.BENCH_SECONDS || 5);

// The load generator and the server each get a core of their own, the same
// for both servers, so neither takes CPU from the other and a server's
// messages per second show what it does with one core. BENCH_PIN=0 turns
// this off.
const taskset = ['/usr/bin/taskset', '/bin/taskset'].find((p) => existsSync(p));
const pinned = process.env.BENCH_PIN !== '0' && taskset && os.availableParallelism() >= 2;
function start(core, cmd, args) {
  const [file, argv] = pinned ? [taskset, ['-c', String(core), cmd, ...args]] : [cmd, args];
  return spawn(file, argv, { stdio: ['ignore', 'pipe', 'inherit'] });
}
const servers = {
  relay: () => start(1, relayBin, ['--port', '0', '--quiet', '--max-sockets', '20000']),
  baseline: () => start(1, process.execPath, [path.join(here, 'baseline-relay.mjs'), '0']),
};

const phases = [
  { name: 'throughput', args: ['closed', 200, seconds, 8], what: '200 sockets, 8 packets in flight each' },
  { name: 'latency', args: ['open', 1000, seconds, 10000], what: '1,000 sockets, 10,000 packets/s' },
  { name: 'idle', args: ['idle', 10000, 2], what: '10,000 idle sockets' },
];

function firstLine(stream, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error('server did not start')), timeoutMs);
    stream.on('data', function onData(d) {
      buf += d;
      if (buf.includes('\n')) {
        clearTimeout(timer);
        stream.off('data', onData);
        resolve(buf.split('\n')[0]);
      }
    });
  });
}

function procStats(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)[1]);
  return { ticks: Number(fields[11]) + Number(fields[12]), rssKb: kb('VmRSS'), hwmKb: kb('VmHWM') };
}

async function runPhase(kind, phase) {
  const server = servers[kind]();
  const line = await firstLine(server.stdout);
  const port = /:(\d+)$/.exec(line)[1];
  const gen = start(0, loadgen, [port, ...phase.args.map(String)]);
  let ready = null;
  let done = null;
  let before = null;
  let t0 = 0;
  let buf = '';
  gen.stdout.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) {
      const msg = JSON.parse(buf.slice(0, i));
      buf = buf.slice(i + 1);
      if (msg.event === 'ready') {
        ready = msg;
        // Memory with every socket connected and joined, before any traffic.
        ready.server = procStats(server.pid);
        before = ready.server;
        t0 = Date.now();
      } else if (msg.event === 'done') {
        done = msg;
      }
    }
  });
  await new Promise((resolve) => gen.on('exit', resolve));
  const after = procStats(server.pid);
  server.kill('SIGTERM');
  await new Promise((resolve) => server.on('exit', resolve));
  const wall = (Date.now() - t0) / 1000;
  return {
    ...done,
    connected: ready?.sockets ?? 0,
    cpuPct: before ? (100 * (after.ticks - before.ticks)) / CLK_TCK / wall : 0,
    peakMb: after.hwmKb / 1024,
    readyRssMb: (ready?.server.rssKb ?? 0) / 1024,
  };
}

const results = {};
for (const phase of phases) {
  for (const kind of Object.keys(servers)) {
    process.stderr.write(`${phase.name} against ${kind}...\n`);
    results[`${phase.name}/${kind}`] = await runPhase(kind, phase);
  }
}

const fmt = (n, d = 0) => (Number.isFinite(n) ? n.toFixed(d) : '-');
const rows = [];
for (const phase of phases) {
  for (const kind of Object.keys(servers)) {
    const r = results[`${phase.name}/${kind}`];
    rows.push([phase.name, kind, r.connected, fmt(r.per_s), fmt(r.p50_ms, 2), fmt(r.p99_ms, 2), fmt(r.cpuPct), fmt(r.peakMb, 1), fmt(r.readyRssMb, 1)]);
  }
}
const head = ['phase', 'server', 'sockets', 'msgs/s', 'p50 ms', 'p99 ms', 'cpu %', 'peak MB', 'MB when ready'];
const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
const line = (r) => r.map((c, i) => String(c).padStart(widths[i])).join('  ');
console.log(phases.map((p) => `${p.name}: ${p.what}`).join('\n'));
console.log(pinned ? 'load generator on CPU 0, server on CPU 1' : 'not pinned to CPUs');
console.log(line(head));
for (const r of rows) console.log(line(r));

const t = (k) => results[k];
const ratio = t('throughput/relay').per_s / t('throughput/baseline').per_s;
// When the load generator, not the server, is the limit, both deliver about
// the same; messages per CPU-second of the server then tell their capacity.
const perCpu = (k) => t(k).per_s / (t(k).cpuPct / 100);
console.log('');
console.log(`delivered msgs/s, relay / baseline: ${fmt(ratio, 2)}x (target >= 3x)`);
console.log(`msgs per server CPU-second: relay ${fmt(perCpu('throughput/relay'))}, baseline ${fmt(perCpu('throughput/baseline'))}, ratio ${fmt(perCpu('throughput/relay') / perCpu('throughput/baseline'), 2)}x`);
console.log(`p99 at 1,000 sockets: ${fmt(t('latency/relay').p99_ms, 2)} ms (target < 10 ms); baseline ${fmt(t('latency/baseline').p99_ms, 2)} ms`);
console.log(`10,000 idle sockets: ${fmt(t('idle/relay').readyRssMb, 1)} MB (target < 200 MB); baseline ${fmt(t('idle/baseline').readyRssMb, 1)} MB`);

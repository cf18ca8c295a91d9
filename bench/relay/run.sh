#!/usr/bin/env bash
# Relay load benchmark over loopback: builds the load generator, raises the
# descriptor limit for 10,000 sockets and runs every phase against the relay
# and the Node baseline. Bounded: a few seconds per phase.
#   QUELLMAR_RELAY_BIN  relay binary (default build/relay/quellmar-relay)
#   BENCH_SECONDS       measured seconds per loaded phase (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
relay_bin=${QUELLMAR_RELAY_BIN:-$root/build/relay/quellmar-relay}
out_dir=${BENCH_BUILD_DIR:-$root/build-relay-bench}

if [[ ! -x $relay_bin ]]; then
  echo "relay binary not found at $relay_bin (build quellmar-relay or set QUELLMAR_RELAY_BIN)" >&2
  exit 1
fi
ulimit -n 20000 2>/dev/null || ulimit -n "$(ulimit -Hn)"
if (( $(ulimit -n) < 10200 )); then
  echo "need at least 10200 file descriptors, have $(ulimit -n)" >&2
  exit 1
fi

mkdir -p "$out_dir"
loadgen=$out_dir/relay-loadgen
if [[ ! -x $loadgen || $root/bench/relay/loadgen.cpp -nt $loadgen ]]; then
  g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$loadgen" "$root/bench/relay/loadgen.cpp" -lpthread
fi
exec node "$root/bench/relay/run.mjs" "$relay_bin" "$loadgen"

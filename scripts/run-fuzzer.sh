#!/usr/bin/env bash
# Builds the command handler fuzzer with clang (libFuzzer, ASan, UBSan) in its own
# build directory and runs it for a bounded time. Fails on any crash, sanitizer
# report, leak or broken invariant.
#   scripts/run-fuzzer.sh [SECONDS]     (default 60; or FUZZ_SECONDS)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DQUELLMAR_BUILD_FUZZERS=ON -DQUELLMAR_BUILD_APP=OFF -DQUELLMAR_BUILD_RELAY=OFF \
  -DQUELLMAR_BUILD_TESTS=OFF -DQUELLMAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target command_fuzzer -j2

# New inputs go to a scratch corpus; the seeds in fuzz/corpus stay as committed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-artifacts"
"$build/fuzz/command_fuzzer" \
  -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/" \
  "$work" "$root/fuzz/corpus"

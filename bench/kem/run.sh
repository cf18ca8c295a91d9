#!/bin/sh
# Builds the KEM benchmark (Release), times it and noble's ML-KEM-768 in the same run and
# prints the speed-up table. BUILD_DIR overrides the build folder.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_BUILD_BENCH=ON \
  -DQUELLMAR_BUILD_APP=OFF -DQUELLMAR_BUILD_RELAY=OFF -DQUELLMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kem_bench -j2 >/dev/null

"$build/bench/kem/kem_bench" --benchmark_min_time=1 --benchmark_format=console \
  --benchmark_out="$out/native.json" --benchmark_out_format=json >&2
(cd "$repo" && node bench/kem/noble_bench.mjs) >"$out/noble.json"
node "$repo/bench/kem/report.mjs" "$out/native.json" "$out/noble.json"

#!/bin/sh
# Builds the KEM benchmark (Release), times it and noble's ML-KEM-768 in the same run and
# prints the speed-up table. BUILD_DIR overrides the build folder. Both sides run REPETITIONS
# (default 5) repetitions of at least MIN_TIME seconds of CPU time per operation, taking turns,
# and report the median repetition (STATISTIC=min: the fastest), so that a burst of load from
# elsewhere moves neither side much.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_BUILD_BENCH=ON \
  -DQUELLMAR_BUILD_APP=OFF -DQUELLMAR_BUILD_RELAY=OFF -DQUELLMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kem_bench -j2 >/dev/null

reps=${REPETITIONS:-5}
min_time=${MIN_TIME:-0.5}
noble_ms=$(awk "BEGIN { print $min_time * 1000 }")
# Native and noble take turns, one repetition each, so that both sample the same stretches of
# load from the rest of the machine.
native_files=""
noble_files=""
r=1
while [ "$r" -le "$reps" ]; do
  "$build/bench/kem/kem_bench" --benchmark_filter='^(Keygen|Encaps|Decaps)/' --benchmark_min_time="$min_time" \
    --benchmark_format=console --benchmark_out="$out/native$r.json" --benchmark_out_format=json >&2
  (cd "$repo" && NOBLE_REPETITIONS=1 NOBLE_MIN_MS="$noble_ms" node bench/kem/noble_bench.mjs) >"$out/noble$r.json"
  native_files="$native_files $out/native$r.json"
  noble_files="$noble_files $out/noble$r.json"
  r=$((r + 1))
done
# The permutation micro benchmarks, for reference only.
"$build/bench/kem/kem_bench" --benchmark_filter='^Keccak' --benchmark_min_time="$min_time" >&2
# shellcheck disable=SC2086
node "$repo/bench/kem/report.mjs" $native_files -- $noble_files

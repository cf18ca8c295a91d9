#!/bin/sh
# Builds the command benchmark (Release) and runs it; it prints its own table and
# the handler/raw AES ratios. BUILD_DIR overrides the build folder; extra
# arguments go to Google Benchmark (e.g. --benchmark_filter=aes).
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLMAR_BUILD_BENCH=ON \
  -DQUELLMAR_BUILD_APP=OFF -DQUELLMAR_BUILD_RELAY=OFF -DQUELLMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target commands_bench -j2 >/dev/null

"$build/bench/native/commands_bench" --benchmark_min_time=0.5 "$@"

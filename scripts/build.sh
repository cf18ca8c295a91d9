#!/usr/bin/env bash
# Builds the pages and every native part (host, relay, tools, tests) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUELLMAR_BUILD_DIR:-build}
JOBS=${QUELLMAR_JOBS:-$(nproc)}

npm run --silent build
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLMAR_TEST_SUITES="" >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"

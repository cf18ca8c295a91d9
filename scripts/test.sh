#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then runs the native suites
# (CTest, including the real WebKitGTK window under Xvfb), the Node unit tests, the
# relay protocol tests and the Chromium end-to-end tests. Every stage runs; the exit
# status is non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
export QUELLMAR_BUILD_DIR=${QUELLMAR_BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${QUELLMAR_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || bash scripts/install-deps.sh
  export QUELLMAR_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1

export QUELLMAR_CMD="$PWD/$QUELLMAR_BUILD_DIR/tools/quellmar-cmd/quellmar-cmd"
export QUELLMAR_RELAY_BIN="$PWD/$QUELLMAR_BUILD_DIR/relay/quellmar-relay"
export NO_AT_BRIDGE=1

failed=()
stage() {
  local name=$1
  shift
  echo
  echo "=== $name"
  if ! "$@"; then failed+=("$name"); fi
}

stage "native suites (ctest)" ctest --test-dir "$QUELLMAR_BUILD_DIR" --output-on-failure -j1
# Files are named explicitly: Node 20's runner does not look for *.e2e.mjs by itself.
# Protocol and end-to-end files run one by one; a file that fails runs once more.
stage "client units (node)" node --test test/node/*.test.mjs
stage "relay protocol (node)" node scripts/run-test-files.mjs relay test/relay/*.test.mjs
stage "end to end (chromium)" node scripts/run-test-files.mjs e2e test/e2e/*.e2e.mjs

echo
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED stages: ${failed[*]}"
  exit 1
fi
echo "All test stages passed."

#!/usr/bin/env bash
# Runs the messenger: installs what is missing, builds, starts a local relay on
# port 8080 and opens the desktop window. Closing the window stops the relay.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUELLMAR_BUILD_DIR:-build}

bash scripts/install-deps.sh
bash scripts/build.sh

relay_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then
  "$BUILD_DIR/relay/quellmar-relay" --port 8080 --web-root dist &
  relay_pid=$!
  trap '[ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
else
  echo "A relay already listens on port 8080; using it."
fi

"$BUILD_DIR/host/app/quellmar"

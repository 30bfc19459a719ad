#!/usr/bin/env bash
# Builds Scrivolux and starts it; any arguments are rendered and saved (command-line mode).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default -DSCX_BUILD_TESTS=OFF -DSCX_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default --target scrivolux
exec build/default/app/scrivolux "$@"

#!/usr/bin/env bash
# Builds Scrivolux and starts it; any arguments are rendered and saved (command-line mode).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target scrivolux
exec build/default/app/scrivolux "$@"

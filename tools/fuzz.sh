#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs the INI reader's target.
# Usage: tools/fuzz.sh [seconds, default 60] [further libFuzzer options]
# It starts from the corpus kept in tests/platform/fuzz/corpus (which every test run replays) and
# collects new inputs in build/fuzz/corpus; keep those that add coverage in the tree with
#   build/fuzz/tests/platform/fuzz/platform_ini_fuzz -merge=1 tests/platform/fuzz/corpus build/fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
seconds=${1:-60}
shift || true
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A configure that once failed (clang was not there yet) leaves a cache that no later configure
# can mend; it is started afresh, the corpus kept.
if ! cmake --preset fuzz >"$log" 2>&1; then
    rm -rf build/fuzz/CMakeCache.txt build/fuzz/CMakeFiles
    cmake --preset fuzz >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
exec build/fuzz/tests/platform/fuzz/platform_ini_fuzz -max_total_time="$seconds" -max_len=8192 \
    "$@" build/fuzz/corpus tests/platform/fuzz/corpus

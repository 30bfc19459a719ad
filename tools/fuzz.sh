#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs the INI reader's target.
# Usage: tools/fuzz.sh [seconds, default 60] [further libFuzzer options]
# It starts from the corpus kept in tests/platform/fuzz/corpus (which every test run replays) and
# collects new inputs in build/fuzz/corpus; keep those that add coverage in the tree with
#   build/fuzz/tests/platform/fuzz/platform_ini_fuzz -merge=1 tests/platform/fuzz/corpus build/fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh clang libclang-rt-14-dev
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
exec build/fuzz/tests/platform/fuzz/platform_ini_fuzz -max_total_time="$seconds" -max_len=8192 \
    "$@" build/fuzz/corpus tests/platform/fuzz/corpus

#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs the INI reader's target.
# Usage: tools/fuzz.sh [seconds, default 60] [further libFuzzer options]
# The corpus grows in build/fuzz/corpus, so a later run starts where the last one stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh clang libclang-rt-14-dev
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
exec build/fuzz/tests/platform/fuzz/platform_ini_fuzz -max_total_time="$seconds" -max_len=8192 \
    "$@" build/fuzz/corpus

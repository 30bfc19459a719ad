#!/usr/bin/env bash
# What speaking the user's language costs a script: command-line mode (scrivolux Hello World, no
# display, start to exit) in the C locale, in German and in French, side by side in one
# hyperfine run, then the peak memory of each. The translations are read at every start.
# Usage: bench/locale_startup.sh [path of the built scrivolux]  (default: builds build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

tools/deps.sh hyperfine time

bin=$(bench_program "${1:-}")

headless_home
unset LC_ALL LC_MESSAGES LANGUAGE
cd "$work"

hyperfine -N --warmup 5 --runs "${RUNS:-40}" \
    -n C "env LANG=C $bin Hello World" \
    -n de "env LANG=de_DE.UTF-8 $bin Hello World" \
    -n fr "env LANG=fr_FR.UTF-8 $bin Hello World"

for lang in C de_DE.UTF-8 fr_FR.UTF-8; do
    max=0
    for _ in 1 2 3 4 5; do
        kb=$(LANG=$lang /usr/bin/time -f '%M' "$bin" Hello World 2>&1 >/dev/null | tail -1)
        ((kb > max)) && max=$kb
    done
    echo "peak memory, LANG=$lang: $max KiB"
done

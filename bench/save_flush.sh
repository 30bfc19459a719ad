#!/usr/bin/env bash
# What the flush of a save that replaces a picture costs: each save is timed writing a new name
# (no flush) and over the picture the run before wrote (the new file and then its folder
# flushed). The saves: "scrivolux Hello" in
# command-line mode, headless, start to exit; and the encoder alone (ppm2gif) on the
# 2000 x 5400 page of text. The difference of the medians is the flush.
# Usage: bench/save_flush.sh [folder on the file system to measure]  (default: $TMPDIR or /tmp;
#        RUNS=40 pairs of timed runs; BENCH_BUILD=dir takes the programs built there instead of building
#        the bench preset)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

tools/deps.sh python3

if [[ -z ${BENCH_BUILD:-} ]]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target scrivolux ppm2gif make_bench_inputs >/dev/null
fi
bin=$(realpath "${BENCH_BUILD:-build/bench}")

headless_home "${1:-${TMPDIR:-/tmp}}"
"$bin/bench/make_bench_inputs" "$work" >/dev/null
hello="$HOME/Desktop/Scrivolux.gif"
page="$work/page.gif"
"$bin/app/scrivolux" Hello
"$bin/bench/ppm2gif" "$work/text.ppm" "$page"

echo "File system: $(stat -f -c %T "$work") ($work)"
# The two kinds of save take turns, so that the load of the machine weighs on both alike; the
# flush is the median of the pairs' differences.
python3 - "${RUNS:-40}" "$hello" "$page" "$bin/app/scrivolux Hello" \
    "$bin/bench/ppm2gif $work/text.ppm $page" <<'PY'
import os, statistics, subprocess, sys, time
runs, hello, page = int(sys.argv[1]), sys.argv[2], sys.argv[3]
saves = {"Hello": (hello, sys.argv[4].split()), "page": (page, sys.argv[5].split())}

def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True)
    return (time.perf_counter() - start) * 1000

print(f"{'':8}{'new name':>12}{'replacing':>12}{'flush':>10}   (medians of {runs} pairs)")
for what, (target, command) in saves.items():
    for _ in range(3):
        timed(command)
    new, rep = [], []
    for _ in range(runs):
        os.remove(target)
        new.append(timed(command))
        rep.append(timed(command))
    flush = statistics.median(r - n for n, r in zip(new, rep))
    print(f"{what:8}{statistics.median(new):>9.1f} ms{statistics.median(rep):>9.1f} ms"
          f"{flush:>7.1f} ms")
PY

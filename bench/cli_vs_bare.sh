#!/usr/bin/env bash
# Command-line mode (scrivolux Hello World, no display, start to exit) against the bare Qt
# program that writes the same picture (bench/BareQt.cpp), run interleaved (A B B A ...) on one
# pinned core; prints each one's median and the median of the pairwise ratios. Target: at most
# 1.2. With BASE_BUILD=dir (a build of another commit) its scrivolux joins each round as C.
# Usage: bench/cli_vs_bare.sh   (RUNS=40 pairs; BENCH_BUILD=build/bench; BENCH_CPU=n)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

runs=${RUNS:-40}
build=${BENCH_BUILD:-build/bench}
bench_and_bare_programs
base=${BASE_BUILD:+$(cd "$BASE_BUILD" && pwd)/app/scrivolux}

headless_home
cd "$work"
allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${allowed##*[,-]}}
# The script itself runs on that core, so that each run is timed without starting taskset or
# date: their start-up would count as the same few milliseconds for both programs.
taskset -cp "$cpu" $$ >/dev/null

# Nanoseconds that one run of the command takes.
timed() {
    local t0=$EPOCHREALTIME
    "$@" >/dev/null
    local t1=$EPOCHREALTIME
    echo $(((${t1//[.,]/} - ${t0//[.,]/}) * 1000))
}
for _ in 1 2 3; do "$ours" Hello World; "$bare" bare.gif; done # warm the caches
: >a && : >b && : >c
for i in $(seq "$runs"); do
    # Every other round in the reverse order: whichever runs later gains from the one before.
    if ((i % 2)); then
        timed "$ours" Hello World >>a
        timed "$bare" bare.gif >>b
        [[ -n $base ]] && timed "$base" Hello World >>c
    else
        [[ -n $base ]] && timed "$base" Hello World >>c
        timed "$bare" bare.gif >>b
        timed "$ours" Hello World >>a
    fi
done
python3 - <<'PY'
import statistics as s
a = [int(x) / 1e6 for x in open("a")]
b = [int(x) / 1e6 for x in open("b")]
c = [int(x) / 1e6 for x in open("c")]
ratio = s.median(x / y for x, y in zip(a, b))
print(f"scrivolux Hello World {s.median(a):7.2f} ms")
print(f"bare Qt program       {s.median(b):7.2f} ms")
if c:
    print(f"base scrivolux        {s.median(c):7.2f} ms  "
          f"(ratio to bare {s.median(x / y for x, y in zip(c, b)):.3f})")
print(f"median of pairwise ratios {ratio:.3f} (target <= 1.2): "
      f"{'met' if ratio <= 1.2 else 'NOT met'}")
PY

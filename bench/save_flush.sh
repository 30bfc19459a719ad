#!/usr/bin/env bash
# What flushing a save costs: each save is timed writing a new name and over the picture the run
# before wrote. The saves: "scrivolux Hello" in command-line mode, headless, start to exit; and
# the encoder alone (ppm2gif) on the 2000 x 5400 page of text. Every save flushes the file and
# its folder before it reports success; with BEFORE=dir the same saves of the programs built
# there (an older build, which flushed only a save that replaced a file) take turns with these,
# and the difference of the medians is what the newer build's flushing adds.
# Usage: bench/save_flush.sh [folder on the file system to measure]  (default: $TMPDIR or /tmp;
#        RUNS=40 rounds; BENCH_BUILD=dir takes the programs built there instead of building the
#        bench preset; BEFORE=dir, a build folder of the same programs to compare with)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

tools/deps.sh python3

if [[ -z ${BENCH_BUILD:-} ]]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target scrivolux ppm2gif make_bench_inputs >/dev/null
fi
bin=$(realpath "${BENCH_BUILD:-build/bench}")
before=${BEFORE:+$(realpath "$BEFORE")}

headless_home "${1:-${TMPDIR:-/tmp}}"
"$bin/bench/make_bench_inputs" "$work" >/dev/null
hello="$HOME/Desktop/Scrivolux.gif"
page="$work/page.gif"

echo "File system: $(stat -f -c %T "$work") ($work)"
# The builds and the two kinds of save take turns, so that the load of the machine weighs on all
# alike.
python3 - "${RUNS:-40}" "$hello" "$page" "$work/text.ppm" "$bin" "$before" <<'PY'
import os, statistics, subprocess, sys, time
runs, hello, page, ppm, after, before = int(sys.argv[1]), *sys.argv[2:]
builds = {"after": after} | ({"before": before} if before else {})

def commands(build):
    return {"Hello": (hello, [f"{build}/app/scrivolux", "Hello"]),
            "page": (page, [f"{build}/bench/ppm2gif", ppm, page])}

def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True)
    return (time.perf_counter() - start) * 1000

times = {(b, what, kind): [] for b in builds for what in ("Hello", "page")
         for kind in ("new name", "replacing")}
for build in builds.values():
    for target, command in commands(build).values():
        for _ in range(3):
            timed(command)
for _ in range(runs):
    for b, build in builds.items():
        for what, (target, command) in commands(build).items():
            os.remove(target)
            times[b, what, "new name"].append(timed(command))
            times[b, what, "replacing"].append(timed(command))

print(f"medians of {runs} rounds, ms")
header = "".join(f"{b:>11}" for b in builds) + ("   flush added" if before else "")
print(f"{'':20}{header}")
for what in ("Hello", "page"):
    for kind in ("new name", "replacing"):
        row = [statistics.median(times[b, what, kind]) for b in builds]
        line = f"{what + ', ' + kind:20}" + "".join(f"{m:>11.1f}" for m in row)
        if before:
            diff = statistics.median(a - o for a, o in zip(times["after", what, kind],
                                                          times["before", what, kind]))
            line += f"{diff:>14.1f}"
        print(line)
PY

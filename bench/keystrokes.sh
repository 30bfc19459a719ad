#!/usr/bin/env bash
# The in-process keystroke and paste benchmarks (bench/render/RenderBench.cpp), one case a
# process so that each reports its own peak memory, on one pinned core. With BASE_BUILD=dir (a
# build of another commit with the same benchmark program) each case runs there too,
# interleaved (A B B A ..., ROUNDS rounds), and the median of the pairwise ratios is printed,
# with the base's peak memory beside it (the largest of its rounds, as for the build itself).
# Usage: bench/keystrokes.sh [filter ...]   (default: every case; ROUNDS=3;
#                                            BENCH_BUILD=build/bench; BENCH_CPU=n)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build/bench}
rounds=${ROUNDS:-3}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target render_bench >/dev/null
programs=("$PWD/$build/bench/render/render_bench")
[[ -n ${BASE_BUILD:-} ]] && programs+=("$(cd "$BASE_BUILD" && pwd)/bench/render/render_bench")
filters=("$@")
if ((${#filters[@]} == 0)); then
    mapfile -t filters < <("${programs[0]}" --benchmark_list_tests | sed -E 's#/(min_time|iterations).*##')
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${allowed##*[,-]}}

# One run of benchmark $2 by program $1: "name ms peak_MB picture_MB".
run() {
    taskset -c "$cpu" "$1" --benchmark_filter="^$2/" --benchmark_format=csv 2>/dev/null |
        awk -F, -v n="$2" 'NR == 2 { print n, $3, $(NF - 2), $(NF - 1) }' 
}
printf '%-28s %10s %9s %9s %10s %7s %9s\n' case "ms" "peak MB" "pic MB" "base ms" ratio "base MB"
for f in "${filters[@]}"; do
    : >"$work/a" && : >"$work/b" && : >"$work/r"
    for r in $(seq "$rounds"); do
        # Every other round the base goes first: whichever runs second gains from the first.
        if ((${#programs[@]} > 1 && r % 2 == 0)); then
            b=$(run "${programs[1]}" "$f")
            a=$(run "${programs[0]}" "$f")
        else
            a=$(run "${programs[0]}" "$f")
            ((${#programs[@]} > 1)) && b=$(run "${programs[1]}" "$f")
        fi
        echo "$a" >>"$work/a"
        if ((${#programs[@]} > 1)); then
            echo "$b" >>"$work/b"
            awk -v a="$(echo "$a" | cut -d' ' -f2)" -v b="$(echo "$b" | cut -d' ' -f2)" \
                'BEGIN {print a / b}' >>"$work/r"
        fi
    done
    python3 - "$f" "$work" <<'PY'
import statistics as s, sys, os
f, w = sys.argv[1], sys.argv[2]
rows = lambda n: [l.split() for l in open(os.path.join(w, n)) if l.strip()]
a, b = rows("a"), rows("b")
ms = s.median(float(r[1]) for r in a)
peak = max(float(r[2]) for r in a)
pic = float(a[0][3])
line = f"{a[0][0]:28} {ms:10.2f} {peak:9.1f} {pic:9.1f}"
if b:
    ratio = s.median(float(x) for x in open(os.path.join(w, "r")))
    line += f" {s.median(float(r[1]) for r in b):10.2f} {ratio:7.3f}"
    line += f" {max(float(r[2]) for r in b):9.1f}"
print(line)
PY
done

#!/usr/bin/env bash
# The in-process keystroke and paste benchmarks (bench/render/RenderBench.cpp), one case a
# process so that each reports its own peak memory, on one pinned core. For each case: the
# median of its rounds' median keystroke (or paste), the largest 95th percentile and the largest
# time of its rounds, the largest first keystroke (the first after the load, which widens the
# picture), and the largest peak memory (ru_maxrss) against the bound of the picture's bytes +
# 64 MiB. With BASE_BUILD=dir (a build of another commit with the same benchmark program) each
# case runs there too, interleaved (A B B A ..., ROUNDS rounds), with the median of the rounds'
# ratios of medians.
# Usage: bench/keystrokes.sh [filter ...]   (default: every case; ROUNDS=3;
#                                            BENCH_BUILD=build/bench; BENCH_CPU=n)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build/bench}
rounds=${ROUNDS:-3}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target render_bench >/dev/null
programs=("$(realpath "$build")/bench/render/render_bench")
[[ -n ${BASE_BUILD:-} ]] && programs+=("$(cd "$BASE_BUILD" && pwd)/bench/render/render_bench")
filters=("$@")
if ((${#filters[@]} == 0)); then
    mapfile -t filters < <("${programs[0]}" --benchmark_list_tests | sed -E 's#/(min_time|iterations).*##')
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/home/.config
export QT_QPA_PLATFORM=offscreen
allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${allowed##*[,-]}}

# One run of benchmark $2 by program $1, as JSON.
# Every run in a new home: a window placement stored by the one before would change the box,
# and so the picture, of the next.
run() {
    rm -rf "$HOME" && mkdir -p "$XDG_CONFIG_HOME"
    taskset -c "$cpu" "$1" --benchmark_filter="^$2(/|\$)" --benchmark_format=json 2>/dev/null
}
for f in "${filters[@]}"; do
    : >"$work/a" && : >"$work/b"
    for r in $(seq "$rounds"); do
        # Every other round the base goes first: whichever runs second gains from the first.
        if ((${#programs[@]} > 1 && r % 2 == 0)); then
            run "${programs[1]}" "$f" | tr -d '\n' >>"$work/b" && echo >>"$work/b"
            run "${programs[0]}" "$f" | tr -d '\n' >>"$work/a" && echo >>"$work/a"
        else
            run "${programs[0]}" "$f" | tr -d '\n' >>"$work/a" && echo >>"$work/a"
            if ((${#programs[@]} > 1)); then
                run "${programs[1]}" "$f" | tr -d '\n' >>"$work/b" && echo >>"$work/b"
            fi
        fi
    done
    python3 - "$f" "$work" <<'PY'
import json, statistics as s, sys, os
f, w = sys.argv[1], sys.argv[2]
def rounds(n):
    out = []
    for line in open(os.path.join(w, n)):
        if line.strip():
            out += [b for b in json.loads(line)["benchmarks"] if b.get("run_type") == "iteration"]
    return out
def summary(rs):
    pic = rs[0]["picture_MB"]
    peak = max(r["peak_MB"] for r in rs)
    text = (f"median {s.median(r['p50_ms'] for r in rs):8.2f}  p95 {max(r['p95_ms'] for r in rs):8.2f}"
            f"  max {max(r['max_ms'] for r in rs):8.2f}  first {max(r['first_ms'] for r in rs):8.2f} ms"
            f"  peak {peak:6.1f} MiB of {pic + 64:6.1f} ({100 * peak / (pic + 64):3.0f} %)")
    return text
a, b = rounds("a"), rounds("b")
print(f"{a[0]['name']} ({int(a[0]['width'])}x{int(a[0]['height'])}, {len(a)} rounds"
      f" of {a[0]['iterations']})")
print(f"  build  {summary(a)}")
if b:
    ratio = s.median(x["p50_ms"] / y["p50_ms"] for x, y in zip(a, b))
    print(f"  base   {summary(b)}  ratio of medians {ratio:.3f}")
PY
done

#!/usr/bin/env bash
# Key to repaint in the real window, on a private Xvfb with openbox: real key events (xdotool),
# KEYS keys a case and ROUNDS rounds, one pinned core. For each case, over the keys of every
# round: the median, the 95th percentile (nearest rank) and the largest time, the largest time of
# a round's first key (the first that widens the picture after the load or the paste, but in
# the -start cases), and the largest peak memory (ru_maxrss) of a round after its keys and after
# the Save that follows them (for a savable picture), against the bound of the picture's bytes
# + 64 MiB. The cases (key_repaint_bench --list) type each page at the end of
# its text, at its start (-start) and widening the picture at every key (-widen).
# With BASE_BUILD=dir (a build of another commit, bench preset) each case runs there too, the two
# interleaved (A B B A ..., ROUNDS rounds), and the median of the rounds' ratios of medians.
#
# The paste cases also give the median, 95th percentile and largest time of their rounds from
# Ctrl+V to the repainted preview, and the longest the window did not serve its event loop
# (target: at most 500 ms). Every run starts in a new home.
# Usage: bench/key_to_repaint.sh [case ...]   (default: every case; KEYS=21, ROUNDS=3,
#                                              BENCH_BUILD=build/bench, BENCH_CPU=n)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build/bench}
keys=${KEYS:-21}
rounds=${ROUNDS:-3}
cases=("$@")
tools/deps.sh xvfb openbox xdotool fonts-wqy-microhei >/dev/null

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target key_repaint_bench >/dev/null
programs=("$(realpath "$build")/bench/render/key_repaint_bench")
if [[ -n ${BASE_BUILD:-} ]]; then
    programs+=("$(cd "$BASE_BUILD" && pwd)/bench/render/key_repaint_bench")
fi
((${#cases[@]})) || mapfile -t cases < <(QT_QPA_PLATFORM=offscreen "${programs[0]}" --list 2>/dev/null)

work=$(mktemp -d)
cleanup() {
    [[ -n ${wm:-} ]] && kill "$wm" 2>/dev/null
    [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/home/.config
# Every run in a new home: a window placement or folder stored by the one before would change
# the box, and so the picture, of the next.
one() {
    rm -rf "$HOME" && mkdir -p "$XDG_CONFIG_HOME"
    taskset -c "$cpu" "$@"
}
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 2>/dev/null &
server=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${allowed##*[,-]}}

for c in "${cases[@]}"; do
    : >"$work/a" && : >"$work/b"
    for r in $(seq "$rounds"); do
        # Every other round the base goes first: whichever runs second gains from the first.
        if ((${#programs[@]} > 1 && r % 2 == 0)); then
            one "${programs[1]}" "$c" "$keys" >>"$work/b"
            one "${programs[0]}" "$c" "$keys" >>"$work/a"
        else
            one "${programs[0]}" "$c" "$keys" >>"$work/a"
            ((${#programs[@]} > 1)) && one "${programs[1]}" "$c" "$keys" >>"$work/b"
        fi
    done
    python3 - "$work/a" "$work/b" <<'PY'
import math, statistics as s, sys
def rounds(path):
    out = []
    for line in open(path):
        f = line.split()
        if f:
            out.append({"case": f[0], "keys": [float(x) for x in f[2].split(",")],
                        "size": f"{f[4]}x{f[6]}", "peak": int(f[8]), "pic": int(f[10]),
                        "saved": int(f[12]),
                        "paste": float(f[14]) if len(f) > 14 else None,
                        "frozen": float(f[17]) if len(f) > 17 else None})
    return out
def summary(rs):
    keys = sorted(k for r in rs for k in r["keys"])
    p95 = keys[math.ceil(0.95 * len(keys)) - 1]
    peak, saved, bound = max(r["peak"] for r in rs), max(r["saved"] for r in rs), rs[0]["pic"] + 65536
    text = (f"median {s.median(keys):7.2f}  p95 {p95:7.2f}  max {keys[-1]:7.2f}  "
            f"first {max(r['keys'][0] for r in rs):7.2f} ms  peak {peak / 1024:6.1f}, saved "
            f"{saved / 1024:6.1f} MiB of {bound / 1024:6.1f} ({100 * saved / bound:3.0f} %)")
    if rs[0]["paste"] is not None:
        pastes = sorted(r["paste"] for r in rs)
        text += (f"  paste median {s.median(pastes):.1f}, p95"
                 f" {pastes[math.ceil(0.95 * len(pastes)) - 1]:.1f}, max {pastes[-1]:.1f} ms,"
                 f" frozen at most {max(r['frozen'] for r in rs):.1f} ms")
    return text
a, b = rounds(sys.argv[1]), rounds(sys.argv[2])
print(f"{a[0]['case']} ({a[0]['size']}, {len(a)} x {len(a[0]['keys'])} keys)")
print(f"  build  {summary(a)}")
if b:
    ratio = s.median(s.median(x["keys"]) / s.median(y["keys"]) for x, y in zip(a, b))
    print(f"  base   {summary(b)}  ratio of medians {ratio:.3f}")
PY
done

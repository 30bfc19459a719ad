#!/usr/bin/env bash
# Key to repaint in the real window, on a private Xvfb with openbox: real key events (xdotool),
# the median and the largest time of KEYS keys for each case, one pinned core. With
# BASE_BUILD=dir (a build of another commit, bench preset) each case runs there too, the two
# interleaved (A B B A ..., ROUNDS rounds), and the median of the pairwise ratios is printed.
#
# The paste cases also give the median time from Ctrl+V to the repainted preview and the longest
# the window did not serve its event loop (target: at most 500 ms).
# Usage: bench/key_to_repaint.sh [case ...]   (default: every case; KEYS=11, ROUNDS=3,
#                                              BENCH_BUILD=build/bench, BENCH_CPU=n)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build/bench}
keys=${KEYS:-11}
rounds=${ROUNDS:-3}
cases=("$@")
((${#cases[@]})) ||
    cases=(page1000 page3600 cjk3600 page72 cjk72 lines100k longline letters5000 pasteline pastejson
        pastebase64)
tools/deps.sh xvfb openbox xdotool fonts-wqy-microhei >/dev/null

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target key_repaint_bench >/dev/null
programs=("$PWD/$build/bench/render/key_repaint_bench")
if [[ -n ${BASE_BUILD:-} ]]; then
    programs+=("$(cd "$BASE_BUILD" && pwd)/bench/render/key_repaint_bench")
fi

work=$(mktemp -d)
cleanup() {
    [[ -n ${wm:-} ]] && kill "$wm" 2>/dev/null
    [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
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
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for c in "${cases[@]}"; do
    : >"$work/a" && : >"$work/b" && : >"$work/ratio" && : >"$work/paste" && : >"$work/bpaste"
    for r in $(seq "$rounds"); do
        # Every other round the base goes first: whichever runs second gains from the first.
        if ((${#programs[@]} > 1 && r % 2 == 0)); then
            b=$(taskset -c "$cpu" "${programs[1]}" "$c" "$keys")
            a=$(taskset -c "$cpu" "${programs[0]}" "$c" "$keys")
        else
            a=$(taskset -c "$cpu" "${programs[0]}" "$c" "$keys")
            ((${#programs[@]} > 1)) && b=$(taskset -c "$cpu" "${programs[1]}" "$c" "$keys")
        fi
        echo "$a" | awk '{print $3}' >>"$work/a"
        echo "$a" | awk '/paste/ {print $(NF - 4), $(NF - 1)}' >>"$work/paste"
        if ((${#programs[@]} > 1)); then
            echo "$b" | awk '{print $3}' >>"$work/b"
            echo "$b" | awk '/paste/ {print $(NF - 4), $(NF - 1)}' >>"$work/bpaste"
            awk -v a="$(echo "$a" | awk '{print $3}')" -v b="$(echo "$b" | awk '{print $3}')" \
                'BEGIN {print a / b}' >>"$work/ratio"
        fi
    done
    line="$c: key to repaint $(median <"$work/a") ms ($(echo "$a" | awk '{print $9, $10, $11}'))"
    if [[ -s $work/paste ]]; then
        line+=", paste $(cut -d' ' -f1 "$work/paste" | median) ms, frozen at most"
        line+=" $(cut -d' ' -f2 "$work/paste" | sort -g | tail -1) ms"
    fi
    if ((${#programs[@]} > 1)); then
        line+=", base $(median <"$work/b") ms, ratio $(median <"$work/ratio")"
        if [[ -s $work/bpaste ]]; then
            line+=", base paste $(cut -d' ' -f1 "$work/bpaste" | median) ms, frozen at most"
            line+=" $(cut -d' ' -f2 "$work/bpaste" | sort -g | tail -1) ms"
        fi
    fi
    echo "$line"
done

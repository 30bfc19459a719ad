#!/usr/bin/env bash
# Command-line mode on a bare X server that resets whenever its last client leaves, as the one
# xvfb-run starts does: SERIAL runs one after another on an idle machine, then LOADED runs one
# after another and PARALLEL runs JOBS at a time while LOAD busy loops keep every core busy.
# Each run renders "Hello World" in a home of its own; its picture must be byte for byte the one
# of a run without a display.
# Target: no run aborts or fails, no picture differs, nothing is written on standard error.
# Usage: bench/xvfb_resets.sh [path of the built scrivolux]  (default: builds build/bench)
#        SERIAL=200 LOADED=200 PARALLEL=200 JOBS=8 LOAD=$(nproc) are the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

tools/deps.sh xvfb

bin=$(bench_program "${1:-}")
serial=${SERIAL:-200} loaded=${LOADED:-200} parallel=${PARALLEL:-200} jobs=${JOBS:-8}
load=${LOAD:-$(nproc)}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME
mkdir -p "$work/run" && chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

# The picture without a display.
mkdir -p "$work/headless"
env -u DISPLAY HOME="$work/headless" XDG_CONFIG_HOME="$work/headless/.config" \
    "$bin" Hello World
reference="$work/headless/Scrivolux.gif"

# No -noreset: the server resets each time a run's last connection closes.
Xvfb -displayfd 3 -nolisten tcp -reset -screen 0 1024x768x24 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# One run: its number, then its exit status, whether its picture is the reference and how many
# bytes it wrote on standard error.
cat >"$work/one.sh" <<'SH'
home="$WORK/runs/$1"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$BIN" Hello World 2>"$home/stderr" >/dev/null
rc=$?
same=0
cmp -s "$home/Scrivolux.gif" "$REFERENCE" && same=1
echo "$1 $rc $same $(stat -c %s "$home/stderr")"
SH
export WORK="$work" BIN="$bin" REFERENCE="$reference"

phase() { # name, first run, count, jobs at once
    SECONDS=0
    seq "$2" $(($2 + $3 - 1)) | xargs -n 1 -P "$4" bash "$work/one.sh" >"$work/$1.txt"
    echo "$SECONDS" >"$work/$1.time"
}
phase idle 1 "$serial" 1
for _ in $(seq "$load"); do
    (while :; do :; done) &
    pids+=($!)
done
phase loaded $((serial + 1)) "$loaded" 1
phase parallel $((serial + loaded + 1)) "$parallel" "$jobs"

summary() { # label, file, seconds
    awk -v label="$1" -v secs="$3" '
        { n++; if ($2 == 134 || $2 > 128) aborted++; else if ($2 != 0) failed++
          if (!$3) differ++; if ($4 > 0) noisy++ }
        END { printf "%-34s %4d runs in %3ds: %d aborted, %d failed otherwise, %d pictures differ, %d wrote on stderr\n",
                     label, n, secs, aborted, failed, differ, noisy }' "$2"
}
echo
summary "one at a time, idle" "$work/idle.txt" "$(cat "$work/idle.time")"
summary "one at a time, $load busy loops" "$work/loaded.txt" "$(cat "$work/loaded.time")"
summary "$jobs at a time, $load busy loops" "$work/parallel.txt" "$(cat "$work/parallel.time")"
bad=$(awk '$2 != 0 || !$3 || $4 > 0' "$work"/{idle,loaded,parallel}.txt | wc -l)
if ((bad > 0)); then
    first=$(awk '$2 != 0 || !$3 || $4 > 0 { print $1; exit }' "$work"/{idle,loaded,parallel}.txt)
    echo "first bad run ($first) said:" && head -5 "$work/runs/$first/stderr"
    exit 1
fi

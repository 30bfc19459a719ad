#!/usr/bin/env bash
# Start and close of the real window on Wayland (headless weston) and on X11 (Xvfb with
# openbox), 20 sessions each: the median time from main() until the window is on screen and of
# the "Close" click with its storing, as tests/app/WindowSession.cpp reports them; then
# command-line mode with a display (the window shows for the end request only), start to exit,
# under hyperfine.
# Usage: bench/wayland_vs_x11.sh  (builds build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh weston qt6-wayland xvfb openbox hyperfine
cmake --preset default >/dev/null
cmake --build --preset default --target scrivolux window_session >/dev/null
bin=$(realpath build/default/app/scrivolux)
session=$(realpath build/default/tests/app/window_session)

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/run" "$work/out"
chmod 700 "$work/run"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
# Qt 6.4's Wayland input method support needs a seat, which a headless weston lacks.
export QT_IM_MODULE=none

weston --backend=headless-backend.so --socket=bench-wayland --idle-time=0 --no-config \
    >"$work/weston.log" 2>&1 &
pids+=($!)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [[ -S $work/run/bench-wayland && -s $work/display ]] && break
    sleep 0.1
done
display=":$(cat "$work/display")"
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
measure() { # label, then the environment of the platform
    local label=$1 i
    shift
    for i in $(seq 20); do env "$@" "$session" "Hello" "$work/out/"; done >"$work/$label.txt"
    printf '%-8s display %4s ms   window shown %4s ms   close %3s ms   (medians of 20)\n' \
        "$label" "$(awk '/^connect_ms/{print $2}' "$work/$label.txt" | median)" \
        "$(awk '/^start_ms/{print $2}' "$work/$label.txt" | median)" \
        "$(awk '/^close_ms/{print $2}' "$work/$label.txt" | median)"
}
measure wayland WAYLAND_DISPLAY=bench-wayland QT_QPA_PLATFORM=wayland
measure x11 DISPLAY="$display" QT_QPA_PLATFORM=xcb

cd "$work/out"
hyperfine -N --warmup 3 --runs 20 \
    -n wayland "env WAYLAND_DISPLAY=bench-wayland QT_QPA_PLATFORM=wayland $bin Hello" \
    -n x11 "env DISPLAY=$display QT_QPA_PLATFORM=xcb $bin Hello"

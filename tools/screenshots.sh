#!/usr/bin/env bash
# Takes the README's screenshots under a private Xvfb display:
#   docs/main-window.png  the main window with some text typed
#   docs/about.png        the About dialog, opened with the "About..." button
# Usage: tools/screenshots.sh [path of the built scrivolux]  (default: builds build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh xvfb xdotool x11-utils imagemagick

bin=${1:-}
if [[ -z "$bin" ]]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target scrivolux
    bin=build/default/app/scrivolux
fi

# A throwaway home so no real settings are read or written.
work=$(mktemp -d)
home="$work/home/user"
mkdir -p "$home/Desktop" "$work/run"
chmod 700 "$work/run"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it is ready to take clients.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <"$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
    "$bin" >/dev/null 2>&1 &
pids+=($!)

window=$(xdotool search --sync --onlyvisible --name '^Scrivolux$' | head -1)
sleep 0.5
xdotool windowfocus --sync "$window"
# The save folder as a user's own would read, not the throwaway home's: "Save Directory" sits at
# (96, 351), 586 x 21; then back into the text box at (12, 27).
xdotool mousemove --window "$window" 300 361 click 1
xdotool key ctrl+a
xdotool type --delay 15 "/home/user/Desktop/"
xdotool mousemove --window "$window" 300 90 click 1
xdotool type --delay 15 "Hello, World!"
xdotool key Return
xdotool type --delay 15 "Scrivolux turns text into a GIF image, one band per line."
sleep 0.5

# Crops the root window to a window's rectangle.
capture() {
    local id=$1 out=$2 x y w h
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}
                                     /Width:/{print "w="$2} /Height:/{print "h="$2}')"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
    echo "wrote $out (${w}x${h})"
}

capture "$window" docs/main-window.png

# "About..." sits at (600, 306), 78 x 34, in the window's client area.
xdotool mousemove --window "$window" 639 323 click 1
if about=$(timeout 5 xdotool search --sync --onlyvisible --name 'About' | grep -v "^$window\$" | head -1) &&
   [[ -n "$about" ]]; then
    sleep 0.5
    capture "$about" docs/about.png
    xdotool key Escape 2>/dev/null || true
fi

#!/usr/bin/env bash
# Builds Scrivolux and starts it; any arguments are rendered and saved (command-line mode).
# Says in a few lines what it installs, that it builds, and where the picture went; apt's and
# the build's whole output go to a log file, named when something fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=$PWD/build/run.log
: >"$log"
failed() {
    echo "run.sh: $1 failed; the whole output is in $log" >&2
    tail -n 20 "$log" >&2
    exit 1
}

# tools/deps.sh names on standard error what it installs; that one line is shown, the rest logged.
tools/deps.sh 2> >(tee -a "$log" | grep --line-buffered '^Installing: ' >&2) >>"$log" ||
    failed "installing the packages"
echo "Building build/default/app/scrivolux ..."
{ cmake --preset default && cmake --build --preset default --target scrivolux; } >>"$log" 2>&1 ||
    failed "the build"

program=build/default/app/scrivolux
if [[ $# -eq 0 ]]; then
    exec "$program"
fi
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
status=0
"$program" "$@" || status=$?
if [[ $status -ne 0 ]]; then
    exit "$status"
fi
# --help and --version write no picture; otherwise it went to the save folder. On the first run
# that is the desktop folder, or the home folder where there is none.
case "$1" in --help | -h | --version) [[ $# -eq 1 ]] && exit 0 ;; esac
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
desktop=$home/Desktop
dirs=${XDG_CONFIG_HOME:-$home/.config}/user-dirs.dirs
if [[ -r "$dirs" ]]; then
    named=$(sed -n 's/^XDG_DESKTOP_DIR="\(.*\)"$/\1/p' "$dirs" | tail -n 1)
    [[ -n "$named" ]] && desktop=${named/#\$HOME/$home}
fi
for folder in "$desktop" "$home"; do
    picture=${folder%/}/Scrivolux.gif
    if [[ -f "$picture" && "$picture" -nt "$marker" ]]; then
        echo "Scrivolux.gif written to ${folder%/}/ ($(stat -c %s "$picture") bytes)"
        exit 0
    fi
done
echo "Scrivolux.gif written to the save folder the window remembers (its Save Directory box)"

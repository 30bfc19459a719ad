#!/usr/bin/env bash
# What the flush of a save that replaces a picture costs: each save is timed twice in one
# hyperfine run, once writing a new name (no flush) and once over the picture the run before
# wrote (the new file and then its folder flushed). The saves: "scrivolux Hello" in
# command-line mode, headless, start to exit; and the encoder alone (ppm2gif) on the
# 2000 x 5400 page of text. The difference of the medians is the flush.
# Usage: bench/save_flush.sh [folder on the file system to measure]  (default: $TMPDIR or /tmp;
#        RUNS=30 timed runs; BENCH_BUILD=dir takes the programs built there instead of building
#        the bench preset)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh hyperfine python3

if [[ -z ${BENCH_BUILD:-} ]]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target scrivolux ppm2gif make_bench_inputs >/dev/null
fi
bin=$(realpath "${BENCH_BUILD:-build/bench}")

work=$(mktemp -d -p "${1:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/run"
chmod 700 "$work/run"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/cache" \
       XDG_RUNTIME_DIR="$work/run"
"$bin/bench/make_bench_inputs" "$work" >/dev/null
hello="$HOME/Desktop/Scrivolux.gif"
page="$work/page.gif"
"$bin/app/scrivolux" Hello
"$bin/bench/ppm2gif" "$work/text.ppm" "$page"

echo "File system: $(stat -f -c %T "$work") ($work)"
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-json "$work/times.json" \
    -n "Hello, new name" --prepare "rm -f $hello" "$bin/app/scrivolux Hello" \
    -n "Hello, replacing" --prepare "true" "$bin/app/scrivolux Hello" \
    -n "page, new name" --prepare "rm -f $page" "$bin/bench/ppm2gif $work/text.ppm $page" \
    -n "page, replacing" --prepare "true" "$bin/bench/ppm2gif $work/text.ppm $page"

python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
print()
print(f"{'':10}{'new name':>12}{'replacing':>12}{'flush':>10}")
for what in ["Hello", "page"]:
    new, rep = r[f"{what}, new name"], r[f"{what}, replacing"]
    print(f"{what:10}{new:>9.1f} ms{rep:>9.1f} ms{rep - new:>7.1f} ms")
PY

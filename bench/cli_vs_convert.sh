#!/usr/bin/env bash
# Command-line mode end to end (scrivolux Hello World, no display, start to exit) against
# ImageMagick writing the same text as a GIF, side by side in one hyperfine run, then the peak
# memory of each. Targets: at most 0.35 x convert's median time and at most 40 MiB.
# Usage: bench/cli_vs_convert.sh [path of the built scrivolux]  (default: builds build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

tools/deps.sh imagemagick hyperfine time

bin=$(bench_program "${1:-}")
# The distribution's convert itself, not a wrapper that may stand in front of it on PATH.
convert=/usr/bin/convert
[[ -x $convert ]] || convert=$(command -v convert)

# Both run headless in a throwaway home.
headless_home
cd "$work"

"$bin" Hello World
"$convert" -font DejaVu-Sans -pointsize 8 label:"Hello World " out.gif

hyperfine -N --warmup 5 --runs 40 --export-json times.json \
    -n scrivolux "$bin Hello World" \
    -n convert "$convert -font DejaVu-Sans -pointsize 8 label:'Hello World ' out.gif"

peak() { # the largest maximum resident set size over five runs, in KiB
    local max=0 kb
    for _ in 1 2 3 4 5; do
        kb=$( /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 )
        ((kb > max)) && max=$kb
    done
    echo "$max"
}
ours_kb=$(peak "$bin" Hello World)
theirs_kb=$(peak "$convert" -font DejaVu-Sans -pointsize 8 "label:Hello World " out.gif)

python3 - "$ours_kb" "$theirs_kb" <<'PY'
import json, sys
ours_kb, theirs_kb = int(sys.argv[1]), int(sys.argv[2])
r = {x["command"]: x for x in json.load(open("times.json"))["results"]}
ours, theirs = r["scrivolux"]["median"], r["convert"]["median"]
ratio = ours / theirs
print()
print(f"{'':12}{'median':>12}{'peak RSS':>12}")
print(f"{'scrivolux':12}{ours * 1000:>9.1f} ms{ours_kb / 1024:>8.1f} MiB")
print(f"{'convert':12}{theirs * 1000:>9.1f} ms{theirs_kb / 1024:>8.1f} MiB")
print(f"time ratio {ratio:.2f} (target <= 0.35): {'met' if ratio <= 0.35 else 'NOT met'}")
print(f"peak memory {ours_kb / 1024:.1f} MiB (target <= 40 MiB): "
      f"{'met' if ours_kb <= 40 * 1024 else 'NOT met'}")
PY

#!/usr/bin/env bash
# Command-line mode with texts whose picture is too large for a GIF file, headless, start to
# exit, each against "scrivolux Hello" in one hyperfine run, then the peak memory of each.
# The texts: 110,000 short lines; 1.8 MB of zero-width spaces in lines of 64; 480,000
# characters without a space (each given as several arguments, as the kernel limits one to
# 128 KiB). Targets: each within 25 x the time of Hello, at most 200 MiB.
# The keystroke in the window with 100,000 lines is BM_KeystrokeOnHundredThousandLines of
# build/bench/bench/render/render_bench.
# Usage: bench/huge_texts.sh [path of the built scrivolux]  (default: builds build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

tools/deps.sh hyperfine time python3

bin=$(bench_program "${1:-}")

headless_home
cd "$work"

# Each text as NUL-separated arguments of at most 40,000 characters.
python3 - <<'PY'
texts = {
    "lines": "line\n" * 110000,
    "zero-width": ("\u200b" * 64 + "\n") * (600000 // 64),
    "no-space": "x" * 480000,
}
for name, text in texts.items():
    parts = [text[i:i + 40000] for i in range(0, len(text), 40000)]
    open(name + ".args", "wb").write(b"".join(p.encode() + b"\0" for p in parts))
PY
for t in lines zero-width no-space; do
    # The picture is too large, so the run fails with the size error: status 1, no file.
    printf '#!/usr/bin/env bash\nmapfile -d "" a < %s/%s.args\n"%s" "${a[@]}" 2>/dev/null\n[[ $? -eq 1 ]]\n' \
        "$work" "$t" "$bin" > "run-$t"
    chmod +x "run-$t"
    ./"run-$t" || { echo "$t: expected the size error (status 1)" >&2; exit 1; }
done

hyperfine -N --warmup 3 --runs 20 --export-json times.json \
    -n Hello "$bin Hello" \
    -n lines "$work/run-lines" -n zero-width "$work/run-zero-width" -n no-space "$work/run-no-space"

peak() { # the largest maximum resident set size over three runs, in KiB
    local max=0 kb
    for _ in 1 2 3; do
        kb=$( /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 )
        ((kb > max)) && max=$kb
    done
    echo "$max"
}
declare -A kib
kib[Hello]=$(peak "$bin" Hello)
for t in lines zero-width no-space; do
    mapfile -d '' a < "$t.args"
    kib[$t]=$(peak "$bin" "${a[@]}")
done

python3 - "${kib[Hello]}" "${kib[lines]}" "${kib[zero-width]}" "${kib[no-space]}" <<'PY'
import json, sys
kib = dict(zip(["Hello", "lines", "zero-width", "no-space"], map(int, sys.argv[1:])))
r = {x["command"]: x["median"] for x in json.load(open("times.json"))["results"]}
print()
print(f"{'':12}{'median':>12}{'x Hello':>10}{'peak RSS':>12}")
ok = True
for name in ["Hello", "lines", "zero-width", "no-space"]:
    ratio = r[name] / r["Hello"]
    mib = kib[name] / 1024
    print(f"{name:12}{r[name] * 1000:>9.1f} ms{ratio:>10.1f}{mib:>8.1f} MiB")
    ok &= ratio <= 25 and mib <= 200
print("targets (<= 25 x Hello, <= 200 MiB):", "met" if ok else "NOT met")
PY

#!/usr/bin/env bash
# Checks every tracked C++ source against the root .clang-tidy (braces, parameter names, naming),
# using the default preset's compile commands; headers are checked through the sources that
# include them. With file names, checks only those. Exits non-zero on any finding.
# SCX_TIDY_TREE names another copy of the sources to check in their place (tools/pre-commit's
# staged files), with this build's commands and generated files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
[[ -f $build/compile_commands.json ]] || cmake --preset default >/dev/null
# The tracked sources that this build compiles (a peer benchmark whose library is missing, or
# the fuzz target, which needs clang, is not among them).
compiled=$(grep -o '"file": "[^"]*"' "$build/compile_commands.json" | sed 's/^"file": "//; s/"$//')
if [[ $# -gt 0 ]]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' | while read -r f; do
        grep -qxF "$PWD/$f" <<<"$compiled" && echo "$f"; done)
fi
[[ ${#files[@]} -gt 0 ]] || exit 0
# Qt's generated sources (moc, uic) must exist before their includers can be parsed.
mapfile -t generated < <(ninja -C "$build" -t targets all 2>/dev/null | grep -o '^[A-Za-z0-9_]*_autogen:' |
    tr -d : | sort -u)
[[ ${#generated[@]} -eq 0 ]] || cmake --build "$build" --target "${generated[@]}" >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
commands=$build
tree=${SCX_TIDY_TREE:-}
if [[ -n $tree ]]; then
    # The same commands on the other copy's sources and headers; the build's own files stay.
    commands=$tree/.tidy-commands
    mkdir -p "$commands"
    sed -e "s|$PWD/|$tree/|g" -e "s|$tree/build/|$PWD/build/|g" "$build/compile_commands.json" \
        >"$commands/compile_commands.json"
    cd "$tree"
fi
if ! printf '%s\0' "${files[@]}" |
    xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$commands" --quiet >"$log" 2>&1; then
    # Named as in the repository, wherever the copy was.
    [[ -z $tree ]] || sed -i "s|$tree/||g" "$log"
    grep -E 'error:|warning:' "$log" | sort -u >&2 || cat "$log" >&2
    echo "clang-tidy: the sources above break the house rules (.clang-tidy)" >&2
    exit 1
fi

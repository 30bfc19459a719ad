#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs one of them.
# Usage: tools/fuzz.sh [target, default ini] [seconds, default 60] [further libFuzzer options]
# The targets: ini (the profile functions on a text), ini-file (the INI accessor on a real file
# and its lock), store (the key store's checks on a damaged database file).
# It starts from the target's corpus kept in tests/platform/fuzz (which every test run replays)
# and collects new inputs in build/fuzz/corpus-<target>; keep those that add coverage in the tree
# with the target's -merge=1, e.g. for the store
#   build/fuzz/tests/platform/fuzz/platform_store_fuzz -merge=1 tests/platform/fuzz/corpus-store \
#       build/fuzz/corpus-store
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-ini}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
case $target in
ini) corpus=corpus max_len=8192 ;;
ini-file) corpus=corpus-ini-file max_len=8192 ;;
store) corpus=corpus-store max_len=65536 ;;
*) echo "fuzz.sh: no target $target (ini, ini-file or store)" >&2; exit 2 ;;
esac
tools/deps.sh test
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A configure that once failed (clang was not there yet) leaves a cache that no later configure
# can mend; it is started afresh, the corpus kept.
if ! cmake --preset fuzz >"$log" 2>&1; then
    rm -rf build/fuzz/CMakeCache.txt build/fuzz/CMakeFiles
    cmake --preset fuzz >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build --preset fuzz
mkdir -p "build/fuzz/corpus-$target"
exec "build/fuzz/tests/platform/fuzz/platform_${target//-/_}_fuzz" -max_total_time="$seconds" \
    -max_len="$max_len" "$@" "build/fuzz/corpus-$target" "tests/platform/fuzz/$corpus"

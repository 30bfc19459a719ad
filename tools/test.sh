#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer. Also builds the program where none of the tests' packages can be
# found, and every other preset, so that none of those builds can break unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
# Every tracked source file as clang-format writes it (the root .clang-format).
echo "== formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh machine has only what tools/run.sh installs: there the program must build and install
# from the default preset all the same, and a test run must fail rather than pass without
# suites. Every package that the tests or the benchmarks look for, and the program does not, is
# made unfindable here.
echo "== the program without the tests' packages"
packages() { git grep -h -o -E 'find_package\([A-Za-z0-9_]+' -- "$@" | cut -c14- | sort -u; }
hidden=()
for name in $(comm -23 <(packages tests bench) \
                  <(packages CMakeLists.txt app gif platform settings resources packaging)); do
    hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$name=ON")
done
echo "hidden: ${hidden[*]#-DCMAKE_DISABLE_FIND_PACKAGE_}"
cmake --preset default -B "$work/bare" "${hidden[@]}" >"$work/bare.log" 2>&1 ||
    { cat "$work/bare.log"; exit 1; }
cmake --build "$work/bare" -j "$jobs" >"$work/bare-build.log" 2>&1 ||
    { tail -40 "$work/bare-build.log"; exit 1; }
cmake --install "$work/bare" --prefix "$work/stage" >/dev/null
mkdir -p "$work/home"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    "$work/stage/bin/scrivolux" Installed
[[ $(head -c 6 "$work/home/Scrivolux.gif") == GIF89a ]] ||
    { echo "the installed program wrote no picture" >&2; exit 1; }
if ctest --test-dir "$work/bare" >"$work/bare-test.log" 2>&1; then
    echo "a test run without the tests' packages passed:" >&2
    cat "$work/bare-test.log" >&2
    exit 1
fi
echo "built, installed and ran the program; its test run fails, as it must"
rm -rf "$work/bare"

for preset in default sanitize; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
# The house rules that clang-format cannot see (.clang-tidy), on the default build's sources.
echo "== house rules (clang-tidy)"
tools/tidy.sh
# The Debian packages, built twice from one source package: whole builds of their own, so a
# step of their own rather than part of every developer's ctest.
echo "== Debian packages"
ctest --preset package
# The other presets the developer's guide documents.
for preset in bench fuzz; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, then under AddressSanitizer and
# UndefinedBehaviorSanitizer. Also builds the program where none of the tests' packages can be
# found, and every other preset, so that none of those builds can break unseen.
#
# Each step's whole output goes to a log of its own in build/test-logs/; a step that fails shows
# its last lines there and then. The end is one line per step and, last, "N passed, N failed"
# over the tests of every ctest run. CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the
# jobs (all cores by default).
#
# Every test removes what it makes: each ctest run gets an empty $TMPDIR of its own and fails,
# naming them, when anything is left in it. It fails too when the system's fontconfig caches
# differ afterwards (as root a test's font configuration could write them).
set -uo pipefail
cd "$(dirname "$0")/.."
builds=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
tests=${CTEST_PARALLEL_LEVEL:-$(nproc)}
logs=$PWD/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As open as /tmp: the tests run parts of themselves as other users.
tmp=$work/tmp
mkdir -p "$tmp"
chmod 755 "$work"
chmod 1777 "$tmp"
font_caches=/var/cache/fontconfig
# The system's font caches as a list of checksums, by name.
font_caches() { find "$font_caches" -type f -exec md5sum {} + 2>/dev/null | sort -k 2; }

# tested COMMAND...: runs a ctest COMMAND in the empty folder $tmp as TMPDIR, then fails when
# something stays in it or the system's font caches changed.
tested() {
    local status=0 left
    TMPDIR=$tmp "$@" || status=$?
    left=$(find "$tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
    if [[ -n "$left" ]]; then
        echo "the tests left in \$TMPDIR: $(paste -sd ' ' - <<<"$left")"
        find "$tmp" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
        status=1
    fi
    if ! font_caches | diff "$work/font-caches" - >"$work/font-caches.diff"; then
        echo "the tests changed the system's font caches in $font_caches:"
        cat "$work/font-caches.diff"
        status=1
    fi
    return $status
}

summary=()
passed=0
failed=0
failures=0

# step NAME COMMAND...: runs COMMAND with its output in NAME's log and notes how it went. The
# counts of a ctest run are added to the totals, and its failed tests named.
step() {
    local name=$1
    shift
    local log
    log="$logs/$((${#summary[@]} + 1))-$(tr -cs 'A-Za-z0-9' '-' <<<"$name" | sed 's/-$//').log"
    echo "== $name"
    local start=$SECONDS status=0
    if [[ $1 == ctest ]]; then
        tested "$@" >"$log" 2>&1 || status=$?
    else
        "$@" >"$log" 2>&1 || status=$?
    fi
    local took=$((SECONDS - start)) line counts=""
    if [[ $1 == ctest ]]; then
        counts=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" |
                 tail -n 1)
    fi
    if [[ -n "$counts" ]]; then
        local bad total
        bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$counts")
        total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$counts")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        line="$name: $((total - bad)) passed, $bad failed"
    else
        line="$name"
    fi
    if [[ $status -eq 0 ]]; then
        summary+=("ok      $line (${took}s)")
        return 0
    fi
    failures=$((failures + 1))
    local names
    names=$(sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log" |
            sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+).*/\1/p' | paste -sd ' ' -)
    summary+=("FAILED  $line (${took}s)${names:+: $names}; see $log")
    tail -n 40 "$log"
    echo "== $name FAILED (status $status); the whole output is in $log"
    return 1
}

step "install what is missing" tools/deps.sh test || { printf '%s\n' "${summary[@]}"; exit 1; }
# The caches as the fonts just installed make them, which a fresh machine may not have built
# yet: only what the tests change afterwards counts.
fc-cache >/dev/null 2>&1
font_caches >"$work/font-caches"
# Every tracked source file as clang-format writes it (the root .clang-format).
formatting() { git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; }
step "formatting" formatting

# A fresh machine has only what tools/run.sh installs: there the program must build and install
# from the default preset all the same, and a test run must fail rather than pass without
# suites. Every package that the tests or the benchmarks look for, and the program does not, is
# made unfindable here.
bare() {
    packages() { git grep -h -o -E 'find_package\([A-Za-z0-9_]+' -- "$@" | cut -c14- | sort -u; }
    local hidden=() name
    for name in $(comm -23 <(packages tests bench) \
                      <(packages CMakeLists.txt app gif platform settings resources packaging)); do
        hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$name=ON")
    done
    echo "hidden: ${hidden[*]#-DCMAKE_DISABLE_FIND_PACKAGE_}"
    cmake --preset default -B "$work/bare" "${hidden[@]}" || return 1
    cmake --build "$work/bare" -j "$builds" || return 1
    cmake --install "$work/bare" --prefix "$work/stage" >/dev/null || return 1
    mkdir -p "$work/home"
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        "$work/stage/bin/scrivolux" Installed || return 1
    [[ $(head -c 6 "$work/home/Scrivolux.gif") == GIF89a ]] ||
        { echo "the installed program wrote no picture"; return 1; }
    if ctest --test-dir "$work/bare"; then
        echo "a test run without the tests' packages passed"
        return 1
    fi
    echo "built, installed and ran the program; its test run fails, as it must"
    rm -rf "$work/bare"
}
step "the program without the tests' packages" bare

for preset in default sanitize; do
    if step "$preset build" bash -c "cmake --preset $preset && cmake --build --preset $preset -j $builds"; then
        step "$preset tests" ctest --preset "$preset" -j "$tests"
    fi
done
# The house rules that clang-format cannot see (.clang-tidy), on the default build's sources.
step "house rules (clang-tidy)" tools/tidy.sh
# The Debian packages, built twice from one source package: whole builds of their own, so a
# step of their own rather than part of every developer's ctest.
step "Debian packages" ctest --preset package
# The other presets the developer's guide documents.
for preset in bench fuzz; do
    step "$preset build" bash -c "cmake --preset $preset && cmake --build --preset $preset -j $builds"
done

echo
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[[ $failures -eq 0 ]]

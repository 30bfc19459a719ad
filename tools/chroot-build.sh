#!/usr/bin/env bash
# Builds the source package from tools/package.sh in a minimal Debian chroot that holds only
# build-essential and the Build-Depends, tests included, so a missing Build-Depends fails here and
# not on a build daemon; then installs the .deb into a second fresh chroot as the README does and
# prints what that pulls in.
#
#   tools/chroot-build.sh [--suite trixie] [build/package/scrivolux_<version>.dsc]
#
# Debian 12 "bookworm" unless --suite names another release.
#
# Needs root. The base system is cached in /var/tmp (the first run takes a few minutes).
set -uo pipefail
suite=bookworm
if [[ ${1:-} == --suite ]]; then
    suite=${2:?--suite needs a release name}
    shift 2
fi
cd "$(dirname "$0")/.."
dsc=$(realpath "${1:-$(ls build/package/scrivolux_*.dsc 2>/dev/null | head -1)}") ||
    { echo "no .dsc: run tools/package.sh first" >&2; exit 2; }
[[ -f $dsc ]] || { echo "no .dsc: run tools/package.sh first" >&2; exit 2; }
deb=$(ls "$(dirname "$dsc")"/scrivolux_*.deb 2>/dev/null | head -1)
source tools/fresh-chroot.sh
fresh_base "$suite"

SECONDS=0
fresh_root build
b=$work/build
mkdir -p "$b/build"
# The .dsc and the files it lists (the upstream tarball and the Debian tarball).
cp "$dsc" "$b/build/"
awk '/^Files:/{f=1; next} /^[^ ]/{f=0} f{print $3}' "$dsc" |
    while read -r name; do cp "$(dirname "$dsc")/$name" "$b/build/"; done
name=$(basename "$dsc")
run "$b" 'apt-get update -qq && apt-get install -y -qq --no-install-recommends build-essential dpkg-dev'
run "$b" "cd /build && dpkg-source -x $name src"
run "$b" 'cd /build/src && apt-get build-dep -y --no-install-recommends ./'
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$work/log" | sed 's/^/  Build-Depends: /'
run "$b" "cd /build/src && DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc -b"
# The whole log and the packages stay in build/chroot for a closer look.
keep=build/chroot
rm -rf "$keep" && mkdir -p "$keep"
cp "$work/log" "$keep/build.log"
cp "$b/build"/*.deb "$keep/"
echo "  log and packages in $keep/"
# What dh_auto_test ran, and why the skipped tests were skipped.
grep -E 'tests passed|tests failed|Total Test time' "$keep/build.log" | sed 's/^/  /'
grep -A1 -E '^[0-9]+: .*: Skipped$' "$keep/build.log" | grep -vE 'Skipped$|^--$' |
    sed 's/^\([0-9]*\): /  skipped, test #\1: /'
grep -E '^[0-9]+: SKIP: ' "$keep/build.log" | sed 's/^\([0-9]*\): SKIP: /  skipped, test #\1: /'
built=$(ls "$keep"/scrivolux_*.deb | head -1)
if [[ -n $deb ]]; then
    if cmp -s "$built" "$deb"; then
        echo "  $(basename "$built") is byte-identical to the one beside the .dsc"
    else
        echo "  $(basename "$built") differs from $deb"
    fi
fi
echo "  build after ${SECONDS}s"

# The README's install: the package and its Depends alone.
SECONDS=0
fresh_root install
i=$work/install
cp "$built" "$i/tmp/"
# What apt would add with the Recommends as well, for comparison.
run "$i" "apt-get update -qq && apt-get install -s /tmp/$(basename "$built")"
grep -E 'newly installed' "$work/log" | sed 's/^/  with Recommends: /'
run "$i" "apt-get install -y --no-install-recommends /tmp/$(basename "$built")"
grep -E 'newly installed|additional disk space' "$work/log" | sed 's/^/  install: /'
run "$i" "scrivolux Hello World && head -c6 /root/Scrivolux.gif | grep -q GIF89a"
echo "  install after ${SECONDS}s"

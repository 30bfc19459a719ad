#!/usr/bin/env bash
# check_reproducible.sh SOURCE_DIR PACKAGE_VERSION
# Builds the binary packages again from the source package that tools/package.sh left in
# build/package (packaging.deb), later, in another folder, with other file times, another time
# zone and another umask, and wants the very same bytes: the packages' times all come from
# debian/changelog.
set -uo pipefail
src=$1 version=$2
arch=$(dpkg --print-architecture)
first=$src/build/package
dsc=$first/scrivolux_$version.dsc

command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null ||
    { echo "SKIP: packaging tools not installed (packages dpkg-dev, debhelper)"; exit 77; }
[[ -f $dsc ]] || { echo "SKIP: no $dsc: packaging.deb did not build the source package"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the package tools and the packed program leave in the temporary folder goes with it.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
tree=$work/a/longer/path/scrivolux
mkdir -p "$(dirname "$tree")"
dpkg-source -x "$dsc" "$tree" >/dev/null 2>&1 || { echo "FAIL: dpkg-source -x $dsc"; exit 1; }
find "$tree" -exec touch {} +
if ! (cd "$tree" && umask 0002 && TZ=Pacific/Kiritimati DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
          dpkg-buildpackage -b --no-sign -Pnocheck >"$work/log" 2>&1); then
    tail -40 "$work/log"
    echo "FAIL: the second build failed"
    exit 1
fi

failed=0
for name in scrivolux scrivolux-dbgsym; do
    deb=${name}_${version}_$arch.deb
    if cmp -s "$first/$deb" "$work/a/longer/path/$deb"; then
        echo "same bytes: $deb ($(stat -c %s "$first/$deb") bytes)"
        continue
    fi
    failed=1
    echo "FAIL: $deb differs between the two builds; the members that differ:"
    for build in "$first" "$work/a/longer/path"; do
        mkdir -p "$build.x/$name" && dpkg-deb -R "$build/$deb" "$build.x/$name"
    done 2>/dev/null
    diff -r --no-dereference "$first.x/$name" "$work/a/longer/path.x/$name" | head -20
    rm -rf "$first.x"
done
exit $failed

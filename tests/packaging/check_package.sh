#!/usr/bin/env bash
# check_package.sh SOURCE_DIR PACKAGE_VERSION
# Builds the source and binary packages with tools/package.sh and checks them as Debian and a
# user's system take them: the files the .deb holds, its control fields, the debug symbols
# package, lintian on all of it, and the packed program rendering a picture.
set -uo pipefail
src=$1 version=$2
here=$(dirname "$(realpath "$0")")

missing=()
for tool in dpkg-buildpackage dh lintian git; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "SKIP: packaging tools not installed: ${missing[*]} (packages dpkg-dev, debhelper, lintian, git)"
    exit 77
fi
# A package build runs this suite itself, from an unpacked source package that is no checkout
# of its own (though tools/package.sh unpacks it inside one).
top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)
if [[ -z $top || $(realpath "$top") != "$(realpath "$src")" ]]; then
    echo "SKIP: $src is no git checkout, which tools/package.sh makes the upstream tarball from"
    exit 77
fi

log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$work" "$log"' EXIT
# What the package tools and the packed program leave in the temporary folder goes with it.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
# The suites have just run under both presets; here only the package is wanted, on every core.
if ! DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" bash "$src/tools/package.sh" >"$log" 2>&1; then
    tail -60 "$log"
    echo "FAIL: tools/package.sh failed"
    exit 1
fi
deb=$(tail -1 "$log")
dir=$(dirname "$deb")
arch=$(dpkg --print-architecture)
echo "package: $deb"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[[ $deb == "$(realpath "$src/build/package")/scrivolux_${version}_$arch.deb" ]] ||
    fail "the last line is $deb, not build/package/scrivolux_${version}_$arch.deb"
for f in "scrivolux_$version.dsc" "scrivolux_${version%-*}.orig.tar.xz" \
         "scrivolux_$version.debian.tar.xz" "scrivolux_${version}_$arch.changes" \
         "scrivolux-dbgsym_${version}_$arch.deb"; do
    [[ -f $dir/$f ]] || fail "tools/package.sh made no $f"
done

# Exactly the expected files, no more and no fewer (folders aside).
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | LC_ALL=C sort >"$work/contents"
if ! diff -u "$here/contents.txt" "$work/contents"; then
    fail "the package's files differ from contents.txt (- expected, + packed)"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == scrivolux && $(field Version) == "$version" &&
   $(field Architecture) == "$arch" ]] ||
    fail "Package/Version/Architecture: $(field Package)/$(field Version)/$(field Architecture)"
[[ $(field Section) == graphics && $(field Priority) == optional ]] ||
    fail "Section/Priority: $(field Section)/$(field Priority)"
[[ -n $(field Maintainer) && -n $(field Homepage) ]] || fail "no Maintainer or Homepage"
[[ $(field Recommends) == xdg-utils ]] || fail "Recommends: $(field Recommends)"
# The libraries as dpkg-shlibdeps found them in the binary, and what is loaded at run time.
depends=$(field Depends)
names=" $(sed -e 's/ *([^)]*)//g' -e 's/,/ /g' <<<"$depends") "
# Qt's core library is named for the 64-bit time_t transition from Debian 13 on.
for name in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 \
            qt6-qpa-plugins qt6-wayland fonts-dejavu-core hicolor-icon-theme qt6-translations-l10n; do
    [[ $names == *" $name "* || ($name == libqt6core6 && $names == *" libqt6core6t64 "*) ]] ||
        fail "Depends lacks $name: $depends"
done
[[ $names == *-dev\ * ]] && fail "Depends names a -dev package: $depends"

# The program is stripped, and its debug symbols are in the -dbgsym package under its build id.
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/scrivolux
readelf -S "$program" | grep -qE '\.debug_info|\.symtab' && fail "usr/bin/scrivolux is not stripped"
id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
dbgsym=$dir/scrivolux-dbgsym_${version}_$arch.deb
[[ -n $id && $(dpkg-deb -f "$dbgsym" Build-Ids) == "$id" ]] ||
    fail "the -dbgsym package is not for build id '$id'"
grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$" <<<"$(dpkg-deb -c "$dbgsym")" ||
    fail "the -dbgsym package holds no debug file for build id '$id'"

# No error and no warning on any of the files a Debian upload is made of. The remaining
# pedantic and informational remarks are shown, for the reader to judge.
out=$(cd "$dir" && lintian --pedantic --display-info --fail-on error,warning \
          "scrivolux_${version}_$arch.changes" "scrivolux_$version.dsc" "$(basename "$deb")" 2>&1)
status=$?
grep -v 'running with root privileges' <<<"$out"
[[ $status -eq 0 ]] || fail "lintian reports errors or warnings"

# The packed program, stripped and hardened, renders a picture without a display.
mkdir -p "$work/home/.config"
(cd "$work/home" &&
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/.config" "$program" Hello >/dev/null 2>&1)
[[ $(head -c 6 "$work/home/Scrivolux.gif" 2>/dev/null) == GIF89a ]] ||
    fail "the packed program wrote no picture"

[[ $failed -eq 0 ]] && echo "package: files, control fields, debug symbols, lintian and a run are as expected"
exit $failed

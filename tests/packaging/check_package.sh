#!/usr/bin/env bash
# check_package.sh SOURCE_DIR PACKAGE_VERSION
# Builds the Debian package with tools/package.sh and checks it as a user's system takes it: the
# files it holds, its control fields, lintian, and the packed program rendering a picture.
set -uo pipefail
src=$1 version=$2
here=$(dirname "$(realpath "$0")")

missing=()
for tool in dpkg-deb dpkg-shlibdeps file lintian; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "SKIP: packaging tools not installed: ${missing[*]} (packages dpkg-dev, file, lintian)"
    exit 77
fi

log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$work" "$log"' EXIT
if ! bash "$src/tools/package.sh" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: tools/package.sh failed"
    exit 1
fi
deb=$(tail -1 "$log")
echo "package: $deb"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Exactly the expected files, no more and no fewer (folders aside).
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | LC_ALL=C sort >"$work/contents"
if ! diff -u "$here/contents.txt" "$work/contents"; then
    fail "the package's files differ from contents.txt (- expected, + packed)"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(basename "$deb") == "scrivolux_${version}_$(dpkg --print-architecture).deb" ]] ||
    fail "file name $(basename "$deb")"
[[ $(field Package) == scrivolux ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
    fail "Architecture: $(field Architecture)"
[[ $(field Section) == graphics && $(field Priority) == optional ]] ||
    fail "Section/Priority: $(field Section)/$(field Priority)"
[[ -n $(field Maintainer) && -n $(field Homepage) ]] || fail "no Maintainer or Homepage"
[[ $(field Recommends) == xdg-utils ]] || fail "Recommends: $(field Recommends)"
# The libraries as dpkg-shlibdeps found them in the binary, and what is loaded at run time.
depends=$(field Depends)
names=" $(sed -e 's/ *([^)]*)//g' -e 's/,/ /g' <<<"$depends") "
for name in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 \
            qt6-qpa-plugins qt6-wayland fonts-dejavu-core; do
    [[ $names == *" $name "* ]] || fail "Depends lacks $name: $depends"
done
[[ $names == *-dev\ * ]] && fail "Depends names a -dev package: $depends"

# Warnings count as failures, but for the one that cannot apply: there is no Debian bug
# asking for this package, so its first changelog entry can close none.
out=$(lintian --display-info --fail-on error,warning \
          --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1)
status=$?
grep -v 'running with root privileges' <<<"$out"
[[ $status -eq 0 ]] || fail "lintian reports errors or warnings"

# The packed program, stripped and hardened, renders a picture without a display.
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/home/.config"
(cd "$work/home" &&
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/.config" "$work/root/usr/bin/scrivolux" Hello >/dev/null 2>&1)
[[ $(head -c 6 "$work/home/Scrivolux.gif" 2>/dev/null) == GIF89a ]] ||
    fail "the packed program wrote no picture"

[[ $failed -eq 0 ]] && echo "package: contents, control fields, lintian and a run are as expected"
exit $failed

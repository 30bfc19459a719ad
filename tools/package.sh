#!/usr/bin/env bash
# Builds the Debian source package and, from it, the binary packages, as a Debian build daemon
# would: the tracked files (as they stand in the working tree) become the upstream tarball, the
# debian/ folder the Debian tarball, and dpkg-buildpackage builds in build/package/, where every
# result lands. Prints the .deb's path as the last line.
#
# DEB_BUILD_OPTIONS passes through (default: parallel=<cores>); with nocheck, dh_auto_test does
# not run the tests and their Build-Depends need not be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh debhelper dpkg-dev git xz-utils
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(-Pnocheck)

name=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
# Every file of the upstream tarball carries the changelog's time, so the tarball is the same
# bytes whenever it is made.
export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
out=build/package
rm -rf "$out" && mkdir -p "$out"
tarball=$out/${name}_$upstream.orig.tar.xz
git ls-files -z --cached -- ':!debian' | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - --sort=name --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime --owner=0 --group=0 \
        --numeric-owner --mode=go-w --transform="s|^|$name-$upstream/|" -cf - |
    xz -6 -T1 >"$tarball"
tree=$out/$name-$upstream
tar -C "$out" -xf "$tarball"
cp -a debian "$tree/"

# Unmet Build-Depends come from apt, as they would for apt-get build-dep.
if ! (cd "$tree" && dpkg-checkbuilddeps "${profiles[@]}" 2>/dev/null); then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    (cd "$tree" && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq \
        --no-install-recommends "${profiles[@]}" ./)
fi
(cd "$tree" && dpkg-buildpackage --no-sign "${profiles[@]}")
deb=$(ls "$out/${name}_${version}_$(dpkg --print-architecture).deb")
realpath "$deb"

#!/usr/bin/env bash
# Installs the Debian packages that building needs; with "test" first, also what the tests
# need; any further names are installed as well (the scripts under tools/ and bench/ pass
# theirs). Only asks apt when something is missing, so a second run costs nothing. The same list
# serves Debian 12, 13 and testing: a name in "optional" is installed where the release has it.
set -euo pipefail

optional=()
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
          qt6-qpa-plugins libsqlite3-dev libxcb1-dev fonts-dejavu-core qt6-l10n-tools
          qt6-translations-l10n)
if [[ "${1:-}" == test ]]; then
    packages+=(libgtest-dev libgmock-dev libgif-dev libbenchmark-dev xvfb xauth
               desktop-file-utils groff-base qt6-gtk-platformtheme gnome-themes-extra
               fonts-dejavu-extra fonts-wqy-microhei weston qt6-wayland wl-clipboard appstream
               dpkg-dev debhelper file lintian clang-format clang-tidy git
               xfsprogs fusefat dosfstools xdotool clang libclang-rt-dev acl attr openbox
               dbus-daemon at-spi2-core)
    # The older AppStream validator, which Debian testing no longer ships.
    optional=(appstream-util)
    shift
fi
packages+=("$@")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
known() { [[ -n $(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v none) ]]; }
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
if [[ ${#missing[@]} -gt 0 ]]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi
for p in "${optional[@]}"; do
    installed "$p" || ! known "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

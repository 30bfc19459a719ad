#!/usr/bin/env bash
# Builds the Debian package scrivolux_<version>_<arch>.deb from a Release build and prints its
# path as the last line. The version comes from CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) finds the libraries the program needs; CPack looks for them with file.
tools/deps.sh dpkg-dev file
# Debian's hardening and reproducibility flags, as a distribution build of the package has them.
# CMake reads no CPPFLAGS, so they go in with the compiler flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake --preset package --fresh >/dev/null
# As many jobs as cores, or CMAKE_BUILD_PARALLEL_LEVEL.
cmake --build --preset package
cpack --preset package >/dev/null
deb=$(find build/package -maxdepth 1 -name 'scrivolux_*.deb' -newer build/package/CMakeCache.txt)
[[ $(wc -l <<<"$deb") -eq 1 && -n "$deb" ]] || { echo "package.sh: no single new .deb in build/package" >&2; exit 1; }
realpath "$deb"

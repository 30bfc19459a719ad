#!/usr/bin/env bash
# check_metadata.sh SOURCE_DIR APP_ID VERSION PACKAGE_VERSION REVISION
# The AppStream metadata and the desktop entry pass their validators without a single remark,
# every place that names the release agrees with CMakeLists.txt (the About dialog and the man
# page show VERSION, the newest AppStream release is PACKAGE_VERSION, and the newest
# changelog entry is PACKAGE_VERSION-REVISION), and every place that names the licence names
# the same one.
set -uo pipefail
src=$1 id=$2 version=$3 package_version=$4 revision=$5
metainfo=$src/resources/$id.metainfo.xml
desktop=$src/resources/$id.desktop
failed=0
fail() { echo "FAIL: $*"; failed=1; }

missing=()
for tool in appstreamcli desktop-file-validate; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "SKIP: not installed: ${missing[*]} (packages appstream, desktop-file-utils)"
    exit 77
fi
# Pedantic remarks count too: a clean file has none. AppStream before 1.0 knows no <developer>,
# which 1.0 asks for in place of <developer_name>; that one remark is all it may make.
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
status=$?
remarks=$(grep '^[EWIP]:' <<<"$out")
if dpkg --compare-versions "$(appstreamcli --version | grep -o '[0-9][0-9.]*' | head -1)" lt 1.0; then
    remarks=$(grep -v '^I: [^ ]*: unknown-tag developer$' <<<"$remarks")
fi
[[ $status -eq 0 && -z $remarks ]] || fail "appstreamcli validate:"$'\n'"$out"
# Software centres built on the older library read the file too, where the release still has
# it (Debian testing no longer does). Its normal mode, stricter than the relaxed one
# distributions run, wants captions of at most 50 characters.
if command -v appstream-util >/dev/null; then
    out=$(appstream-util validate --nonet "$metainfo" 2>&1)
    [[ $? -eq 0 ]] || fail "appstream-util validate:"$'\n'"$out"
else
    echo "note: appstream-util is not installed (package appstream-util, gone from Debian testing); its check is left out"
fi
out=$(desktop-file-validate "$desktop" 2>&1)
[[ $? -eq 0 && -z "$out" ]] || fail "desktop-file-validate:"$'\n'"$out"

# The id: the component, its launchable entry and the file names agree.
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo launchable is not $id.desktop"

grep -q "<string[^>]*>Version $version</string>" "$src/app/AboutBox.ui" ||
    fail "the About dialog does not show Version $version"
grep -q "^\.TH .*\"Scrivolux $version\"" "$src/docs/scrivolux.1" ||
    fail "the man page does not name Scrivolux $version"
newest_release=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[[ "$newest_release" == "$package_version" ]] ||
    fail "newest AppStream release is '$newest_release', not $package_version"
# A beta is a development release, which software centres do not offer as the stable one.
[[ $package_version != *~* ]] ||
    grep -q "<release version=\"$package_version\" [^>]*type=\"development\"" "$metainfo" ||
    fail "the AppStream release $package_version is a pre-release but not of type development"
newest_entry=$(head -1 "$src/debian/changelog" | sed -n 's/^scrivolux (\([^)]*\)).*/\1/p')
[[ "$newest_entry" == "$package_version-$revision" ]] ||
    fail "newest changelog entry is '$newest_entry', not $package_version-$revision"

grep -qx 'StartupNotify=true' "$desktop" || fail "the desktop entry lacks StartupNotify=true"

# MIT, as SPDX and AppStream name it; Debian calls the same text Expat.
[[ $(head -1 "$src/LICENSE") == "MIT License" ]] || fail "LICENSE is not the MIT licence"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "project_license is not MIT"
awk '/^Files: \*$/{f=1} f&&/^License:/{print $2; exit}' "$src/debian/copyright" | grep -qx Expat ||
    fail "debian/copyright does not give Expat for Files: *"

# Every language the program ships speaks in the desktop entry and the metainfo too: its own
# generic name, comment and summary, and each paragraph and item of the description (the first
# one; release notes stay English).
description=$(sed -n '0,/<\/description>/p' "$metainfo")
for ts in "$src"/translations/scrivolux_*.ts; do
    lang=$(basename "$ts" .ts)
    lang=${lang#scrivolux_}
    for key in GenericName Comment Keywords; do
        grep -q "^$key\[$lang\]=." "$desktop" || fail "desktop entry has no $key[$lang]"
    done
    grep -q "<summary xml:lang=\"$lang\">" "$metainfo" || fail "metainfo has no summary in $lang"
    for tag in p li; do
        translated=$(grep -c "<$tag xml:lang=\"$lang\">" <<<"$description")
        [[ $translated -eq $(grep -c "<$tag>" <<<"$description") ]] ||
            fail "metainfo: not every <$tag> of the description is in $lang"
    done
done

[[ $failed -eq 0 ]] && echo "metadata: valid, versions agree ($version, $package_version)"
exit $failed

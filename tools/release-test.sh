#!/usr/bin/env bash
# Runs the README's test command, bash tools/test.sh, in a fresh minimal chroot of another Debian
# release, on a clone of the committed HEAD: CI's machine runs Debian 12, and this is how a change
# that breaks Debian 13 (stable) is seen before it lands. The chroot has nothing but the base
# system, so tools/deps.sh installs everything as on a newcomer's machine.
#
#   sudo tools/release-test.sh            # Debian 13 "trixie"
#   sudo tools/release-test.sh --suite forky
#
# Needs root and Debian's archive. The base system is cached in /var/tmp (the first run takes a
# few minutes); the whole log stays in build/release-test-<suite>.log.
set -uo pipefail
suite=trixie
if [[ ${1:-} == --suite ]]; then
    suite=${2:?--suite needs a release name}
fi
cd "$(dirname "$0")/.."
top=$PWD
source tools/fresh-chroot.sh
fresh_base "$suite"
SECONDS=0
fresh_root test
git clone -q "$top" "$work/test/root/src" || exit 2
mkdir -p build
log=build/release-test-$suite.log
finish() { [[ -f $work/log ]] && cp "$work/log" "$log"; }
trap 'finish; cleanup' EXIT
run "$work/test" 'cd /root/src && bash tools/test.sh'
# The chroot's own verdict: a line per step and the count over every test run.
sed -n '/^ok\|^FAILED/p' "$work/log" | sed 's/^/  /'
echo "  on $suite after ${SECONDS}s; the log is in $log"
grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/log" | tail -1

#!/usr/bin/env bash
# Where command-line mode's time goes beyond the bare Qt program's (bench/BareQt.cpp): both run
# interleaved on one pinned core, each with its median wall time, user and system CPU time, minor
# page faults and context switches; then, from one run of each under strace, the system calls
# whose counts differ and the files that only one of them opens (libraries, plugins, stores).
# A guide to what to look at, not the figure of record: that is bench/cli_vs_bare.sh.
# Usage: bench/cli_breakdown.sh   (RUNS=40; BENCH_BUILD=build/bench; BENCH_CPU=n)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/headless.sh

runs=${RUNS:-40}
build=${BENCH_BUILD:-build/bench}
bench_and_bare_programs

headless_home
cd "$work"
allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
export BENCH_CPU=${BENCH_CPU:-${allowed##*[,-]}} RUNS=$runs
for _ in 1 2 3; do "$ours" Hello World; "$bare" bare.gif; done # warm the caches

python3 - "$ours" "$bare" <<'PY'
import os, statistics as st, sys, time
os.sched_setaffinity(0, {int(os.environ["BENCH_CPU"])})
commands = [[sys.argv[1], "Hello", "World"], [sys.argv[2], "bare.gif"]]
rows = [[], []]
null = os.open(os.devnull, os.O_WRONLY)
for _ in range(int(os.environ["RUNS"])):
    for i, command in enumerate(commands):
        t0 = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            os.dup2(null, 1)
            os.execv(command[0], command)
        _, _, use = os.wait4(pid, 0)
        rows[i].append((time.perf_counter() - t0, use.ru_utime, use.ru_stime, use.ru_minflt,
                        use.ru_nvcsw + use.ru_nivcsw))
print(f"{'':10} {'wall ms':>8} {'user ms':>8} {'sys ms':>8} {'faults':>7} {'switches':>8}")
for name, r in zip(("scrivolux", "bare"), rows):
    med = [st.median(x[k] for x in r) for k in range(5)]
    print(f"{name:10} {med[0]*1e3:8.2f} {med[1]*1e3:8.2f} {med[2]*1e3:8.2f} {med[3]:7.0f} "
          f"{med[4]:8.0f}")
print(f"median of pairwise wall ratios {st.median(a[0] / b[0] for a, b in zip(*rows)):.3f}")
PY

command -v strace >/dev/null || { echo "(strace is not installed: no system calls)"; exit 0; }
strace -f -o ours.trace "$ours" Hello World
strace -f -o bare.trace "$bare" bare.gif
python3 - <<'PY'
import collections, re
def read(name):
    calls, files = collections.Counter(), set()
    for line in open(name):
        m = re.match(r"\d+\s+(\w+)\(", line)
        if m:
            calls[m.group(1)] += 1
            f = re.search(r'openat\([^"]*"([^"]+)"', line)
            if f and "= -1" not in line:
                files.add(f.group(1))
    return calls, files
ours, our_files = read("ours.trace")
bare, bare_files = read("bare.trace")
print("\nsystem calls (scrivolux - bare):")
for name in sorted(set(ours) | set(bare), key=lambda n: bare[n] - ours[n]):
    if ours[name] != bare[name]:
        print(f"  {name:16} {ours[name]:5} {bare[name]:5} {ours[name] - bare[name]:+5}")
print("\nopened by scrivolux only:")
for f in sorted(our_files - bare_files):
    print("  " + f)
print("opened by the bare program only:")
for f in sorted(bare_files - our_files):
    print("  " + f)
PY

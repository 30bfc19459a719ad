#!/usr/bin/env bash
# Times our GIF writer (ppm2gif) against giflib, libgd and ImageMagick doing the same work on
# two generated pictures, a photo-like image and a page of text, and prints medians, peak
# memory, the ratio ours/peer for each peer, and whether our targets hold:
#   text page:  our time at most half of the fastest peer's
#   photo:      our time at most the fastest peer's
#   both:       our peak memory at most the smallest peer's
# Every output is decoded with giflib before it is timed, so a broken file cannot look fast.
# A time is the wall-clock time of one tool's process as the shell starts it and waits for it:
# its start (exec, dynamic linking, its own initialisation), reading the PPM and writing the GIF
# to a tmpfs (/dev/shm), where our writer's flush costs what it costs the peers, nothing.
# The shell is pinned to one core before it starts any tool, so that every tool inherits the
# core and none pays for a taskset of its own; the tools take turns in a new order every round.
#
# Usage: bench/compare.sh          (RUNS=10 timed runs, MEM_RUNS=3 memory runs per tool;
#                                   BENCH_BUILD=dir builds elsewhere than build/bench;
#                                   BENCH_CPU=n pins to another core; BENCH_KEEP=1 keeps the
#                                   pictures, outputs and logs)
# Exit status: 0 all targets met, 3 a target missed, 1 a tool failed or wrote a broken file.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-10}
mem_runs=${MEM_RUNS:-3}
build=${BENCH_BUILD:-build/bench}

# --- what the comparison needs -----------------------------------------------------------
tools/deps.sh imagemagick libgd-dev libgif-dev time
# The real ImageMagick, not whatever else is first on the PATH under that name.
magick=/usr/bin/convert
[[ -x $magick ]] || magick=$(command -v convert)

# Outputs on a tmpfs: a flush to disk, which our writer does before its rename and the peers do
# not, would otherwise be timed too.
shm=/dev/shm
[[ $(stat -f -c %T "$shm" 2>/dev/null) == tmpfs ]] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$shm")
if [[ ${BENCH_KEEP:-0} == 1 ]]; then
    echo "Keeping $work" >&2
else
    trap 'rm -rf "$work"' EXIT
fi

# --- build -------------------------------------------------------------------------------
cmake --preset bench -B "$build" >/dev/null
targets=(ppm2gif make_bench_inputs)
for t in peer_giflib peer_gd gif_check; do
    [[ -d $build/bench/CMakeFiles/$t.dir ]] && targets+=("$t")
done
echo "Building ${targets[*]} in $build" >&2
cmake --build "$build" --target "${targets[@]}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
bin=$PWD/$build/bench
[[ -x $bin/gif_check ]] || { echo "gif_check was not built (giflib missing)" >&2; exit 1; }
# Command lines are split at spaces.
[[ $work$bin != *' '* ]] || { echo "compare.sh cannot run from a path with spaces" >&2; exit 1; }

# A picture without pixels is written as Save writes it: the 806-byte file.
printf 'P6\n0 0\n255\n' >"$work/empty.ppm"
if ! "$bin/ppm2gif" "$work/empty.ppm" "$work/empty.gif" ||
    [[ $(stat -c %s "$work/empty.gif") != 806 ]]; then
    echo "ppm2gif did not write the 806-byte file for a 0 x 0 picture" >&2
    exit 1
fi

# --- measure -----------------------------------------------------------------------------
export XDG_RUNTIME_DIR=$work
"$bin/make_bench_inputs" "$work"

# One core for every tool, the last one this shell may use, so no tool gains from threads: the
# shell itself is pinned, and each tool inherits it.
allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${allowed##*[,-]}}
taskset -cp "$cpu" $$ >/dev/null
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1

names=(ours)
commands=("$bin/ppm2gif")
[[ -x $bin/peer_giflib ]] && names+=(giflib) && commands+=("$bin/peer_giflib")
[[ -x $bin/peer_gd ]] && names+=(gd) && commands+=("$bin/peer_gd")
names+=(magick)
commands+=("$magick")

# The command line of tool number $1 reading picture $2 and writing $3.
command_line() {
    if [[ ${names[$1]} == magick ]]; then
        echo "${commands[$1]} $2 -dither None -colors 255 $3"
    else
        echo "${commands[$1]} $2 $3"
    fi
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

status=0
for picture in text photo; do
    in=$work/$picture.ppm
    declare -A time=() mem=() check=() size=() ratio=()
    for i in "${!names[@]}"; do
        name=${names[$i]}
        out=$work/$picture.$name.gif
        read -r -a cmd <<<"$(command_line "$i" "$in" "$out")"
        if ! "${cmd[@]}" 2>"$work/$picture.$name.err"; then
            echo "$name failed on $picture: $(cat "$work/$picture.$name.err")" >&2
            exit 1
        fi
        if ! decoded=$("$bin/gif_check" "$in" "$out" 2>&1); then
            echo "$name wrote a broken file for $picture: $decoded" >&2
            exit 1
        fi
        check[$name]=${decoded#ok }
        size[$name]=$(stat -c %s "$out")
        for ((r = 0; r < mem_runs; r++)); do
            /usr/bin/time -f %M -o "$work/mem" "${cmd[@]}"
            cat "$work/mem"
        done >"$work/$picture.$name.mem"
        mem[$name]=$(median <"$work/$picture.$name.mem")
    done
    # Interleaved, so that a change in the machine's load falls on every tool alike, in a new
    # order every round (the same orders at every run of the script), since whichever runs
    # after another gains or loses from it; the ratios are the medians of each round's ratios.
    for i in "${!names[@]}"; do : >"$work/$picture.${names[$i]}.times"; done
    for ((r = -1; r < runs; r++)); do # round -1 warms the caches
        mapfile -t order < <(seq 0 $((${#names[@]} - 1)) |
            awk -v seed=$((r + 2)) 'BEGIN {srand(seed)} {print rand(), $1}' | sort -g | cut -d' ' -f2)
        for i in "${order[@]}"; do
            read -r -a cmd <<<"$(command_line "$i" "$in" "$work/$picture.${names[$i]}.gif")"
            t0=$EPOCHREALTIME
            "${cmd[@]}" >/dev/null 2>&1
            t1=$EPOCHREALTIME
            ((r >= 0)) && awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f\n", b - a}' \
                >>"$work/$picture.${names[$i]}.times"
        done
    done
    for name in "${names[@]}"; do
        time[$name]=$(median <"$work/$picture.$name.times")
        ratio[$name]=$(paste "$work/$picture.ours.times" "$work/$picture.$name.times" |
            awk '{print $1 / $2}' | median)
    done

    {
        echo
        echo "$picture.ppm: median of $runs interleaved runs on CPU $cpu, process start to exit," \
            "output on $(stat -f -c %T "$work") (ours/time: median of the rounds' ratios), peak" \
            "RSS median of $mem_runs runs"
        printf '%-8s %9s %9s %9s %10s %10s  %s\n' program "median s" "peak KiB" "GIF bytes" \
            ours/time ours/memory "decoded by giflib"
        fastest='' smallest=''
        for name in "${names[@]}"; do
            if [[ $name == ours ]]; then
                rt='' rm=''
            else
                rt=$(awk -v r="${ratio[$name]}" 'BEGIN {printf "%.2f", r}')
                rm=$(awk -v a="${mem[ours]}" -v b="${mem[$name]}" 'BEGIN {printf "%.2f", a / b}')
                if [[ -z $fastest ]] || awk -v a="${time[$name]}" -v b="${time[$fastest]}" \
                    'BEGIN {exit !(a < b)}'; then fastest=$name; fi
                if [[ -z $smallest ]] || ((mem[$name] < mem[$smallest])); then smallest=$name; fi
            fi
            printf '%-8s %9.4f %9d %9d %10s %10s  %s\n' "$name" "${time[$name]}" \
                "${mem[$name]}" "${size[$name]}" "$rt" "$rm" "${check[$name]}"
        done
        limit=$([[ $picture == text ]] && echo 0.5 || echo 1.0)
        r=$(awk -v r="${ratio[$fastest]}" 'BEGIN {printf "%.3f", r}')
        if awk -v r="$r" -v l="$limit" 'BEGIN {exit !(r <= l)}'; then verdict=met; else
            verdict=MISSED; status=3; fi
        echo "target time:   ours / fastest peer ($fastest) = $r, at most $limit: $verdict"
        r=$(awk -v a="${mem[ours]}" -v b="${mem[$smallest]}" 'BEGIN {printf "%.3f", a / b}')
        if ((mem[ours] <= mem[$smallest])); then verdict=met; else verdict=MISSED; status=3; fi
        echo "target memory: ours / smallest peer ($smallest) = $r, at most 1: $verdict"
    } >"$work/$picture.table"
    cat "$work/$picture.table"
    unset time mem check size ratio
done

echo
if ((status == 0)); then echo "All targets met."; else echo "Some targets missed."; fi
exit $status

# Sourced by the command-line benchmarks, from the repository's top folder: the program to time,
# and a throwaway home to time it in, so that no run reads or writes the user's own settings.

# The program: $1 when given, else the bench preset's build of it.
bench_program() {
    local bin=${1:-}
    if [[ -z $bin ]]; then
        cmake --preset bench >/dev/null
        cmake --build --preset bench --target scrivolux >&2
        bin=build/bench/app/scrivolux
    fi
    realpath "$bin"
}

# The program and the bare Qt program that writes the same picture (bench/BareQt.cpp), built in
# $build by the bench preset: sets $ours and $bare.
bench_and_bare_programs() {
    cmake --preset bench -B "$build" >/dev/null
    cmake --build "$build" --target scrivolux bare_qt_gif >/dev/null
    ours=$PWD/$build/app/scrivolux
    bare=$PWD/$build/bench/bare_qt_gif
}

# A new folder $work (below $1 when given), removed at exit, holding the home and a private
# runtime folder; the program runs headless there.
headless_home() {
    if [[ -n ${1:-} ]]; then
        work=$(mktemp -d -p "$1")
    else
        work=$(mktemp -d)
    fi
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/home/Desktop" "$work/run"
    chmod 700 "$work/run"
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/cache" \
           XDG_RUNTIME_DIR="$work/run"
}

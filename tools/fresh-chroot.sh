# Sourced by the scripts that run something in a fresh minimal Debian chroot: the base system of
# one release (debootstrap --variant=minbase), cached in /var/tmp so that only the first run
# builds it, and new chroots from it that the script's exit takes down again. Needs root.
#
#   fresh_base SUITE     once: the base system of SUITE (bookworm, trixie, forky, ...)
#   fresh_root NAME      a new chroot $work/NAME from it, with proc, sys and dev
#   run ROOT COMMAND     COMMAND in ROOT as root in a clean environment; its output in $work/log,
#                        whose tail is shown, and the script ended, if it fails

[[ $(id -u) -eq 0 ]] || { echo "run as root (debootstrap and chroot need it)" >&2; exit 2; }
command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null || exit 2
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
[[ -n "$mirror" ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
work=$(mktemp -d /var/tmp/scrivolux-chroot.XXXXXX)
roots=()
cleanup() {
    for root in "${roots[@]}"; do
        for m in dev/pts dev sys proc; do umount -l "$root/$m" 2>/dev/null; done
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

fresh_base() {
    suite=$1
    cache=/var/tmp/scrivolux-chroot-$suite.tar
    # One base system for every run; the lock keeps two first runs from building it at once.
    exec 9>"$cache.lock"
    flock 9
    if [[ ! -s $cache ]]; then
        echo "building the $suite base system (once) ..." >&2
        # An older debootstrap knows no script for a newer testing release; sid's serves it.
        local script=()
        [[ -e /usr/share/debootstrap/scripts/$suite ]] || script=(/usr/share/debootstrap/scripts/sid)
        mkdir -p "$work/base"
        debootstrap --variant=minbase "$suite" "$work/base" "$mirror" "${script[@]}" \
            >"$work/debootstrap.log" 2>&1 || { tail -5 "$work/debootstrap.log"; exit 2; }
        tar -C "$work/base" -cf "$cache.new" . && mv "$cache.new" "$cache" || exit 2
        rm -rf --one-file-system "$work/base"
    fi
    flock -u 9
}

fresh_root() {
    local root=$work/$1
    mkdir -p "$root" && tar -C "$root" -xf "$cache" || exit 2
    roots+=("$root")
    mount -t proc proc "$root/proc" && mount --rbind /sys "$root/sys" &&
        mount --rbind /dev "$root/dev" || exit 2
    cp /etc/resolv.conf "$root/etc/" 2>/dev/null
    # Where the archive serves a release as a dated snapshot, its Release file may have passed
    # its Valid-Until; the packages are the same.
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99scrivolux-snapshot"
}

run() {
    chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
        DEBIAN_FRONTEND=noninteractive bash -c "$2" </dev/null >"$work/log" 2>&1
    local rc=$?
    if [[ $rc -ne 0 ]]; then
        echo "FAILED ($rc) on $suite: $2" >&2
        tail -40 "$work/log" >&2
        exit $rc
    fi
    echo "ok on $suite: $2"
}

#!/usr/bin/env bash
# try-fresh-root.sh DIR [both|run|test]
# Both README commands as a new user meets them: makes a fresh minimal Debian 12 root in DIR
# (debootstrap, from the mirror apt uses here; kept for the next run), clones the committed
# tree into /root/project there (root's home, mode 0700), runs `bash scripts/run.sh` until
# the daemon owns its bus name and answers `dlpctl status` (run), then `bash scripts/test.sh`
# with CI=true (test). Run as root; a long run (the whole suite), kept out of the test
# command. Logs go to DIR/*.log.
set -euo pipefail
[ $# = 1 ] || [ $# = 2 ] || { echo "usage: $0 DIR [both|run|test]" >&2; exit 2; }
what=${2:-both}
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
root=$out/root
step() { echo "== $* (${SECONDS}s)"; }

# A machine may have either file (Debian 12's installer writes sources.list, newer
# set-ups debian.sources); a missing one is no failure.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

if [ ! -x "$root/usr/bin/apt-get" ]; then
    step "debootstrap --variant=minbase bookworm from $mirror"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 ||
        { tail -20 "$out/debootstrap.log"; exit 1; }
fi
# The root's apt needs git and ca-certificates no more than a new user's machine does:
# the clone is made from here.
rm -rf "$root/root/project"
git clone -q "$src" "$root/root/project"
chmod 0700 "$root/root"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# shellcheck disable=SC2016
unshare -m --propagation private bash -euo pipefail -c '
    root=$1 out=$2 what=$3
    # The root is a mount point, as / is on a machine (the tests make / private).
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/run"
    in_root() {
        chroot "$root" /usr/bin/env -i HOME=/root \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            LC_ALL=C.UTF-8 CI=true "$@"
    }
    if [ "$what" != test ]; then
    echo "== bash scripts/run.sh (${SECONDS}s)"
    rm -f "$out/run.fifo" "$out/run.log"
    mkfifo "$out/run.fifo"
    exec 3<>"$out/run.fifo"
    in_root bash -c "cd /root/project && exec bash scripts/run.sh" >&3 2>"$out/run.err" &
    run=$!
    # run.sh ends by becoming the daemon; the bus it started wrote its pid.
    stop() {
        kill "$run" 2>/dev/null || true
        wait "$run" 2>/dev/null || true
        [ -f "$root/run/dbus/pid" ] && kill "$(cat "$root/run/dbus/pid")" 2>/dev/null || true
    }
    trap stop EXIT
    started=
    while IFS= read -r -t 3600 line <&3; do
        echo "$line" >>"$out/run.log"
        [ "$line" = "D-Bus服务已启用" ] && { started=1; break; }
    done
    if [ -z "$started" ]; then
        tail -30 "$out/run.log" "$out/run.err"
        echo "FAIL: scripts/run.sh did not start the daemon" >&2
        exit 1
    fi
    # Without the kernel module the USB switch is unreadable: status 3, still an answer.
    in_root dlpctl status >"$out/status.txt" || [ $? = 3 ]
    cat "$out/status.txt"
    stop
    fi
    [ "$what" != run ] || exit 0
    echo "== bash scripts/test.sh (${SECONDS}s)"
    in_root bash -c "cd /root/project && bash scripts/test.sh" >"$out/test.log" 2>&1 ||
        { tail -60 "$out/test.log"; echo "FAIL: scripts/test.sh" >&2; exit 1; }
    grep -E "tests passed|tests failed" "$out/test.log"
    echo "== done (${SECONDS}s)"
' - "$root" "$out" "$what"

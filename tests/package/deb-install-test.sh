#!/usr/bin/env bash
# deb-install-test.sh BUILD OUT WORKDIR
# Builds the Debian package from the build tree BUILD into OUT and checks it: the files
# it holds and their modes, nothing under /opt (postinst links the task-transfer
# program's fixed path under /opt to the package's copy), under /etc only the settings
# file, its one conffile, its maintainer scripts, no lintian error. Then, as root, makes a fresh Debian 12 root under OUT with
# debootstrap (from the mirror apt uses here), installs the package there with dpkg -i,
# checks what postinst made and that a PDF is read through the engine module, starts a private system bus and the daemon in that root as
# the systemd unit would, asks it with dlpctl, and purges the package.
set -euo pipefail
build=$1 out=$2 workdir=$3
root=$out/root

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Outside CI a missing capability skips the rest; in CI it is a failure.
skip() {
    [ "${CI:-}" = true ] && fail "$* (required in CI)"
    echo "SKIP: $*"
    exit 0
}
step() { echo "== $* (${SECONDS}s)"; }

rm -rf "$out"
mkdir -p "$out"

step "cpack -G DEB"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack failed"; }
debs=("$out"/dlp-transcontrol_*_amd64.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single dlp-transcontrol_VERSION_amd64.deb in $out"
deb=${debs[0]}

step "contents"
# Every entry is root's; folders are 0755; the files are exactly these, with these modes.
dpkg-deb -c "$deb" >"$out/contents"
awk '$2 != "root/root" { print "not root/root: " $0; bad = 1 } END { exit bad }' "$out/contents" ||
    fail "entries owned by others"
awk '/^d/ && $1 != "drwxr-xr-x" { print; bad = 1 } END { exit bad }' "$out/contents" ||
    fail "folders not 0755"
awk '!/^d/ { print $1, $6 }' "$out/contents" | sort >"$out/files"
sort >"$out/expected" <<'LIST'
-rwxr-xr-x ./usr/sbin/dlp-transcontrol
-rwxr-xr-x ./usr/bin/dlp-extract
-rwxr-xr-x ./usr/bin/dlpctl
-rwxr-xr-x ./usr/lib/dlp-transcontrol/vudiv-tasktransfer
-rwxr-xr-x ./usr/lib/dlp-transcontrol/dlp-extract-worker
-rw-r--r-- ./usr/lib/dlp-transcontrol/dlp-pdf.so
-rw-r--r-- ./usr/lib/dlp-transcontrol/dlp-ocr.so
-rw-r--r-- ./lib/systemd/system/dlp-transcontrol.service
-rw-r--r-- ./usr/share/dbus-1/system.d/com.tarvo.dlp.TransControl.conf
-rw-r--r-- ./usr/share/dbus-1/system-services/com.tarvo.dlp.TransControl.service
-rw-r--r-- ./usr/share/bash-completion/completions/dlpctl
-rw-r--r-- ./usr/share/man/man8/dlp-transcontrol.8.gz
-rw-r--r-- ./usr/share/man/man1/dlp-extract.1.gz
-rw-r--r-- ./usr/share/man/man8/dlpctl.8.gz
-rw-r--r-- ./usr/share/man/man5/dlp-transcontrol.conf.5.gz
-rw-r--r-- ./etc/dlp-transcontrol/dlp-transcontrol.conf
-rw-r--r-- ./usr/share/doc/dlp-transcontrol/copyright
-rw-r--r-- ./usr/share/doc/dlp-transcontrol/changelog.gz
LIST
diff -u "$out/expected" "$out/files" || fail "the package holds other files than expected"

# Control: the settings file is the one conffile (dpkg keeps an administrator's edits),
# executable maintainer scripts, dependencies found by dpkg-shlibdeps beside the
# declared ones.
dpkg-deb -e "$deb" "$out/control"
[ "$(cat "$out/control/conffiles" 2>/dev/null)" = /etc/dlp-transcontrol/dlp-transcontrol.conf ] ||
    fail "conffiles is not the settings file alone: $(cat "$out/control/conffiles" 2>&1)"
for s in postinst prerm postrm; do
    [ "$(stat -c %a "$out/control/$s")" = 755 ] || fail "$s is not 0755"
    sh -n "$out/control/$s" || fail "$s does not parse"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in dbus udev libc6 libdbus-1-3 libpoppler-cpp0v5 libarchive13 libssl3; do
    [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
done
unit_exec=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/systemd/system/dlp-transcontrol.service |
    sed -n 's/^ExecStart=//p')
[ "$unit_exec" = "/usr/sbin/dlp-transcontrol -debug=false" ] || fail "the unit starts '$unit_exec'"

if command -v lintian >/dev/null; then
    step "lintian"
    lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$out/lintian" ||
        true
    ! grep -q '^E: ' "$out/lintian" || fail "lintian reports errors"
elif [ "${CI:-}" = true ]; then
    fail "lintian is not installed (bash scripts/install-deps.sh)"
fi

# What follows needs root, debootstrap, mount namespaces and the mirror.
[ "$(id -u)" = 0 ] || skip "installing the package into a Debian root needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
unshare -m true 2>/dev/null || skip "mount namespaces are not allowed"
# A machine may have either file (Debian 12's installer writes sources.list, newer
# set-ups debian.sources); a missing one is no failure.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' \
    /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

step "debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 ||
    { tail -20 "$out/debootstrap.log"; fail "debootstrap failed"; }

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

step "dependencies"
# No service starts inside the root while packages install.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The dependencies first, from the root's own apt, so that dpkg -i alone installs.
# shellcheck disable=SC2001
deps=$(sed 's/([^)]*)//g; s/,/ /g' <<<"$depends")
in_root apt-get -qq update >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt-get update"; }
# shellcheck disable=SC2086
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $deps \
    >>"$out/apt.log" 2>&1 </dev/null || { tail -30 "$out/apt.log"; fail "installing the dependencies"; }

step "dpkg -i"
# A switch set before the install keeps its value.
mkdir -p "$root/opt/burn-control"
printf 1 >"$root/opt/burn-control/burn_switch_status"
cp "$deb" "$root/tmp/"
in_root dpkg -i "/tmp/${deb##*/}" >"$out/dpkg.log" 2>&1 </dev/null ||
    { cat "$out/dpkg.log"; fail "dpkg -i failed"; }

for f in /opt/vudiv-control/usb_check_status /opt/print-control/printer_switch_status \
    /opt/watermark-control/watermark_status; do
    [ "$(cat "$root$f")" = 0 ] || fail "$f holds '$(cat "$root$f")', not 0"
done
[ "$(cat "$root/opt/burn-control/burn_switch_status")" = 1 ] || fail "postinst overwrote a switch"
for d in /opt/print-control/pipes /opt/vudiv-control/locales "$workdir/logs"; do
    [ -d "$root$d" ] || fail "postinst did not make $d"
done
[ -L "$root/etc/systemd/system/multi-user.target.wants/dlp-transcontrol.service" ] ||
    fail "the unit is not enabled"
in_root getent passwd dlp-extract >/dev/null || fail "postinst did not make the dlp-extract account"
# The task-transfer program at the path the daemon starts it by, able to run in the root.
in_root /opt/vudiv-d/bin/vudiv-tasktransfer --help >/dev/null ||
    fail "/opt/vudiv-d/bin/vudiv-tasktransfer does not run"
# Read below, where the root has /proc: the installed programs find the PDF engine
# module in /usr/lib/dlp-transcontrol, from their own path.
cat >"$root/tmp/page.pdf" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]
  /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >> endobj
4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
5 0 obj << /Length 44 >>
stream
BT /F1 24 Tf 72 700 Td (packaged page) Tj ET
endstream
endobj
trailer << /Root 1 0 R >>
%%EOF
PDF

step "daemon in the root"
unit=$root/lib/systemd/system/dlp-transcontrol.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
work=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ "$work" = "$workdir" ] || fail "the unit's working directory is $work, not $workdir"
# shellcheck disable=SC2016
unshare -m --propagation private bash -euo pipefail -c '
    root=$1 out=$2 work=$3 exec_start=$4
    in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/run"
    pdf_text=$(in_root dlp-extract /tmp/page.pdf 2>&1) || true
    [[ "$pdf_text" == *"packaged page"* ]] ||
        { echo "FAIL: dlp-extract reads no text from a PDF: $pdf_text" >&2; exit 1; }
    # The kernel module'"'"'s control files, as the module would offer them.
    mkdir -p "$root/sys/kernel/security"
    mount -t tmpfs tmpfs "$root/sys/kernel/security"
    mkdir "$root/sys/kernel/security/dlp"
    printf 0 >"$root/sys/kernel/security/dlp/usb_check_status"
    printf 0 >"$root/sys/kernel/security/dlp/burner_check_status"

    mkdir -p "$root/run/dbus"
    in_root dbus-daemon --system --fork --print-pid=1 >"$out/bus.pid"
    mkfifo "$out/daemon.out"
    # Read-write: the daemon never writes into a pipe without a reader.
    exec 3<>"$out/daemon.out"
    # shellcheck disable=SC2086
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -c "cd \"$work\" && exec $exec_start" >&3 2>"$out/daemon.err" &
    daemon=$!
    trap "kill $daemon \$(cat $out/bus.pid) 2>/dev/null || true" EXIT
    # It prints this line once it owns the bus name.
    while IFS= read -r -t 60 line <&3; do
        echo "daemon: $line"
        [ "$line" = "D-Bus服务已启用" ] && break
    done
    [ "${line:-}" = "D-Bus服务已启用" ] || { cat "$out/daemon.err"; echo "FAIL: the daemon did not start" >&2; exit 1; }

    in_root dlpctl status --json >"$out/status.json" || { echo "FAIL: dlpctl status"; exit 1; }
    cat "$out/status.json"
    grep -qx "{\"switches\":{\"usb\":0,\"burner\":1,\"printer\":0,\"watermark\":0,\"screen\":null},\"devices\":\[.*\],\"errors\":{}}" \
        "$out/status.json" || { echo "FAIL: unexpected status" >&2; exit 1; }
    # The shipped settings file sets nothing: the daemon runs on the defaults.
    in_root dlpctl config >"$out/config.out" 2>"$out/config.err" ||
        { cat "$out/config.err"; echo "FAIL: dlpctl config" >&2; exit 1; }
    printf "# from /etc/dlp-transcontrol/dlp-transcontrol.conf\n[check]\nunreadable = \"pass\"\nkeywords = \"exact\"\nocr = false\nocr_pages = 20\nocr_seconds = 60\n\n[workers]\ncount = 0\ndeadline = 60\nmemory = 1024\n" |
        cmp -s - "$out/config.out" || { cat "$out/config.out"; echo "FAIL: unexpected settings" >&2; exit 1; }
    # A keyword check: the installed daemon hands the file to its installed extraction
    # worker, which runs as the account postinst made.
    printf "{\"KeywordsId\": \"k\", \"KeywordsName\": \"n\", \"Keywords\": [\"机密\"]}" >"$root/tmp/strategy.json"
    printf "这是机密\n" >"$root/tmp/hit.txt"
    in_root dlpctl strategy set burn /tmp/strategy.json >/dev/null ||
        { echo "FAIL: dlpctl strategy set burn" >&2; exit 1; }
    status=0
    in_root dlpctl check /tmp/hit.txt >"$out/check.out" 2>&1 || status=$?
    [ "$status" = 1 ] || { cat "$out/check.out" "$out/daemon.err"; echo "FAIL: the check did not find the keyword ($status)" >&2; exit 1; }
    # The installed bus policy holds: a user other than root may not change a switch.
    if in_root setpriv --reuid=65534 --regid=65534 --clear-groups dlpctl set usb on \
        >"$out/nobody.out" 2>&1; then
        echo "FAIL: nobody changed a switch" >&2; exit 1
    fi
    grep -qx "permission denied: run as root" "$out/nobody.out" ||
        { cat "$out/nobody.out"; echo "FAIL: unexpected refusal" >&2; exit 1; }
' - "$root" "$out" "$work" "$exec_start" || fail "the installed daemon"
ls "$root$workdir/logs"/*.log >/dev/null 2>&1 || fail "the daemon wrote no log in $workdir/logs"

step "dpkg --purge"
in_root dpkg --purge dlp-transcontrol >>"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log"; fail "purge failed"; }
[ ! -e "$root$workdir/logs" ] || fail "purge left the logs"
[ "$(cat "$root/opt/burn-control/burn_switch_status")" = 1 ] || fail "purge touched a switch"
[ -e "$root/opt/vudiv-control/usb_check_status" ] || fail "purge removed a switch"
[ ! -e "$root/usr/sbin/dlp-transcontrol" ] || fail "purge left the daemon"
[ ! -L "$root/opt/vudiv-d/bin/vudiv-tasktransfer" ] || fail "purge left the task-transfer link"

rm -rf "$root"
step "done"

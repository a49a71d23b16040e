#!/usr/bin/env bash
# Installs the built daemon with its bus policy and its initial files. Existing switch
# files keep their values; only missing ones are created, holding "0".
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
PREFIX=${PREFIX:-/usr/local}
WORKDIR=${WORKDIR:-/var/lib/dlp-transcontrol}

install -D -m 0755 "$BUILD/dlp-transcontrol" "$PREFIX/sbin/dlp-transcontrol"
[ -x "$BUILD/dlp-extract" ] && install -D -m 0755 "$BUILD/dlp-extract" "$PREFIX/bin/dlp-extract"
install -D -m 0644 packaging/dbus/com.tarvo.dlp.TransControl.conf \
  /etc/dbus-1/system.d/com.tarvo.dlp.TransControl.conf
install -D -m 0644 packaging/systemd/dlp-transcontrol.service \
  /etc/systemd/system/dlp-transcontrol.service

for f in /opt/vudiv-control/usb_check_status /opt/burn-control/burn_switch_status \
         /opt/print-control/printer_switch_status /opt/watermark-control/watermark_status; do
  mkdir -p "$(dirname "$f")"
  [ -e "$f" ] || printf 0 > "$f"
done
mkdir -p /opt/print-control/pipes /opt/vudiv-control/locales "$WORKDIR/logs"
echo "installed: $PREFIX/sbin/dlp-transcontrol (working directory $WORKDIR)"

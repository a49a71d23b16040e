#!/usr/bin/env bash
# Installs what the daemon needs, builds and installs it, starts a system bus if none
# is running, and runs the daemon in the foreground in debug mode. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target installable
bash scripts/install.sh
# The account the extraction workers run as (they fall back to nobody without it).
if ! getent passwd dlp-extract >/dev/null; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin --comment "DLP extraction worker" dlp-extract
fi

bus_up() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId \
    >/dev/null 2>&1
}
if bus_up; then
  # A running bus picks up the new policy file on reload.
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ReloadConfig \
    >/dev/null 2>&1 || true
else
  echo "starting a system bus (dbus-daemon --system)"
  mkdir -p /run/dbus
  rm -f /run/dbus/pid
  dbus-uuidgen --ensure
  dbus-daemon --system --fork
fi

cd /var/lib/dlp-transcontrol
echo "dlp-transcontrol -debug=true (logs in $PWD/logs; Ctrl-C stops it)"
exec /usr/local/sbin/dlp-transcontrol -debug=true

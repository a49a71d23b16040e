#!/usr/bin/env bash
# Installs the built daemon with its bus policy and its initial files (the install rules
# in CMakeLists.txt and packaging/). Existing switch files keep their values; only missing
# ones are created, holding "0". The settings file is installed only where there is none.
# DESTDIR, when set, is prepended to every path.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
PREFIX=${PREFIX:-/usr/local}
WORKDIR=${WORKDIR:-/var/lib/dlp-transcontrol}

DLP_WORKDIR="$WORKDIR" cmake --install "$BUILD" --prefix "$PREFIX"
echo "installed: $PREFIX/sbin/dlp-transcontrol (working directory $WORKDIR)"

#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test
# (and, with --fuzz, to build the fuzz targets).
# Idempotent; runs apt-get only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config ninja-build
  # libraries
  libdbus-1-dev libarchive-dev zlib1g-dev libexpat1-dev libsimdjson-dev libssl-dev
  libfmt-dev libpoppler-cpp-dev libpoppler-private-dev libvectorscan-dev libisal-dev
  libuchardet-dev libtomlplusplus-dev libicu-dev
  # the extraction worker's system-call filter
  libseccomp-dev
  # the OCR engine: the library, its Chinese language data, and the `tesseract`
  # command of the command route
  libtesseract-dev libleptonica-dev tesseract-ocr-chi-sim tesseract-ocr
  # tests, benchmarks and the format check (scripts/check-format.sh)
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format systemd
  # glibc's symbols, so that ThreadSanitizer names glibc's internals and the suppressions
  # in scripts/tsan.supp match them
  libc6-dbg
  # the OCR tests and benchmark render Chinese text into images
  libfreetype-dev fonts-wqy-zenhei
  dbus dbus-daemon dbus-bin util-linux python3 gettext catdoc ugrep poppler-utils qpdf
  # the manual pages (docs/man) and their check; the Debian package, its lint and the
  # Debian root it is installed into by the package test
  scdoc groff-base man-db dpkg-dev fakeroot lintian debootstrap
  # the tests write multi-megabyte Office documents with LibreOffice
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
)

# Fuzzing (scripts/install-deps.sh --fuzz): clang 14 cannot compile libstdc++'s std::expected.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi
# Benchmarks (scripts/install-deps.sh --bench): the peers they are measured against.
if [ "${1:-}" = "--bench" ]; then
  packages+=(docx2txt xlsx2csv html2text jq libxml2-utils file)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

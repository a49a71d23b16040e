#!/usr/bin/env bash
# Builds every fuzz target and runs each for SECONDS (default 60), one after the
# other, starting from its committed seed corpus in fuzz/corpus/<target>/. New
# inputs go to build-fuzz/corpus/<target>/ (merge the interesting ones back with
# -merge=1); crashes are written to build-fuzz/crashes/ and make the run fail.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

bash scripts/install-deps.sh --fuzz
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDLP_FUZZ=ON -DDLP_TESTS=OFF -DDLP_BENCH=OFF
fi
cmake --build build-fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for exe in build-fuzz/fuzz/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi

mkdir -p build-fuzz/crashes
status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  echo "== fuzz_$t for ${seconds}s"
  if ! "build-fuzz/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$t-" </dev/null; then
    echo "fuzz_$t found a failure: see build-fuzz/crashes/$t-*"
    status=1
  fi
done
exit "$status"

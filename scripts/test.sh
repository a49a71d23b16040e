#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole suite.
# Run as root on Debian 12: the end-to-end tests use private mount namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The sources follow .clang-format.
bash scripts/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDLP_WERROR=ON
# First only what scripts/run.sh builds, and the install from that tree: on a clean clone
# nothing else is built yet, so an install rule that wants more fails here.
cmake --build build -j"$(nproc)" --target installable
ctest --test-dir build --output-on-failure -R '^Install\.'
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDLP_WERROR=ON -DDLP_SANITIZE=ON \
  -DDLP_E2E_TESTS=OFF
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 900

# The service, library and extraction-worker unit suites under ThreadSanitizer: the
# daemon is heavily threaded. The multi-gigabyte archive bombs stay with the plain run,
# where their time and memory bounds are measured.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDLP_WERROR=ON -DDLP_TSAN=ON \
  -DDLP_E2E_TESTS=OFF -DDLP_BENCH=OFF
cmake --build build-tsan -j"$(nproc)" --target service_tests doctotext_tests isolation_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# Death tests start their process afresh rather than forking this one: a child forked
# after earlier tests' threads ended inherits their cached stacks, which
# ThreadSanitizer then reports as raced on.
export GTEST_DEATH_TEST_STYLE=threadsafe
build-tsan/tests/service_tests
build-tsan/tests/doctotext_tests --gtest_filter='-ArchiveBombs.*'
build-tsan/tests/isolation_tests

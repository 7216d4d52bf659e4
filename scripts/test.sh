#!/usr/bin/env bash
# Installs what is needed, builds everything three ways and runs every test:
#   build/release  warnings as errors, unit/GUI tests and benchmark smoke runs
#   build/asan     the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/fuzz     libFuzzer targets (clang), a few seconds each
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

JOBS=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

status=0
run() { echo "== $*"; "$@" || status=1; }
# The include layers of tuvex's modules: cheap, so first.
run ./scripts/check-layers-test.py
run ./scripts/check-layers.py

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON
cmake --build build/release -j"$JOBS"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON
cmake --build build/asan -j"$JOBS"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz -j"$JOBS"

run ./scripts/with-test-env.sh ctest --test-dir build/release --output-on-failure -j"$JOBS"
./scripts/skipped.sh build/release
run ./scripts/with-test-env.sh ctest --test-dir build/asan --output-on-failure -j"$JOBS" -LE bench
./scripts/skipped.sh build/asan
# The display fuzzer draws into a real window: it needs the test world too.
run ./scripts/with-test-env.sh ctest --test-dir build/fuzz --output-on-failure -j"$JOBS"
exit $status

#!/usr/bin/env bash
# Builds the benchmarks with full optimisation (build/bench) and runs them all,
# each pinned to one core when taskset is there.
#   scripts/bench.sh [extra Google Benchmark flags, e.g. --benchmark_filter=Parse]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j"$(nproc)"
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(( $(nproc) - 1 ))")
for b in $(find build/bench -type f -name '*_bench_*' -perm -u+x | sort); do
  echo "== $b"
  "${pin[@]}" "$b" "$@"
done

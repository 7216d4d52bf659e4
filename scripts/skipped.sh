#!/usr/bin/env bash
# Prints how many tests the last ctest run in a build tree skipped, and why
# (the message each gave with its skip), most common reason first.
#   scripts/skipped.sh build/release
set -euo pipefail
log="${1:?usage: $0 BUILD_DIR}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || { echo "skipped: no test log in $log"; exit 0; }
awk '
  reason { r = $0; sub(/\r$/, "", r); if (r == "" || r ~ /^\[  SKIPPED \]/) r = "(no reason given)";
           count[r]++; total++; reason = 0; next }
  /:[0-9]+: Skipped\r?$/ { reason = 1 }
  END {
    printf "%d tests skipped\n", total
    for (r in count) printf "%6d  %s\n", count[r], r | "sort -rn"
  }' "$log"

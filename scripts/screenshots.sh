#!/usr/bin/env bash
# Shows tuvex's main window tuned to a station with RDS, under a private X
# server, and saves it in the light and the dark theme. The window is
# connected to the simulated tuner (tuner-sim on a pseudo-terminal) through
# the real reader thread; with --recorded it is fed a recorded station
# instead (BBC Radio 2 from the shared RDS captures).
#   scripts/screenshots.sh [--recorded] [output directory, default build/screenshots]
set -euo pipefail
cd "$(dirname "$0")/.."
recorded=0
if [ "${1:-}" = "--recorded" ]; then recorded=1; shift; fi
out="${1:-build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[ -f build/release/build.ninja ] || cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target tuvex_test_ui_screens tuner-sim >/dev/null

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

for theme in light dark; do
  device=""
  if [ $recorded -eq 0 ]; then
    build/release/tools/tuner-sim/tuner-sim --serial --link "$work/tuner" --seed 7 --speed 4 \
      >"$work/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$work/tuner" ] && break; sleep 0.1; done
    device="$work/tuner"
  fi
  TUVEX_SCREENSHOT_THEME=$theme TUVEX_SCREENSHOT_DIR="$out" TUVEX_SCREENSHOT_DEVICE="$device" \
    scripts/with-test-env.sh build/release/tuvex/tuvex_test_ui_screens --gtest_brief=1 >"$work/run.log" 2>&1 \
    || { cat "$work/run.log"; exit 1; }
  if [ -n "$sim_pid" ]; then kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""; fi
  echo "$out/tuvex-main-$theme.png"
done

# ---- Scan window ----
# A continuous CCIR scan with peak hold and marks, stopped, with the read-out
# on 93.4 MHz; from the simulated tuner, with more level noise so that the
# peak hold shows (or made-up passes with --recorded).
cmake --build build/release --target tuvex_test_scan_screens tuner-sim >/dev/null
for theme in light dark; do
  device=""
  if [ $recorded -eq 0 ]; then
    build/release/tools/tuner-sim/tuner-sim --serial --link "$work/scan-tuner" --seed 7 --speed 4 --noise 4 \
      >"$work/scan-sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$work/scan-tuner" ] && break; sleep 0.1; done
    device="$work/scan-tuner"
  fi
  TUVEX_SCREENSHOT_THEME=$theme TUVEX_SCREENSHOT_DIR="$out" TUVEX_SCREENSHOT_DEVICE="$device" \
    scripts/with-test-env.sh build/release/tuvex/tuvex_test_scan_screens --gtest_brief=1 \
    >"$work/scan-run.log" 2>&1 || { cat "$work/scan-run.log"; exit 1; }
  if [ -n "$sim_pid" ]; then kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""; fi
  echo "$out/tuvex-scan-$theme.png"
done

# ---- Antenna pattern ----
# tuvex and lobeplot side by side during one measurement with the simulated
# rotator and after it, light and dark (lobeplot started with -i or -id).
# The end-to-end pattern test takes them; it runs its own tuner-sim.
cmake --build build/release --target tuvex_test_lobeplot_measure >/dev/null
for theme in light dark; do
  TUVEX_SCREENSHOT_THEME=$theme TUVEX_SCREENSHOT_DIR="$out" \
    scripts/with-test-env.sh build/release/tuvex/tuvex_test_lobeplot_measure --gtest_brief=1 \
    >"$work/pattern.log" 2>&1 || { cat "$work/pattern.log"; exit 1; }
  echo "$out/pattern-measuring-$theme.png"
  echo "$out/pattern-done-$theme.png"
done

#!/usr/bin/env bash
# Shows tuvex's main window with a station tuned (BBC Radio 2 with RDS, fed
# through the real tuner-line parser and handlers) under a private X server,
# and saves it in the light and the dark theme.
#   scripts/screenshots.sh [output directory, default build/screenshots]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
if [ ! -x build/tuvex/tuvex_test_ui_screens ]; then
  cmake -S . -B build -G Ninja -DWERROR=ON >/dev/null
fi
cmake --build build --target tuvex_test_ui_screens >/dev/null
for theme in light dark; do
  TUVEX_SCREENSHOT_THEME=$theme TUVEX_SCREENSHOT_DIR="$out" \
    scripts/with-test-env.sh build/tuvex/tuvex_test_ui_screens --gtest_brief=1 >/dev/null
  echo "$out/tuvex-main-$theme.png"
done

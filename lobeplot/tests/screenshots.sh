#!/usr/bin/env bash
# Screenshots of lobeplot with real pattern files, light and dark, plus PNG and SVG renders of
# the plot, all into the folder given as argument. Drives the real program under its own X
# server: imports through "Add", renders through "Render", saves and reloads a project and
# runs a live measurement through the control stream.
#   lobeplot/tests/screenshots.sh OUT_DIR        (LOBEPLOT=path/to/lobeplot to pick a build)
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUT_DIR" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(realpath -m "$1")
BIN=$(realpath -m "${LOBEPLOT:-$ROOT/build/release/lobeplot/lobeplot}")
DATA=$ROOT/lobeplot/tests/data/patterns
[ -x "$BIN" ] || { echo "no lobeplot at $BIN (build first or set LOBEPLOT)" >&2; exit 1; }

# A private X server, session bus and home, so nothing of the user's desktop is touched.
if [ -z "${LOBEPLOT_SHOTS_INNER:-}" ]; then
  mkdir -p "$OUT"
  exec env LOBEPLOT_SHOTS_INNER=1 LOBEPLOT="$BIN" "$ROOT/scripts/with-test-env.sh" "$0" "$OUT"
fi

WORK=$(mktemp -d)
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"

wait_window() {  # title regex -> window id
  timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
gone() {  # window id: waits until it is closed
  for _ in $(seq 100); do xdotool getwindowname "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done
  echo "window $1 did not close" >&2
  return 1
}
click() {  # window x y, relative to the window
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}
height() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { split($2, a, "x"); print a[2] }'; }
width() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { split($2, a, "x"); print a[1] }'; }
shot() {  # window file
  sleep 0.5
  import -window "$1" "$2"
  echo "  $2"
}
# Types a name into the save chooser with the given title, choosing the second filter first
# when asked to.
save_chooser() {  # title path [second-filter]
  local cid
  cid=$(wait_window "^$1\$")
  xdotool windowfocus --sync "$cid"
  sleep 0.3
  if [ "${3:-}" = second ]; then
    click "$cid" $(($(width "$cid") - 63)) $(($(height "$cid") - 70))
    xdotool key Down Return
    sleep 0.3
    xdotool windowfocus --sync "$cid"
  fi
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  sleep 0.7
  xdotool key Return
  gone "$cid"
}
import_file() {  # main window, file
  click "$1" 40 $(($(height "$1") - 148))
  local cid
  cid=$(wait_window '^Import files$')
  xdotool windowfocus --sync "$cid"
  sleep 0.3
  xdotool key ctrl+l
  xdotool type --delay 5 "$2"
  sleep 0.7  # the chooser checks the typed location before it accepts it
  xdotool key Return
  gone "$cid"
}
# Button positions in the main window (its layout does not change with the content).
B_SAVE_AS=370 B_RENDER=475 B_ABOUT=590 TOP=22 X_BLACK=378 Y_BLACK=97

echo "light theme, patterns imported with Add:"
"$BIN" >"$WORK/light.out" 2>&1 &
PID=$!
WID=$(wait_window '^Antenna pattern')
for f in generic_antenna.ant sinclair_SV460-SF2SNM_0890.msi anonymous_crlf.msi; do
  import_file "$WID" "$DATA/$f"
done
shot "$WID" "$OUT/light-black-plot.png"
click "$WID" $X_BLACK $Y_BLACK  # white plot background
shot "$WID" "$OUT/light.png"
click "$WID" $B_RENDER $TOP
save_chooser "Render pattern plot" "$OUT/render-light.png"
click "$WID" $B_RENDER $TOP
save_chooser "Render pattern plot" "$OUT/render-light.svg" second
click "$WID" $B_SAVE_AS $TOP
save_chooser "Save project" "$WORK/project"
click "$WID" $B_ABOUT $TOP
AID=$(wait_window '^About lobeplot')
shot "$AID" "$OUT/about.png"
xdotool windowfocus --sync "$AID" key Escape
kill -TERM "$PID"
wait "$PID" || true
PID=""
[ -f "$WORK/project.lobp.gz" ] || { echo "the project was not saved" >&2; exit 1; }

echo "dark theme, the saved project and a live measurement on the control stream:"
mkfifo "$WORK/control"
"$BIN" -d -i "$WORK/project.lobp.gz" <"$WORK/control" >"$WORK/dark.out" 2>&1 &
PID=$!
exec 3>"$WORK/control"
WID=$(wait_window '^Antenna pattern \[project\]')
click "$WID" $X_BLACK $Y_BLACK  # black plot again
# The Radio Mobile file's horizontal pattern, turned by 90 degrees, as a live measurement.
mapfile -t SAMPLES < <(head -n 360 "$DATA/generic_antenna.ant" | tr -d '\r')
printf 'START\nNAME Live measurement\nFREQ 94100\nAVG 1\n' >&3
for i in $(seq 0 239); do printf 'PUSH %s\n' "${SAMPLES[$(((i + 90) % 360))]}" >&3; done
shot "$WID" "$OUT/dark-measuring.png"
for i in $(seq 240 359); do printf 'PUSH %s\n' "${SAMPLES[$(((i + 90) % 360))]}" >&3; done
printf 'STOP\n' >&3
shot "$WID" "$OUT/dark.png"
click "$WID" $B_RENDER $TOP
save_chooser "Render pattern plot" "$OUT/render-dark.png"
click "$WID" $B_RENDER $TOP
save_chooser "Render pattern plot" "$OUT/render-dark.svg" second
exec 3>&-
sleep 0.5
kill -TERM "$PID"
wait "$PID" || true
PID=""
echo "the same patterns rendered from the command line, without a display:"
env -u DISPLAY "$BIN" --render "$OUT/cli-render.png" "$DATA/generic_antenna.ant" \
  "$DATA/sinclair_SV460-SF2SNM_0890.msi" "$DATA/anonymous_crlf.msi"
env -u DISPLAY "$BIN" --render "$OUT/cli-render-dark.svg" --dark --size 800 "$DATA/generic_antenna.ant" \
  "$DATA/sinclair_SV460-SF2SNM_0890.msi" "$DATA/anonymous_crlf.msi"
env -u DISPLAY "$BIN" --figures "$DATA/generic_antenna.ant" "$DATA/sinclair_SV460-SF2SNM_0890.msi" \
  "$DATA/anonymous_crlf.msi" >"$OUT/figures.csv"
for f in render-light.png render-light.svg render-dark.png render-dark.svg cli-render.png \
  cli-render-dark.svg figures.csv; do
  [ -s "$OUT/$f" ] && echo "  $OUT/$f" || { echo "missing render $f" >&2; exit 1; }
done
head -n 1 "$WORK/dark.out" | grep -qx READY && tail -n 1 "$WORK/dark.out" | grep -qx BYE ||
  { echo "control stream did not say READY ... BYE" >&2; cat "$WORK/dark.out" >&2; exit 1; }
echo "done"

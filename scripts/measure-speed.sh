#!/usr/bin/env bash
# Measures what users feel, each figure beside its reference from the same run,
# on a display, session bus and key ring of the script's own:
#   idle      CPU of tuvex connected to tuner-sim, against the GTK hello-world
#             drawing what tuvex's window draws at the report rate
#   start-up  time to the first mapped window of tuvex and lobeplot, against
#             the hello-world, run alternately
#   loading   a gzip project of 100 patterns x 3600 samples, whole process:
#             lobeplot's loader against Debian's Python (/usr/bin/python3)
#             with its json and gzip modules
#   render    lobeplot --render of ten 360-sample patterns at 600 px, PNG
#             against SVG, run alternately
# Prints medians and ratios.
#   scripts/measure-speed.sh [--idle-seconds N] [--runs N] [--only idle|start|load|render]
# MEASURE_SPEED_PROFILE=FILE records the idle tuvex with perf into FILE.
# MEASURE_SPEED_TUVEX=PATH, MEASURE_SPEED_LOBEPLOT=PATH measure other builds of
# the programs (for A/B runs); MEASURE_SPEED_PYTHON=PATH another interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${MEASURE_SPEED_INNER:-}" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release -j4 --target tuvex lobeplot tuner-sim speed-hello speed-run \
    speed-load >/dev/null
  MEASURE_SPEED_INNER=1 exec ./scripts/with-test-env.sh "$0" "$@"
fi

idle_seconds=30
runs=15
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --idle-seconds) idle_seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "measure-speed: unknown option $1" >&2; exit 2 ;;
  esac
done

B=build/release
hello=$B/tools/speed/speed-hello
run=$B/tools/speed/speed-run
tuvex=${MEASURE_SPEED_TUVEX:-$B/tuvex/tuvex}
lobeplot=${MEASURE_SPEED_LOBEPLOT:-$B/lobeplot/lobeplot}
# Debian's own interpreter: another python3 first in PATH can be much slower.
python=${MEASURE_SPEED_PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
tck=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Sets pct: the share of one core process $1 uses over the idle span, in
# percent; with a file as $2, perf records the process into it meanwhile.
measure_busy() {
  local t0 t1
  t0=$(cpu_ticks "$1")
  if [ -n "${2:-}" ]; then
    perf record -q ${MEASURE_SPEED_PERF_FLAGS:--g} -p "$1" -o "$2" -- sleep "$idle_seconds" >/dev/null
  else
    sleep "$idle_seconds"
  fi
  t1=$(cpu_ticks "$1")
  pct=$(awk -v t=$((t1 - t0)) -v s="$idle_seconds" -v h="$tck" 'BEGIN { printf "%.2f", 100 * t / h / s }')
}

# Sets pct for the hello-world with these arguments, after 3 s to settle.
measure_hello() {
  local pid
  $hello "$@" & pid=$!
  pids+=("$pid")
  sleep 3
  measure_busy "$pid"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

measure_idle() {
  local password port sim_pid app_pid
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  TUNER_SIM_PASSWORD="$password" $B/tools/tuner-sim/tuner-sim --listen 127.0.0.1 --port 0 \
    -v >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  pids+=("$sim_pid")
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "measure-speed: tuner-sim did not start" >&2; exit 1; }
  umask 077
  printf '[connection]\nnetwork=true\nhost=127.0.0.1;\nport=%s\npassword=%s\n\n[interface]\nauto_connect=true\n' \
    "$port" "$password" >"$work/idle.conf"
  # MEASURE_SPEED_CONF: more settings for the idle run (lines of the key file).
  [ -z "${MEASURE_SPEED_CONF:-}" ] || printf '%b\n' "$MEASURE_SPEED_CONF" >>"$work/idle.conf"

  # The hello-world first, then tuvex, both over the same span.
  measure_hello
  local hello_pct=$pct
  # The same drawing what tuvex's window draws at the simulator's report
  # rate (66 ms): the graph again, three texts, two meters.
  measure_hello --tick 66
  local tick_pct=$pct

  $tuvex -c "$work/idle.conf" >"$work/tuvex.out" 2>&1 & app_pid=$!
  pids+=("$app_pid")
  # Connected once the simulator has been asked for the tuner's state.
  for _ in $(seq 100); do
    grep -q '<- .*: x$' "$work/sim.err" 2>/dev/null && break
    sleep 0.1
  done
  sleep 3
  # Where the time goes: MEASURE_SPEED_PROFILE=FILE records tuvex with perf.
  measure_busy "$app_pid" "${MEASURE_SPEED_PROFILE:-}"
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
  [ -z "${MEASURE_SPEED_KEEP:-}" ] || cp "$work/tuvex.out" "$MEASURE_SPEED_KEEP"
  local tuvex_pct=$pct
  echo "idle ($idle_seconds s, % of one core): hello-world $hello_pct" \
       " hello-world drawing a report every 66 ms $tick_pct" \
       " tuvex connected $tuvex_pct ($(ratio "$tuvex_pct" "$tick_pct")x)"
}

measure_start() {
  local h=() t=() l=() i
  printf '[interface]\nauto_connect=false\n' >"$work/start.conf"
  for i in $(seq "$runs"); do
    h+=("$($run map $hello)")
    t+=("$($run map "$tuvex" -c "$work/start.conf")")
    h+=("$($run map $hello)")
    l+=("$($run map "$lobeplot")")
  done
  local mh mt ml
  mh=$(printf '%s\n' "${h[@]}" | median)
  mt=$(printf '%s\n' "${t[@]}" | median)
  ml=$(printf '%s\n' "${l[@]}" | median)
  echo "start-up to the first mapped window (median of $runs, ms): hello-world $mh" \
       " tuvex $mt ($(ratio "$mt" "$mh")x)  lobeplot $ml ($(ratio "$ml" "$mh")x)"
}

measure_load() {
  local project=$work/project.lobp.gz i
  $B/tools/speed/speed-load --make "$project"
  local pt=() pm=() lt=() lm=() out
  for i in $(seq "$runs"); do
    out=$($run end "$python" -c 'import gzip, json, sys; json.load(gzip.open(sys.argv[1]))' "$project")
    pt+=("${out% *}"); pm+=("${out#* }")
    out=$($run end $B/tools/speed/speed-load "$project")
    lt+=("${out% *}"); lm+=("${out#* }")
  done
  local mpt mpm mlt mlm
  mpt=$(printf '%s\n' "${pt[@]}" | median); mpm=$(printf '%s\n' "${pm[@]}" | median)
  mlt=$(printf '%s\n' "${lt[@]}" | median); mlm=$(printf '%s\n' "${lm[@]}" | median)
  echo "project loading, $(du -k "$project" | cut -f1) KiB gzip (median of $runs):" \
       "$python ($("$python" --version 2>&1)) $mpt ms $mpm KiB  lobeplot $mlt ms $mlm KiB" \
       "(speed $(ratio "$mpt" "$mlt")x python's, memory $(ratio "$mlm" "$mpm")x)"
}

measure_render() {
  local png=() svg=() i
  mkdir "$work/patterns"
  $B/tools/speed/speed-load --make-patterns "$work/patterns"
  for i in $(seq "$runs"); do
    png+=("$($run end "$lobeplot" --render "$work/plot.png" --size 600 "$work"/patterns/*.tuvexp)")
    svg+=("$($run end "$lobeplot" --render "$work/plot.svg" --size 600 "$work"/patterns/*.tuvexp)")
  done
  local mp ms
  mp=$(printf '%s\n' "${png[@]%% *}" | median)
  ms=$(printf '%s\n' "${svg[@]%% *}" | median)
  echo "render of ten patterns at 600 px (median of $runs, ms): PNG $mp" \
       "($(du -k "$work/plot.png" | cut -f1) KiB)  SVG $ms  (PNG $(ratio "$mp" "$ms")x SVG)"
}

[ -z "$only" ] || [ "$only" = render ] && measure_render
[ -z "$only" ] || [ "$only" = load ] && measure_load
[ -z "$only" ] || [ "$only" = start ] && measure_start
[ -z "$only" ] || [ "$only" = idle ] && measure_idle
exit 0

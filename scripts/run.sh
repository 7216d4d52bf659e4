#!/usr/bin/env bash
# Installs what is needed, builds, and starts tuvex connected to the simulated
# tuner: tuner-sim serves loopback TCP with a fresh password, and tuvex runs
# with a throw-away configuration that connects to it at once. Closing tuvex
# stops the simulator.
#
# The demo keeps its own D-Bus session and key ring, so its password never
# reaches your key ring and your own tuvex settings stay untouched.
#   scripts/run.sh [extra tuner-sim options, e.g. --rds-errors 0.05]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs the demo runs; tests, benchmarks and fuzzers are
# scripts/test.sh's business.
cmake --build build/release -j"$(nproc)" --target tuvex tuner-sim lobeplot

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display; start it from a desktop session" >&2
  exit 1
fi

demo=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$demo"
}
trap cleanup EXIT

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
TUNER_SIM_PASSWORD="$password" build/release/tools/tuner-sim/tuner-sim \
  --listen 127.0.0.1 --port 0 --stop-with-parent "$@" >"$demo/sim.out" &
sim_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$demo/sim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "run.sh: tuner-sim did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "run.sh: tuner-sim did not report its port" >&2; exit 1; }
echo "tuner-sim: 127.0.0.1:$port"

umask 077
cat >"$demo/tuvex.conf" <<CONF
[connection]
network=true
host=127.0.0.1;
port=$port
password=$password

[interface]
auto_connect=true
CONF

mkdir -p "$demo/data" "$demo/run"
XDG_DATA_HOME="$demo/data" XDG_RUNTIME_DIR="$demo/run" dbus-run-session -- sh -c \
  'printf demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' \
  sh build/release/tuvex/tuvex -c "$demo/tuvex.conf"

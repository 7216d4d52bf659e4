#!/usr/bin/env bash
# Runs a command in a world of its own: a private HOME, an X server (Xvfb),
# a private D-Bus session and an unlocked gnome-keyring, so tests never touch
# the user's desktop, configuration or key ring.
set -euo pipefail
# The station captures may not be copied into the project: when the shared
# data folder is beside the checkout, tests read them from there.
captures="$(cd "$(dirname "$0")/.." && pwd)/../shared/rds/streams"
if [ -z "${TUVEX_RDS_CAPTURES:-}" ] && [ -d "$captures" ]; then
  export TUVEX_RDS_CAPTURES="$(cd "$captures" && pwd)"
fi
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/home" "$T/run"
chmod 700 "$T/run"
export HOME="$T/home" XDG_RUNTIME_DIR="$T/run" XDG_CONFIG_HOME="$T/home/.config" \
       XDG_DATA_HOME="$T/home/.local/share" XDG_CACHE_HOME="$T/home/.cache" NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" dbus-run-session -- sh -c \
  'printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"

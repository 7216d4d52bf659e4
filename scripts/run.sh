#!/usr/bin/env bash
# Installs what is needed, builds, and starts tuvex.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec build/release/tuvex/tuvex "$@"

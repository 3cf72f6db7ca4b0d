#!/usr/bin/env bash
# Builds the station (release), lays out the station directory build/demo/
# with the demo archive, and starts the station there in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "The station is built in build/demo/; start it from a terminal: build/demo/station" >&2
  exit 0
fi
exec build/demo/station

#!/usr/bin/env bash
# Builds the station (release), lays out the station directory build/demo/
# with the demo archive, and starts the station there in this terminal.
# JOBS=N sets the number of build jobs (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps
jobs=$(build_jobs)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "The station is built in build/demo/; start it from a terminal: build/demo/station" >&2
  exit 0
fi
exec build/demo/station

#!/usr/bin/env bash
# A longer run of the sixteen stations beside addocs, by hand: RUNS runs of
# twenty documents each (default 500: ten thousand documents, 200 kills of
# addocs) while every station searches and opens documents CYCLES times of
# each kind (default 20). Prints the test's findings and its summary line.
#
#   tests/tools/addocs/soak.sh [RUNS [CYCLES]]
#
# Needs the release build (cmake --preset release && cmake --build --preset
# release); run as root to have eight of the stations run as nobody.
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
binary="$here/build/tests/tools/addocs_e2e_tests"
[ -x "$binary" ] || { echo "soak.sh: build the release first ($binary is missing)" >&2; exit 2; }
LIVE_SOAK_RUNS="${1:-500}" LIVE_SOAK_CYCLES="${2:-20}" exec "$binary" \
  --gtest_filter='LiveArchive.SixteenStations*'

#!/usr/bin/env bash
# Builds and runs every test, then does it again under the address and
# undefined-behaviour sanitizers. Exits non-zero when anything fails.
# JOBS=N sets the number of build and test jobs (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps
jobs=$(build_jobs)

for preset in release asan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
echo "All tests passed (release and sanitizer builds)."

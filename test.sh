#!/usr/bin/env bash
# Builds and runs every test, then does it again under the address and
# undefined-behaviour sanitizers. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps
jobs=$(nproc 2>/dev/null || echo 2)

for preset in release asan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
echo "All tests passed (release and sanitizer builds)."

#!/usr/bin/env bash
# The browser stage: builds tovik and the report demo in BUILD_DIR (default
# build) and runs the ctest label `browser`: HTML reports opened in headless
# Chromium, checked against their tables and photographed
# (BUILD_DIR/tests/browser/demo.png, run.png). Skipped, with a message, only
# when Chromium is not there and cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if ! command -v chromium >/dev/null; then
  TOVIK_NO_FUZZ=1 scripts/install-deps.sh || true
fi
if ! command -v chromium >/dev/null; then
  echo "browser stage skipped: Debian's chromium is not installed and could not be installed"
  exit 0
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target tovik tovik-simulate tovik_report_demo
ctest --test-dir "$build" -L browser --output-on-failure
echo "browser stage passed: screenshots in $build/tests/browser"

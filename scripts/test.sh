#!/usr/bin/env bash
# The whole test suite: the Release build with unit and end-to-end tests,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of every input reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
# With MPI installed this includes tovik-mpi's cases (label mpi, scripts/test-mpi.sh alone).
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 60 -LE browser
scripts/test-browser.sh build
scripts/test-sanitize.sh build-asan
scripts/test-tsan.sh build-tsan
scripts/fuzz-smoke.sh build-fuzz
echo "all test stages passed"

#!/usr/bin/env bash
# The whole test suite: the Release build (gcc) with unit and end-to-end
# tests, the unit tests and whole-run goldens of a clang Release build, the
# report in a browser, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threads under ThreadSanitizer, and a short
# fuzzing run of every input reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# The presets (CMakePresets.json) hold each build's directory, compiler,
# options and test selection.
cmake --preset release
cmake --build --preset release -j "$jobs"
# With MPI installed this includes tovik-mpi's cases (label mpi, scripts/test-mpi.sh alone).
ctest --preset release -j "$jobs"
scripts/test-clang.sh
scripts/test-browser.sh build
scripts/test-sanitize.sh
scripts/test-tsan.sh
scripts/fuzz-smoke.sh
echo "all test stages passed"

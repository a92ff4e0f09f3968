#!/usr/bin/env bash
# The whole ctest suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (preset asan, in build-asan).
# Usage: scripts/test-sanitize.sh
# Any sanitizer report aborts the process it is in, so it fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}  # JOBS=4 to build and test with fewer

cmake --preset asan
# The preset sets ASAN_OPTIONS and UBSAN_OPTIONS for the build as well: the
# test discovery at build time runs the instrumented test binary too.
cmake --build --preset asan -j "$jobs"
# Not tovik-mpi under mpirun (label mpi): Open MPI's own allocations fail the leak check.
ctest --preset asan -j "$jobs"
echo "sanitizer suite passed"

#!/usr/bin/env bash
# The whole ctest suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/test-sanitize.sh [BUILD_DIR]   (default build-asan)
# Any sanitizer report aborts the process it is in, so it fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
jobs=${JOBS:-$(nproc)}  # JOBS=4 to build and test with fewer

cmake -S "$root" -B "$build" -G Ninja -DTOVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The test discovery at build time runs the instrumented test binary too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --build "$build" -j "$jobs"
# Not tovik-mpi under mpirun (label mpi): Open MPI's own allocations fail the leak check.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE mpi
echo "sanitizer suite passed"

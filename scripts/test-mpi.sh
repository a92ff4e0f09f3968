#!/usr/bin/env bash
# tovik-mpi on this machine (loopback) against tovik --threads 2: the cases
# of tests/mpi/cases.sh (the same bytes at 1, 2 and 4 ranks, fatal
# diagnostics, ranks that die, fail or see another job, the --out tables,
# --progress). They are the CTest label mpi of a build with the tests;
# without them they are run here one by one.
# Usage: scripts/test-mpi.sh [BUILD_DIR]   (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

if ! command -v mpirun >/dev/null; then
  echo "test-mpi: skipped: MPI is not installed (scripts/install-deps.sh installs Open MPI unless TOVIK_MPI_DEPS=0)"
  exit 0
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${TOVIK_JOBS:-4}" --target tovik tovik-mpi >/dev/null

if [ "$(ctest --test-dir "$build" -N -L mpi 2>/dev/null | sed -n 's/^Total Tests: //p')" -gt 0 ] 2>/dev/null; then
  ctest --test-dir "$build" -L mpi -j "${TOVIK_JOBS:-4}" --output-on-failure
else
  failures=0
  while read -r name; do
    "$root/tests/mpi/cases.sh" "$build" "$name" || failures=$((failures + 1))
  done < <("$root/tests/mpi/cases.sh" --list)
  if [ "$failures" -gt 0 ]; then
    echo "tovik-mpi: $failures cases failed" >&2
    exit 1
  fi
fi
echo "tovik-mpi stage passed"

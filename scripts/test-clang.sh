#!/usr/bin/env bash
# The Release build with clang++ (preset clang-release, in build-clang): the
# unit tests and the whole runs compared byte for byte with the reviewed
# outputs (labels unit and golden: the e2e goldens, the reference outputs,
# --threads), so that both compilers are seen to give the same bytes. The
# scripted end-to-end checks (formats, manual commands, signals, checkpoints)
# run in the gcc build only.
# Usage: scripts/test-clang.sh   (TOVIK_JOBS parallel jobs, default every core)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOVIK_JOBS:-$(nproc)}
# scripts/install-deps.sh installs clang unless TOVIK_NO_FUZZ=1.
if ! command -v clang++ >/dev/null; then
  echo "clang stage: clang++ is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
cmake --preset clang-release
cmake --build --preset clang-release -j "$jobs"
ctest --preset clang-release -j "$jobs"
echo "clang stage passed"

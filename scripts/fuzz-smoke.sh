#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a short while
# from its checked-in seed corpus; fails on any crash, sanitizer report,
# leak or slow input.
# Usage: scripts/fuzz-smoke.sh [BUILD_DIR] [SECONDS_PER_HARNESS]
#        (defaults build-fuzz and 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${2:-15}
harnesses=(options data_file missing_file run plink)

cmake -S "$root" -B "$build" -G Ninja -DTOVIK_FUZZ=ON -DTOVIK_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for h in "${harnesses[@]}"; do
  # New inputs go to a scratch corpus in the build tree, not the sources.
  work="$build/fuzz-work/$h"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== fuzz_$h for ${seconds}s"
  # close_fd_mask=2 keeps the harness's warnings quiet; libFuzzer and the
  # sanitizers still report on their own copy of standard error.
  if ! "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$root/fuzz/corpus/$h" > "$work/log" 2>&1; then
    echo "fuzz_$h FAILED; log: $work/log; inputs: $work/artifacts/" >&2
    tail -n 40 "$work/log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/log" || true
  fi
done
[ "$status" -eq 0 ] && echo "fuzz smoke passed"
exit "$status"

#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (preset fuzz, in build-fuzz) and
# runs each for a short while from its checked-in seed corpus; fails on any
# crash, sanitizer report, leak or slow input.
# Usage: scripts/fuzz-smoke.sh [SECONDS_PER_HARNESS]   (default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build-fuzz
seconds=${1:-15}
case $seconds in
  ''|*[!0-9]*) echo "usage: scripts/fuzz-smoke.sh [SECONDS_PER_HARNESS] (not '$seconds')" >&2; exit 2 ;;
esac
# The harnesses the preset builds.
harnesses=(options data_file missing_file run plink)

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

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

#!/usr/bin/env bash
# The runs on worker threads (--threads) under ThreadSanitizer (preset tsan,
# in build-tsan): the parallel unit tests, the --threads end-to-end tests,
# and one real tovik --threads 7 run compared with --threads 1. Any race
# report ends the process it is in, so its test, or this script, fails.
# Usage: scripts/test-tsan.sh   (TOVIK_JOBS parallel jobs, default every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build-tsan
jobs=${TOVIK_JOBS:-$(nproc)}

# The preset sets TSAN_OPTIONS (halt_on_error=1 second_deadlock_stack=1) for
# the build and the tests.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# A longer job than the tests: two files, one with missing genotypes, many
# permutation runs on more threads than runs are ready at once.
work=$(mktemp -d /tmp/tovik-tsan-XXXXXX)
trap 'rm -rf "$work"' EXIT
sed '16s/.*/400 run time/;17s/.*/100 burn-in/;21s/.*/40 permutations/' "$root/examples/missing.opt" >"$work/many.opt"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
for t in 1 7; do
  (cd "$root/examples" && "$build/tovik" --seed 9 --threads $t -o "$work/many.opt" -m missing.gtp \
    missing.dat quantitative.dat </dev/null >"$work/out$t" 2>"$work/err$t") ||
    { echo "tovik --threads $t failed with status $? under ThreadSanitizer:" >&2; cat "$work/err$t" >&2; exit 1; }
done
cmp "$work/out1" "$work/out7" || { echo "tovik --threads 7 printed other output than --threads 1" >&2; exit 1; }
echo "thread sanitizer stage passed"

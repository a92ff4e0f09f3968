#!/usr/bin/env bash
# tovik-mpi on this machine (loopback): at 1, 2 and 4 ranks of 2 threads its
# standard output, errors and status are those of tovik --threads 2, for
# studies with several files, permutation runs, missing genotypes, every
# print level, chains and residual permutations; a fatal diagnostic in one
# task ends the job as on one machine; a rank that dies or fails, or ranks
# that do not see the same job, end it with a message naming the rank.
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
# CI runs as root; Open MPI refuses that unless told.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

work=$(mktemp -d /tmp/tovik-mpi-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
ex=$root/examples
cases=$root/tests/mpi/cases
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# mpi NP ARGS...: tovik-mpi on NP ranks into $work/mpi.{out,err}, status in $status.
# -q: no notes of mpirun's own about the status, so that the errors compare too.
mpi() {
  local np=$1; shift
  status=0
  (cd "$ex" && timeout 120 mpirun -q --oversubscribe -np "$np" "$build/tovik-mpi" "$@") \
    </dev/null >"$work/mpi.out" 2>"$work/mpi.err" || status=$?
  [ "$status" != 124 ] || fail "tovik-mpi -np $np $* did not end within 120 s"
}
# one ARGS...: tovik on one machine into $work/one.{out,err}, status in $one_status.
one() {
  one_status=0
  (cd "$ex" && timeout 120 "$build/tovik" "$@") </dev/null >"$work/one.out" 2>"$work/one.err" || one_status=$?
}
# same NAME: tovik-mpi's output, errors and status against tovik's.
same() {
  cmp -s "$work/one.out" "$work/mpi.out" || fail "$1: standard output differs from tovik --threads 2"
  cmp -s "$work/one.err" "$work/mpi.err" || fail "$1: standard error differs: $(diff "$work/one.err" "$work/mpi.err" | head -3)"
  [ "$one_status" = "$status" ] || fail "$1: status $status, tovik's $one_status"
}

# ---- the same bytes at every number of ranks
while IFS='|' read -r name args; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the arguments are words
  one --seed 17 --threads 2 $args
  for np in 1 2 4; do
    # shellcheck disable=SC2086
    mpi "$np" --seed 17 --threads 2 $args
    same "$name, $np ranks"
  done
done <<EOF
two files, samples of run 0|-o $cases/samples.opt quantitative.dat missing.dat
missing genotypes with the file, condition blocks|-o $cases/missing-blocks.opt -m missing.gtp missing.dat quantitative.dat
missing genotypes without the file, three chains|--chains 3 -o $cases/missing-nofile.opt missing.dat
ranges only, residual permutations|--permute residuals -o $cases/ranges.opt quantitative.dat missing.dat
no output but the posteriors, many short runs|-o $cases/quiet.opt quantitative.dat
binary trait|-o $cases/binary.opt binary.dat
the header only|-o $cases/header-only.opt quantitative.dat missing.dat
a data file that cannot be opened|-o $cases/samples.opt quantitative.dat absent.dat
a missing-genotype file that cannot be opened|-o $cases/missing-blocks.opt -m absent.gtp missing.dat
EOF

# ---- a fatal diagnostic in one permutation run, wherever it runs: the output
# of every run before it, the diagnostic, status 255
one --seed 17 --threads 2 -o "$cases/quiet.opt" quantitative.dat
for run in 2 5 9; do
  { sed "/^permutation $((run - 1)) /q" "$work/one.out"; echo "source/tovik   999:a fault made on purpose for a test"; } \
    >"$work/expected"
  for np in 2 4; do
    TOVIK_MPI_FAULT=fatal:$run mpi "$np" --seed 17 --threads 2 -o "$cases/quiet.opt" quantitative.dat
    cmp -s "$work/expected" "$work/mpi.out" || fail "fatal diagnostic in run $run, $np ranks: other output"
    [ "$status" = 255 ] || fail "fatal diagnostic in run $run, $np ranks: status $status"
  done
done

# ---- a rank that dies by a signal, or fails in its own work: the job ends,
# with a failure status and a message naming the rank. (Without -q: the
# message of a rank that died is mpirun's own.)
for kind in abort raise; do
  status=0
  (cd "$ex" && TOVIK_MPI_FAULT=1:$kind timeout 120 mpirun --oversubscribe -np 3 "$build/tovik-mpi" --seed 17 \
    --threads 2 -o "$cases/quiet.opt" quantitative.dat) </dev/null >"$work/mpi.out" 2>"$work/mpi.err" || status=$?
  [ "$status" != 0 ] && [ "$status" != 124 ] || fail "rank 1 $kind: status $status"
  grep -q "rank 1" "$work/mpi.err" || fail "rank 1 $kind: no message naming rank 1: $(head -3 "$work/mpi.err")"
done
grep -q "^tovik: rank 1 cannot go on: " "$work/mpi.err" || fail "rank 1 raise: $(head -1 "$work/mpi.err")"

# ---- ranks that do not see the same job (rank 1 reads other options): rank 0
# names it, nothing is run, status 255
for other in "$cases/quiet-more.opt" "$work/absent.opt"; do
  status=0
  (cd "$ex" && timeout 120 mpirun -q --oversubscribe -np 1 "$build/tovik-mpi" --seed 17 -o "$cases/quiet.opt" \
    quantitative.dat : -np 1 "$build/tovik-mpi" --seed 17 -o "$other" quantitative.dat) \
    </dev/null >"$work/mpi.out" 2>"$work/mpi.err" || status=$?
  [ "$status" = 255 ] || fail "rank 1 with $other: status $status"
  [ ! -s "$work/mpi.out" ] || fail "rank 1 with $other: a job was run"
  grep -q "^tovik: rank 1 " "$work/mpi.err" || fail "rank 1 with $other: $(head -1 "$work/mpi.err")"
done

# ---- the --out tables are those of tovik --threads 2, at every number of
# ranks (the log differs only in its times, command line and prefix)
tables="summary posterior inclusion pairs risksets trace diagnostics individuals"
tables_args=(--seed 23 --chains 2 -o "$root/tests/e2e/cases/two-files.opt" quantitative.dat missing.dat)
one --threads 2 --out "$work/one" "${tables_args[@]}"
[ "$one_status" = 0 ] || fail "--out: tovik status $one_status"
strip_log() { grep -v -e '_time' -e 'wall_seconds' -e 'command_line' -e 'prefix' "$1"; }
for np in 1 2 4; do
  mpi "$np" --threads 2 --out "$work/mpi$np" "${tables_args[@]}"
  [ "$status" = 0 ] || fail "--out, $np ranks: status $status"
  cmp -s "$work/one.out" "$work/mpi.out" || fail "--out, $np ranks: standard output differs"
  for t in $tables; do
    cmp -s "$work/one.$t.tsv" "$work/mpi$np.$t.tsv" || fail "--out, $np ranks: $t.tsv differs"
  done
  cmp -s <(strip_log "$work/one.log") <(strip_log "$work/mpi$np.log") || fail "--out, $np ranks: the log differs"
  [ -z "$(find "$work" -name 'mpi*.tmp.*')" ] || fail "--out, $np ranks: temporaries left"
done

# ---- the progress line is made from every chain as it runs: refused
mpi 2 --progress -o "$cases/quiet.opt" quantitative.dat
[ "$status" = 2 ] || fail "--progress: status $status"
grep -q "^tovik: --progress is not available in tovik-mpi: " "$work/mpi.err" || fail "--progress: $(head -1 "$work/mpi.err")"
[ ! -s "$work/mpi.out" ] || fail "--progress: a job was run"

if [ "$failures" -gt 0 ]; then
  echo "tovik-mpi: $failures failures" >&2
  exit 1
fi
echo "tovik-mpi stage passed"

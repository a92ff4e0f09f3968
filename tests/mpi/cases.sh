#!/usr/bin/env bash
# tovik-mpi against tovik on this machine (loopback), one case at a time:
# at 1, 2 and 4 ranks of 2 threads its standard output, errors and status
# are those of tovik --threads 2, for studies with several files,
# permutation runs, missing genotypes, every print level, chains,
# residual permutations, null-model draws and the logistic model with a
# covariate; a fatal diagnostic in one task ends the job as on
# one machine; a rank that dies or fails, or ranks that do not see the same
# job, end it with a message naming the rank; the --out tables and the
# progress lines are tovik's.
#
#   tests/mpi/cases.sh --list           the case names, one a line
#   tests/mpi/cases.sh BUILD_DIR CASE   runs one (CTest runs each, label mpi)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ex=$root/examples
cases=$root/tests/mpi/cases

# The studies whose bytes must be tovik's at every number of ranks: name|arguments.
same_cases() {
    cat <<EOF_CASES
two_files|-o $cases/samples.opt quantitative.dat missing.dat
missing_with_file|-o $cases/missing-blocks.opt -m missing.gtp missing.dat quantitative.dat
missing_without_file|--chains 3 -o $cases/missing-nofile.opt missing.dat
ranges_residuals|--permute residuals -o $cases/ranges.opt quantitative.dat missing.dat
null_model_adjusted|--permute null-model --set range_basis=adjusted -o $cases/ranges.opt quantitative.dat missing.dat
null_model_binary|--permute null-model -o $cases/binary.opt binary.dat
many_short_runs|-o $cases/quiet.opt quantitative.dat
binary|-o $cases/binary.opt binary.dat
header_only|-o $cases/header-only.opt quantitative.dat missing.dat
absent_data_file|-o $cases/samples.opt quantitative.dat absent.dat
absent_missing_file|-o $cases/missing-blocks.opt -m absent.gtp missing.dat
fast_missing_with_file|--sampler fast -o $cases/missing-blocks.opt -m missing.gtp missing.dat quantitative.dat
fast_missing_without_file|--sampler fast --chains 3 -o $cases/missing-nofile.opt missing.dat
fast_ranges_residuals|--sampler fast --permute residuals -o $cases/ranges.opt quantitative.dat missing.dat
fast_binary|--sampler fast -o $cases/binary.opt binary.dat
fast_logistic|--sampler fast --model logistic -o $cases/logistic.opt binary.dat
fast_logistic_null_model|--sampler fast --model logistic --permute null-model -o $cases/logistic.opt binary.dat
informed_logistic_tempered|--sampler informed --tempering 2 --model logistic --permute null-model -o $cases/logistic.opt binary.dat
fast_null_model_adjusted|--sampler fast --permute null-model --set range_basis=adjusted -o $cases/ranges.opt quantitative.dat missing.dat
EOF_CASES
}

if [ "${1:-}" = --list ]; then
    same_cases | sed 's/|.*//; s/^/same./'
    printf '%s\n' fatal_diagnostic rank_dies.abort rank_dies.raise other_job out_tables out_tables_fast study_out_tables study_out_tables_fast progress checkpoint checkpoint_fast
    exit 0
fi
[ $# = 2 ] || { echo "usage: $0 --list | BUILD_DIR CASE" >&2; exit 2; }
build=$(realpath -m "$1")
name=$2
# CI runs as root; Open MPI refuses that unless told.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

work=$(mktemp -d /tmp/tovik-mpi-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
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
# same NAME [FILTER]: tovik-mpi's output, errors (through FILTER) and status against tovik's.
same() {
    local filter=${2:-cat}
    cmp -s "$work/one.out" "$work/mpi.out" || fail "$1: standard output differs from tovik --threads 2"
    cmp -s <($filter "$work/one.err") <($filter "$work/mpi.err") ||
        fail "$1: standard error differs: $(diff <($filter "$work/one.err") <($filter "$work/mpi.err") | head -3)"
    [ "$one_status" = "$status" ] || fail "$1: status $status, tovik's $one_status"
}

case $name in
same.*)
    # ---- the same bytes at every number of ranks
    args=$(same_cases | sed -n "s/^${name#same.}|//p")
    [ -n "$args" ] || { echo "no such case: $name" >&2; exit 2; }
    # shellcheck disable=SC2086 # the arguments are words
    one --seed 17 --threads 2 $args
    for np in 1 2 4; do
        # shellcheck disable=SC2086
        mpi "$np" --seed 17 --threads 2 $args
        same "$name, $np ranks"
    done
    ;;
fatal_diagnostic)
    # ---- a fatal diagnostic in one permutation run, wherever it runs: the
    # output of every run before it, the diagnostic, status 255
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
    ;;
rank_dies.*)
    # ---- a rank that dies by a signal, or fails in its own work: the job
    # ends, with a failure status and a message naming the rank. (Without
    # -q: the message of a rank that died is mpirun's own.)
    kind=${name#rank_dies.}
    status=0
    (cd "$ex" && TOVIK_MPI_FAULT=1:$kind timeout 120 mpirun --oversubscribe -np 3 "$build/tovik-mpi" --seed 17 \
        --threads 2 -o "$cases/quiet.opt" quantitative.dat) </dev/null >"$work/mpi.out" 2>"$work/mpi.err" || status=$?
    [ "$status" != 0 ] && [ "$status" != 124 ] || fail "rank 1 $kind: status $status"
    grep -q "rank 1" "$work/mpi.err" || fail "rank 1 $kind: no message naming rank 1: $(head -3 "$work/mpi.err")"
    if [ "$kind" = raise ]; then
        grep -q "^tovik: rank 1 cannot go on: " "$work/mpi.err" || fail "rank 1 raise: $(head -1 "$work/mpi.err")"
    fi
    ;;
other_job)
    # ---- ranks that do not see the same job (rank 1 reads other options):
    # rank 0 names it, nothing is run, status 255
    for other in "$cases/quiet-more.opt" "$work/absent.opt"; do
        status=0
        (cd "$ex" && timeout 120 mpirun -q --oversubscribe -np 1 "$build/tovik-mpi" --seed 17 -o "$cases/quiet.opt" \
            quantitative.dat : -np 1 "$build/tovik-mpi" --seed 17 -o "$other" quantitative.dat) \
            </dev/null >"$work/mpi.out" 2>"$work/mpi.err" || status=$?
        [ "$status" = 255 ] || fail "rank 1 with $other: status $status"
        [ ! -s "$work/mpi.out" ] || fail "rank 1 with $other: a job was run"
        grep -q "^tovik: rank 1 " "$work/mpi.err" || fail "rank 1 with $other: $(head -1 "$work/mpi.err")"
    done
    ;;
out_tables|out_tables_fast)
    # ---- the --out tables are those of tovik --threads 2, at every number
    # of ranks (the log differs only in its times, command line and prefix);
    # with either sampler
    tables="summary posterior inclusion pairs risksets trace diagnostics individuals"
    tables_args=(--seed 23 --chains 2 -o "$root/tests/e2e/cases/two-files.opt" quantitative.dat missing.dat)
    [ "$name" = out_tables ] || tables_args=(--sampler fast "${tables_args[@]}")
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
    ;;
study_out_tables|study_out_tables_fast)
    # ---- a PLINK study with --out: the per-parameter p-values and the
    # Bayes factors (whose prior side rank 0 makes after the job: a
    # --prior-only run, or draws of the prior with the fast sampler), the
    # effects and the line at the end are tovik's at every number of ranks;
    # with the fast sampler (genotypes read packed by every rank) on a study
    # with missing calls, whose imputed codes rank 0 sends
    sim_args=()
    [ "$name" = study_out_tables ] || sim_args=(--missing-rate 0.03)
    "$build/tovik-simulate" --format plink --individuals 300 --snps 8 --factors 1 --plant "snp0=6" \
        --shift 0.6 --seed 3 "${sim_args[@]}" --out "$work/study" >/dev/null
    study_args=(--seed 5 --chains 2 --set run_time=1500 --set burn_in=300 --set permutations=4
                --bfile "$work/study" --pheno "$work/study.pheno" --env "$work/study.env")
    # (Study inputs run the informed sampler unless told: the classic case asks for its chain.)
    if [ "$name" = study_out_tables ]; then study_args=(--sampler classic "${study_args[@]}")
    else study_args=(--sampler fast "${study_args[@]}"); fi
    one --threads 2 --out "$work/one" "${study_args[@]}"
    [ "$one_status" = 0 ] || fail "study --out: tovik status $one_status"
    grep -q "P(at least one risk set) = " "$work/one.err" || fail "study --out: no line at the end of the run"
    for np in 1 2 4; do
        mpi "$np" --threads 2 --out "$work/mpi$np" "${study_args[@]}"
        [ "$status" = 0 ] || fail "study --out, $np ranks: status $status"
        cmp -s "$work/one.out" "$work/mpi.out" || fail "study --out, $np ranks: standard output differs"
        cmp -s "$work/one.err" "$work/mpi.err" || fail "study --out, $np ranks: standard error differs"
        for t in summary inclusion risksets; do
            cmp -s "$work/one.$t.tsv" "$work/mpi$np.$t.tsv" || fail "study --out, $np ranks: $t.tsv differs"
        done
    done
    # Without --out the line at the end is said all the same.
    one --threads 2 "${study_args[@]}"
    mpi 2 --threads 2 "${study_args[@]}"
    grep -q "P(at least one risk set) = " "$work/one.err" || fail "study: no line at the end of the run"
    cmp -s "$work/one.err" "$work/mpi.err" || fail "study, 2 ranks: standard error differs"
    ;;
progress)
    # ---- --progress: rank 0 alone writes tovik's line per finished run, in
    # order (the times aside), alone and with --out; standard output and
    # status unchanged
    untimed() { sed 's/, elapsed [0-9:]*\(, about [0-9:?]* left\)\{0,1\}$//' "$1"; }
    for extra in "" "--out $work/res"; do
        # shellcheck disable=SC2086
        one --seed 17 --threads 2 --progress $extra -o "$cases/quiet.opt" quantitative.dat missing.dat
        [ "$(grep -c '^tovik: file [12] of 2, run [0-9]* of 13 done, elapsed ' "$work/one.err")" = 26 ] ||
            fail "--progress $extra: tovik's lines are not one per run: $(head -2 "$work/one.err")"
        for np in 1 2 4; do
            # shellcheck disable=SC2086
            mpi "$np" --seed 17 --threads 2 --progress $extra -o "$cases/quiet.opt" quantitative.dat missing.dat
            same "--progress $extra, $np ranks" untimed
        done
    done
    ;;
checkpoint | checkpoint_fast)
    # ---- a job on 3 ranks stopped by SIGTERM (rank 0 writes the checkpoint,
    # with the states the other ranks sent it), killed by SIGKILL once
    # resumed on 2 ranks, and finished on 4: tovik's bytes and --out tables
    # (rank 0 runs run 0, whose collectors' state is in the checkpoint);
    # the same with the informed, tempered fast chains
    ck_args=(--seed 29 --set run_time=400000 --set permutations=6 -o options.txt quantitative.dat)
    [ "$name" = checkpoint_fast ] &&
        ck_args=(--sampler informed --tempering 2 --chains 2 --seed 30 --set run_time=500000 --set permutations=3
                 -o binary.opt binary.dat)
    mkdir -p "$work/one" "$work/parts"
    one --threads 2 --out "$work/one/res" "${ck_args[@]}"
    ck_args=(--out "$work/parts/res" "${ck_args[@]}")
    # On SIGTERM mpirun waits odls_base_sigkill_timeout (1 s unless told),
    # passes SIGTERM to the ranks and kills them as long again after: a
    # loaded machine needs longer. While it waits it reads none of the ranks'
    # output, so rank 0 soon waits to write its standard output (megabytes
    # here) and the job is still running when the ranks get the signal. It
    # must get one SIGTERM only: a second while it waits ends it at once with
    # its ranks, no checkpoint written and nothing said. timeout without
    # --foreground passes one on twice (to mpirun and to its process group);
    # when the two came apart, as they do on a loaded machine, the case
    # failed.
    (cd "$ex" && exec timeout --foreground 120 mpirun -q --oversubscribe --mca odls_base_sigkill_timeout 30 -np 3 \
        "$build/tovik-mpi" --checkpoint "$work/ck" \
        --checkpoint-every 0.005 "${ck_args[@]}") </dev/null >/dev/null 2>"$work/term.err" &
    pid=$!
    for _ in $(seq 1 1200); do [ -e "$work/ck" ] && break; sleep 0.05; done
    sleep 1.5
    kill -TERM "$pid"
    wait "$pid" || true
    grep -Eq "^tovik: checkpoint written to $work/ck \([0-9]+ of [0-9]+ tasks done, [1-9][0-9]* in flight\)" \
        "$work/term.err" || fail "checkpoint: no line on the checkpoint: $(cat "$work/term.err")"
    (cd "$ex" && exec mpirun -q --oversubscribe -np 2 "$build/tovik-mpi" --threads 2 --resume "$work/ck" \
        --checkpoint "$work/ck" --checkpoint-every 0.005 "${ck_args[@]}") </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep 2
    # SIGKILL to every rank at once, as a node that fails: mpirun then ends.
    for rank_pid in $(pgrep -P "$pid"); do kill -KILL "$rank_pid" 2>/dev/null || true; done
    wait "$pid" || true
    mpi 4 --resume "$work/ck" "${ck_args[@]}"
    cmp -s "$work/one.out" "$work/mpi.out" || fail "checkpoint: standard output differs from tovik --threads 2"
    [ "$status" = 0 ] || fail "checkpoint: status $status: $(cat "$work/mpi.err")"
    for f in "$work"/one/res.*.tsv; do
        cmp -s "$f" "$work/parts/${f##*/}" || fail "checkpoint: ${f##*/} differs from tovik --threads 2"
    done
    ;;
*)
    echo "no such case: $name" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
    echo "tovik-mpi $name: $failures failures" >&2
    exit 1
fi
echo "tovik-mpi $name: passed"

#!/usr/bin/env bash
# Settings whose runs would count no sample: with study inputs an error
# (status 255) before anything on standard output or any --out table; a
# negative number of permutations likewise, -1 a run-less job that says so;
# a data file with -o runs as written, byte for byte, and its --out tables
# and end-of-run line say NA where they gave a probability.
#   empty_runs.sh TOVIK TOVIK_SIMULATE EXAMPLES E2E_DIR
set -euo pipefail
tovik=$1 simulate=$2 examples=$3 e2e=$4
. "$(dirname "$0")/harness.sh"
cd "$work"

"$simulate" --format plink --individuals 60 --snps 3 --seed 4 --out q >/dev/null
study=(--seed 3 --bfile q --pheno q.pheno)

# refused NAME ERROR ARGS...: status 255, nothing on standard output, no
# table of the prefix NAME, and ERROR as the last line of standard error.
refused() {
    local name=$1 error=$2; shift 2
    local status=0
    "$tovik" --out "$name" "$@" >"$name.out" 2>"$name.err" || status=$?
    [ "$status" = 255 ] || fail "$name: status $status, not 255"
    [ -s "$name.out" ] && fail "$name: $(wc -c <"$name.out") bytes on standard output"
    compgen -G "$name.*.tsv" >/dev/null && fail "$name: --out tables written"
    [ "$(tail -1 "$name.err")" = "$error" ] || fail "$name: said '$(tail -1 "$name.err")'"
}

# ---- study inputs: a burn-in past the default run time, a negative count
before=$failures
refused burn-in "tovik: burn_in 30000 (--set burn_in) is not below run_time 20000 (the built-in default of \
run_time): samples are counted only after the burn-in, so a run would count none and give probabilities of no \
sample (lower burn_in or raise run_time)" --set burn_in=30000 "${study[@]}"
refused sample-rate "tovik: sample_rate 10 (--set sample_rate) takes the last sample at sweep 90 of run_time 99 \
(--set run_time), not after burn_in 95 (--set burn_in), so a run would count none and give probabilities of no \
sample (lower burn_in or sample_rate)" --set run_time=99 --set burn_in=95 --set sample_rate=10 "${study[@]}"
refused permutations "tovik: --set permutations: the number of permutations -5 must be at least -1 (-1: no run, \
0: run 0 alone)" --set permutations=-5 "${study[@]}"
[ "$failures" = "$before" ] && ok "study inputs: no counted sample and a negative count are errors before any output"

# ---- study inputs, permutations -1: the header, no run, said on stderr
before=$failures
status=0
"$tovik" --set permutations=-1 --set burn_in=30000 "${study[@]}" >no-run.out 2>no-run.err || status=$?
[ "$status" = 0 ] || fail "permutations -1: status $status"
grep -q "^# file: q.bed$" no-run.out || fail "permutations -1: no header"
grep -q "P(nm>0)" no-run.out && fail "permutations -1: a run was made"
grep -qx "tovik: --set permutations: permutations is -1: no run is made (the inputs are read and checked and the \
header printed)" no-run.err || fail "permutations -1: not said: $(cat no-run.err)"
[ "$failures" = "$before" ] && ok "study inputs, permutations -1: no run, said"

# ---- a data file: the written bytes; NA in the tables and the line
before=$failures
(cd "$examples" && "$tovik" --seed 3 --out "$work/data" -o "$e2e/cases/no-sample.opt" \
    quantitative.dat >"$work/data.out" 2>"$work/data.err") || fail "data file: status $?"
cmp -s data.out "$e2e/expected/no_counted_sample.out" || fail "data file: standard output changed"
column() { awk -F '\t' -v c="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == c) k = i; next } { print $k }' "$1"; }
for c in p_any p_any_nonempty legacy_p_value legacy_p_value_nonempty p_value p_value_nonempty; do
    [ "$(column data.summary.tsv "$c")" = NA ] || fail "data file: summary $c is $(column data.summary.tsv "$c")"
done
[ "$(column data.summary.tsv samples)" = 0 ] || fail "data file: summary samples $(column data.summary.tsv samples)"
[ "$(column data.summary.tsv permutations)" = 1 ] || fail "data file: summary permutations"
[ "$(column data.posterior.tsv p | sort -u)" = NA ] || fail "data file: posterior p $(column data.posterior.tsv p | sort -u)"
grep -q "	end_of_run	NA	tovik: quantitative.dat: P(at least one risk set) = NA: run 0 counted no sample" data.log ||
    fail "data file: the log's end-of-run line: $(grep end_of_run data.log)"
[ "$failures" = "$before" ] && ok "a data file: the written bytes, NA in the --out tables"

[ "$failures" = 0 ]

#!/usr/bin/env bash
# What study inputs run without --sampler, --model or --permute: the
# informed sampler (trait permutations for a quantitative trait; the
# logistic model and null-model draws for a 0/1 trait with a covariate),
# byte for byte the run those options ask for, said in the header, on
# standard error (one line) and in the log; --sampler classic runs the
# written chain (the text form's bytes); a data file with -o runs as written.
#   study_defaults.sh TOVIK TOVIK_SIMULATE
set -euo pipefail
tovik=$1 simulate=$2
. "$(dirname "$0")/harness.sh"
cd "$work"

common=(--individuals 200 --snps 5 --factors 1 --covariates 1 --plant snp0=6 --seed 4)
"$simulate" --format plink "${common[@]}" --out q >/dev/null
"$simulate" --format text "${common[@]}" --out q-text >/dev/null
"$simulate" --format plink --binary "${common[@]}" --out b >/dev/null
short=(--seed 3 --set run_time=600 --set burn_in=100 --set permutations=2)
quant=("${short[@]}" --bfile q --pheno q.pheno --env q.env)
binary=("${short[@]}" --bfile b --pheno b.pheno --env b.env --covar b.covar -o b.opt)
note_end="--sampler classic gives the written chain)"

# run NAME ARGS...: standard output, errors and status into NAME.{out,err,status}.
run() {
    local name=$1; shift
    local status=0
    "$tovik" "$@" >"$name.out" 2>"$name.err" || status=$?
    echo "$status" >"$name.status"
    [ "$status" = 0 ] || fail "$name: status $status: $(head -3 "$name.err")"
}
# The output less the header's word that the sampler was the default.
undefaulted() { sed 's/; the default for study inputs)$/)/' "$1"; }
# the_log NAME ROW: the value and the source of a run row of NAME.log.
the_log() { awk -F '\t' -v row="$2" '$1 == "run" && $3 == row { print $5 "|" $7 }' "$1.log"; }

# ---- a quantitative study: the informed sampler, the trait shuffled
run quant --out quant "${quant[@]}" -o q.opt
run quant-asked --sampler informed "${quant[@]}" -o q.opt
cmp -s <(undefaulted quant.out) quant-asked.out || fail "quantitative: not the bytes of --sampler informed"
grep -qx "# sampler: fast (packed genotypes, bitset risk sets, sufficient statistics; informed proposals; the default for study inputs)" quant.out ||
    fail "quantitative: the header does not name the informed sampler as the default"
grep -q "^# permutations: \|^# model: " quant.out && fail "quantitative: null-model draws or the logistic model"
[ "$(grep -c "^tovik: study inputs: " quant.err)" = 1 ] || fail "quantitative: not one line on the defaults"
grep -qx "tovik: study inputs: --sampler informed (the default for study inputs; $note_end" quant.err ||
    fail "quantitative: $(grep "study inputs:" quant.err)"
[ "$(the_log quant sampler)" = "informed|study inputs" ] || fail "quantitative: log sampler $(the_log quant sampler)"
[ "$(the_log quant permutation_scheme)" = "trait|NA" ] || fail "quantitative: log scheme $(the_log quant permutation_scheme)"
[ "$failures" = 0 ] && ok "a quantitative study: the informed sampler"

# ---- with a covariate: residual permutations
before=$failures
run quant-covar --out quant-covar "${quant[@]}" --covar q.covar -o q.opt
run quant-covar-asked --sampler informed --permute residuals "${quant[@]}" --covar q.covar -o q.opt
cmp -s <(undefaulted quant-covar.out) quant-covar-asked.out ||
    fail "quantitative with a covariate: not the bytes of --sampler informed --permute residuals"
grep -qx "tovik: study inputs: --sampler informed --permute residuals (defaults for a quantitative trait with covariates; $note_end" \
    quant-covar.err || fail "quantitative with a covariate: $(grep "study inputs:" quant-covar.err)"
[ "$(the_log quant-covar permutation_scheme)" = "residuals|study inputs" ] ||
    fail "quantitative with a covariate: log scheme $(the_log quant-covar permutation_scheme)"
[ "$failures" = "$before" ] && ok "a quantitative study with a covariate: residual permutations"

# ---- a 0/1 study with a covariate: informed, logistic, null-model draws
before=$failures
run binary --out binary "${binary[@]}"
run binary-asked --sampler informed --model logistic --permute null-model "${binary[@]}"
cmp -s <(undefaulted binary.out) binary-asked.out ||
    fail "0/1 with a covariate: not the bytes of --sampler informed --model logistic --permute null-model"
grep -q "^# model: logistic (" binary.out || fail "0/1 with a covariate: no logistic model in the header"
grep -q "^# permutations: .*logistic fit on the covariates (null-model)$" binary.out ||
    fail "0/1 with a covariate: no null-model draws in the header"
grep -qx "tovik: study inputs: --sampler informed --model logistic --permute null-model (defaults for a 0/1 trait with covariates; $note_end" \
    binary.err || fail "0/1 with a covariate: $(grep "study inputs:" binary.err)"
grep -q "does not use the 1 covariate" binary.err && fail "0/1 with a covariate: the covariate said to be unused"
for row in "sampler|informed" "model|logistic" "permutation_scheme|null-model"; do
    [ "$(the_log binary "${row%|*}")" = "${row#*|}|study inputs" ] ||
        fail "0/1 with a covariate: log ${row%|*} $(the_log binary "${row%|*}")"
done
# What the user gives wins, and no line says otherwise.
run binary-trait --permute trait "${binary[@]}"
grep -qx "tovik: study inputs: --sampler informed --model logistic (defaults for a 0/1 trait with covariates; $note_end" \
    binary-trait.err || fail "--permute trait: $(grep "study inputs:" binary-trait.err)"
grep -q "^# permutations: " binary-trait.out && fail "--permute trait: null-model draws"
[ "$failures" = "$before" ] && ok "a 0/1 study with a covariate: informed, logistic, null-model"

# ---- --sampler classic: the written chain (the text form's bytes with it),
# the Bernoulli model, and the warning pointing to the model that uses the
# covariate
before=$failures
run classic --sampler classic "${quant[@]}" --covar q.covar -o q.opt
run classic-text --sampler classic --permute residuals "${short[@]}" --set range_basis=adjusted -o q-text.opt q-text.dat
grep -qx "# sampler: classic (the written chain on the record)" classic.out ||
    fail "--sampler classic: the header does not say classic"
cmp -s <(tail -n +2 classic.out | grep -v "^# sampler: classic (") <(tail -n +2 classic-text.out) ||
    fail "--sampler classic: not the text form's written chain"
grep -qx "tovik: study inputs: --permute residuals (the default for a quantitative trait with covariates)" classic.err ||
    fail "--sampler classic: $(grep "study inputs:" classic.err)"
run classic-binary --sampler classic "${binary[@]}"
grep -q "^# model: " classic-binary.out && fail "--sampler classic, 0/1: not the Bernoulli model"
grep -q "does not use the 1 covariate: .* (the logistic model uses them: use --sampler informed)$" classic-binary.err ||
    fail "--sampler classic, 0/1: no pointer to the logistic model: $(grep warning classic-binary.err | head -2)"
[ "$failures" = "$before" ] && ok "--sampler classic: the written chain"

# ---- a data file with -o: as written, one stream, nothing said of samplers
before=$failures
run text "${short[@]}" -o q-text.opt q-text.dat
grep -q "^# streams: \|^# sampler: " text.out && fail "a data file: not the written single stream"
grep -q "study inputs: " text.err && fail "a data file: a line on study-input defaults"
[ "$failures" = "$before" ] && ok "a data file with -o: as written"

[ "$failures" = 0 ]

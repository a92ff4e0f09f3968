#!/usr/bin/env bash
# Tables without a header line, as PLINK reads them: the phenotype, factor
# and covariate tables of a study with their header lines removed give the
# bytes of the same tables with them (informed and classic samplers);
# --pheno-name and --covar-name by number pick the columns those names
# pick; and, where plink1.9 is installed, the trait's cases, controls and
# missing values under PLINK's missing codes are the ones plink counts.
#   headerless.sh TOVIK TOVIK_SIMULATE
set -euo pipefail
tovik=$1 simulate=$2
. "$(dirname "$0")/harness.sh"
cd "$work"

"$simulate" --format plink --binary --individuals 200 --snps 5 --factors 1 --covariates 2 --seed 5 --out s >/dev/null
for t in pheno env covar; do tail -n +2 "s.$t" >"n.$t"; done
# A second trait column, so that a number has something to choose.
awk 'NR == 1 { print $0, "other"; next } { print $0, NR % 2 + 1 }' s.pheno >s2.pheno
short=(--seed 3 --set run_time=400 --set burn_in=100 --set permutations=2 --bfile s --options s.opt)

# run NAME ARGS...: standard output and errors into NAME.{out,err}.
run() {
    local name=$1; shift
    "$tovik" "$@" >"$name.out" 2>"$name.err" || fail "$name: status $?: $(head -3 "$name.err")"
}
same() {  # same WHAT A B: A.out and B.out are the same bytes, and enough of them
    if ! cmp -s "$2.out" "$3.out"; then
        fail "$1: $2 and $3 differ: $({ diff "$2.out" "$3.out" || true; } | head -4)"
    elif [ "$(wc -l <"$2.out")" -lt 20 ]; then
        fail "$1: too little output in $2.out"
    else
        ok "$1"
    fi
}

for sampler in informed classic; do
    run "header-$sampler" "${short[@]}" --sampler $sampler --pheno s.pheno --env s.env --covar s.covar
    run "none-$sampler" "${short[@]}" --sampler $sampler --pheno n.pheno --env n.env --covar n.covar
    same "no header lines, --sampler $sampler" "header-$sampler" "none-$sampler"
done
grep -q "n.pheno: trait column PHENO1 read as case/control" none-informed.err ||
    fail "the headerless trait column is not named PHENO1: $(grep 'trait column' none-informed.err)"

# By number: the same columns as by name, with a header and without.
run by-name "${short[@]}" --pheno s2.pheno --pheno-name other --env s.env --covar s.covar --covar-name cov1
run by-number "${short[@]}" --pheno s2.pheno --pheno-name 2 --env s.env --covar s.covar --covar-name 2
run by-number-none "${short[@]}" --pheno n.pheno --pheno-name 1 --env n.env --env-name ENV1 --covar n.covar --covar-name 2
run by-name-none "${short[@]}" --pheno s.pheno --env s.env --covar s.covar --covar-name cov1
same "--pheno-name 2 --covar-name 2 as by name" by-name by-number
same "--covar-name 2 of a headerless file as by name" by-name-none by-number-none
"$tovik" "${short[@]}" --pheno n.pheno --covar n.covar --covar-name 3 >past.out 2>past.err && fail "--covar-name 3 of 2 ran"
grep -qx "tovik: n.covar:1: --covar-name 3: the file has 2 columns after FID IID (a number picks one of them, counted from 1)" \
    past.err || fail "--covar-name 3 of 2: $(cat past.err)"
ok "--covar-name 3 of 2 columns refused"

# PLINK's missing codes (0, -9 and NA for a 1/2 trait; -9, -9.0 and NA for
# covariates), counted as plink1.9 counts them.
awk '{ if (NR % 7 == 0) $3 = "0"; else if (NR % 11 == 0) $3 = "-9"; else if (NR % 13 == 0) $3 = "NA"; print }' n.pheno >m.pheno
awk '{ if (NR % 17 == 0) $3 = "-9.0"; else if (NR % 19 == 0) $4 = "NA"; else if (NR % 23 == 0) $4 = "-9"; print }' n.covar >m.covar
run missing-trait "${short[@]}" --pheno m.pheno
run missing-covar "${short[@]}" --pheno n.pheno --covar m.covar
trait=$(sed -n 's/.*read as case\/control (.*: \([0-9]*\) cases, \([0-9]*\) controls, \([0-9]*\) missing.*/\1 \2 \3/p' missing-trait.err)
left=$(sed -n 's/.* individuals are left out (\([0-9]*\) with a missing trait, factor or covariate value.*/\1/p' missing-covar.err)
[ -n "$trait" ] && [ -n "$left" ] || fail "PLINK's missing codes: no counts: $(head -3 missing-trait.err missing-covar.err)"
if command -v plink1.9 >/dev/null; then
    # The trait alone (with --covar plink counts only those with every covariate).
    plink1.9 --bfile s --pheno m.pheno --make-just-fam --allow-no-sex --out trait >/dev/null 2>&1 ||
        fail "plink1.9 does not read the trait: $(tail -3 trait.log)"
    plink1.9 --bfile s --pheno n.pheno --covar m.covar --write-covar --allow-no-sex --out plink >/dev/null 2>&1 ||
        fail "plink1.9 does not read the covariates: $(tail -3 plink.log)"
    plink_trait=$(tr '\n' ' ' <trait.log |
        sed -n 's/.*Among remaining phenotypes, \([0-9]*\) are cases and \([0-9]*\) are controls. *(\([0-9]*\) phenotypes *are *missing.*/\1 \2 \3/p')
    plink_left=$(sed -n 's/^\([0-9]*\) people had missing value(s).*/\1/p' plink.log)
    [ "$trait" = "$plink_trait" ] && ok "the trait's cases, controls, missing: $trait as plink1.9" ||
        fail "the trait's cases, controls, missing: tovik '$trait', plink1.9 '$plink_trait'"
    [ "$left" = "$plink_left" ] && ok "individuals with a missing covariate: $left as plink1.9" ||
        fail "individuals with a missing covariate: tovik '$left', plink1.9 '$plink_left'"
else
    echo "skip plink1.9 comparison (not installed)"
fi

[ "$failures" = 0 ]

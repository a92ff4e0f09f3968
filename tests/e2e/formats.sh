#!/usr/bin/env bash
# One simulated study written as text, PLINK and VCF gives the same standard
# output in every form, apart from the "# file: " line and what the header
# says of the sampler: with the study inputs' default sampler (informed;
# --sampler informed for the text form) and with --sampler classic (whose
# study inputs are read by the classic reader).
#   formats.sh TOVIK TOVIK_SIMULATE WITH_VCF(0|1)
set -euo pipefail
tovik=$1 simulate=$2 with_vcf=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# The output but its line 1 and the header's words on the sampler, which
# name it with study inputs (the classic one too) and say it was the default.
body() { tail -n +2 "$1" | sed -e '/^# sampler: classic (/d' -e 's/; the default for study inputs)$/)/'; }

same() {  # same NAME A B: the outputs agree apart from line 1
    if ! diff <(body "$2") <(body "$3") >/dev/null; then
        echo "FAIL $1: $2 and $3 differ:"; { diff "$2" "$3" || true; } | head -5; failures=$((failures + 1))
    elif [ "$(wc -l <"$2")" -lt 30 ]; then
        echo "FAIL $1: too little output"; failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

run_forms() {  # run_forms NAME "SIMULATE ARGS" "TOVIK LONG OPTIONS"
    local name=$1 sim=$2 opts=$3
    for f in text plink vcf; do
        [ $f = vcf ] && [ "$with_vcf" != 1 ] && continue
        # shellcheck disable=SC2086
        "$simulate" --format $f $sim --out "$name-$f" >/dev/null
    done
    run_sampler "$name" "$opts --sampler informed" "$opts" ""
    run_sampler "$name" "$opts --sampler classic" "$opts --sampler classic" ".classic"
}

# run_sampler NAME "TEXT FORM'S OPTIONS" "STUDY FORMS' OPTIONS" SUFFIX:
# every form run, into NAME-FORM$SUFFIX.out, and compared.
run_sampler() {
    local name=$1 opts=$2 study_opts=$3 suffix=$4
    local gtp=""
    [ -f "$name-text.gtp" ] && gtp="-m $name-text.gtp"
    # Study inputs with covariates scale the priors to the adjusted trait by
    # default and permute residuals; a data file does so when asked.; a data file does so when asked.
    local basis=""
    [ -f "$name-plink.covar" ] && basis="--set range_basis=adjusted --permute residuals"
    # shellcheck disable=SC2086
    "$tovik" $opts $basis -o "$name-text.opt" $gtp "$name-text.dat" >"$name-text$suffix.out" 2>/dev/null
    local tables="--env $name-plink.env"
    [ -f "$name-plink.covar" ] && tables="$tables --covar $name-plink.covar"
    # shellcheck disable=SC2086
    "$tovik" $study_opts --bfile "$name-plink" --pheno "$name-plink.pheno" $tables -o "$name-plink.opt" \
        >"$name-plink$suffix.out" 2>/dev/null
    # PLINK carries no genotype probabilities: it agrees with the text form
    # only where the text form has none either.
    [ -z "$gtp" ] && same "$name$suffix text/plink" "$name-text$suffix.out" "$name-plink$suffix.out"
    if [ "$with_vcf" = 1 ]; then
        # shellcheck disable=SC2086
        "$tovik" $study_opts --vcf "$name-vcf.vcf" --pheno "$name-vcf.pheno" $(vcf_tables "$name") -o "$name-vcf.opt" \
            >"$name-vcf$suffix.out" 2>/dev/null
        same "$name$suffix text/vcf" "$name-text$suffix.out" "$name-vcf$suffix.out"
    fi
    return 0
}

vcf_tables() {  # vcf_tables NAME: the factor and covariate options of the VCF form
    echo "--env $1-vcf.env"
    [ -f "$1-vcf.covar" ] && echo "--covar $1-vcf.covar"
    return 0
}

# vcf_edited NAME TAG "TOVIK LONG OPTIONS" SED-SCRIPT: the VCF form edited by
# the script still gives the text form's output.
vcf_edited() {
    local name=$1 tag=$2 opts=$3
    sed -E "$4" "$name-vcf.vcf" >"$name-$tag.vcf"
    if cmp -s "$name-vcf.vcf" "$name-$tag.vcf"; then
        echo "FAIL $name $tag: the edit changed nothing"; failures=$((failures + 1)); return
    fi
    # shellcheck disable=SC2086
    "$tovik" $opts --vcf "$name-$tag.vcf" --pheno "$name-vcf.pheno" $(vcf_tables "$name") -o "$name-vcf.opt" \
        >"$name-$tag.out" 2>/dev/null || true
    same "$name text/vcf $tag" "$name-text.out" "$name-$tag.out"
}

common="--individuals 300 --snps 6 --factors 2 --plant snp0=6,env1>=6 --permutations 3 --print 1 --seed 9"
run_forms complete "$common --covariates 1" "--seed 1"
run_forms missing-probabilities "$common --covariates 1 --missing-rate 0.05" "--seed 2"
run_forms missing-imputed "$common --missing-rate 0.05 --no-gtp" "--seed 3"
run_forms binary "$common --binary --print 3" "--seed 4"
run_forms threads "$common --covariates 2 --missing-rate 0.03" "--seed 5 --threads 3"
if [ "$with_vcf" = 1 ]; then
    # A GP of "." is no probabilities and keeps the call, with --gp too: at
    # sites whose GP is "." for every sample (missing calls among them) and
    # for the called cells beside missing ones with GP.
    every_gp_dot='1a ##FORMAT=<ID=GP,Number=G,Type=Float,Description="Genotype probabilities">
s/\tGT\t/\tGT:GP\t/
s/\t([0-9.][/|][0-9.])/\t\1:./g'
    vcf_edited missing-imputed "gp-dots" "--seed 3" "$every_gp_dot"
    vcf_edited missing-imputed "gp-dots--gp" "--seed 3 --gp" "$every_gp_dot"
    vcf_edited complete "gp-dots--gp" "--seed 1 --gp" "$every_gp_dot"
    vcf_edited missing-probabilities "gp-dots--gp" "--seed 2 --gp" 's/([0-9][/|][0-9]):[01],[01],[01]/\1:./g'
    # Samples named FID_IID, as PLINK exports them.
    vcf_edited missing-probabilities "fid_iid" "--seed 2 --id-delim _" '/^#CHROM/s/\tind([0-9]+)/\tfam\1_ind\1/g'
    # ... and individuals.tsv gives their FID and IID apart, as the tables do.
    "$tovik" --seed 2 --id-delim _ --vcf missing-probabilities-fid_iid.vcf --pheno missing-probabilities-vcf.pheno \
        $(vcf_tables missing-probabilities) --set run_time=20 --set burn_in=10 --set permutations=0 --out ids \
        -o missing-probabilities-vcf.opt >/dev/null 2>&1 || true
    if [ "$(sed -n 2p ids.individuals.tsv | cut -f4,5)" = "$(printf 'fam1\tind1')" ]; then echo "ok   --id-delim FID and IID"
    else echo "FAIL --id-delim: individuals.tsv row 1 is $(sed -n 2p ids.individuals.tsv 2>/dev/null | cut -f4,5)"; failures=$((failures + 1)); fi
else
    echo "skipped the VCF form: tovik was built without htslib"
fi
[ $failures = 0 ]

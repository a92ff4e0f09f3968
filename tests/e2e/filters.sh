#!/usr/bin/env bash
# PLINK's filters on study inputs, whole runs on tests/fixtures/filters:
# each filter's count on standard error and in the log, and the
# individuals and SNPs the results tables hold the ones plink1.9 keeps
# (the committed lists; individuals of a missing phenotype, which plink
# keeps, are left out of the analysis), with the trait, factor and
# covariate tables, under every sampler.
#   filters.sh TOVIK FIXTURES VCF(0|1) [live]
# With "live" the lists come from plink1.9 run here on the same files (on
# the .bed and on its VCF form when tovik reads VCF), on two sets of
# filters; without plink1.9 the test is skipped (status 77).
set -euo pipefail
tovik=$1 fixtures=$2 vcf=$3 live=${4:-}
if [ "$live" = live ] && ! command -v plink1.9 >/dev/null; then
    echo "SKIP: plink1.9 is not installed (scripts/install-deps.sh installs it; TOVIK_PLINK_DEPS=0 skips it)"
    exit 77
fi
. "$(dirname "$0")/harness.sh"
cd "$work"
cp "$fixtures"/study.* "$fixtures"/keep.txt "$fixtures"/remove.txt .
# Tables of every individual, read alongside the .bed; the trait that of
# the .fam (1/2, -9 missing).
{ echo "FID IID trait"; awk '{print $1, $2, $6}' study.fam; } > t.pheno
{ echo "FID IID e0"; awk '{print $1, $2, NR % 7}' study.fam; } > t.env
{ echo "FID IID age"; awk '{print $1, $2, 20 + NR % 13}' study.fam; } > t.covar
short=(--seed 2 --set run_time=200 --set burn_in=100 --set permutations=1 --pheno t.pheno --env t.env --covar t.covar)
qc=(--keep keep.txt --remove remove.txt --mind 0.1 --geno 0.1 --hwe 1e-4 --maf 0.05)

# The analysed individuals (FID IID) and SNPs of run PREFIX.
individuals() { awk -F'\t' 'NR > 1 {print $4, $5}' "$1.individuals.tsv"; }
snps() { awk -F'\t' 'NR > 1 && $4 == "snp" {print $3}' "$1.inclusion.tsv"; }
# plink's kept individuals less those of a missing phenotype.
with_trait() { awk 'NR == FNR {if ($6 == -9) gone[$1 " " $2] = 1; next} !(($1 " " $2) in gone)' study.fam "$1"; }

check_run() {  # NAME PREFIX EXPECTED_INDIVIDUALS EXPECTED_SNPS
    if cmp -s <(individuals "$2") <(with_trait "$3") && cmp -s <(snps "$2") "$4"; then ok "$1: plink1.9's individuals and SNPs"
    else fail "$1: the individuals or SNPs differ from plink1.9's"; diff <(snps "$2") "$4" | head -5 || true; fi
}

if [ "$live" != live ]; then
    cat > expected.err <<'LINES'
tovik: --keep keep.txt: 42 of 300 individuals removed
tovik: --remove remove.txt: 4 of 258 individuals removed
tovik: --mind 0.1: 11 of 254 individuals removed
tovik: --geno 0.1: 108 of 1,200 SNPs removed
tovik: --hwe 1e-4: 68 of 1,092 SNPs removed (the exact test in the 114 controls)
tovik: --maf 0.05: 326 of 1,024 SNPs removed
LINES
    for sampler in classic fast informed; do
        status=0
        "$tovik" --sampler "$sampler" "${short[@]}" --bfile study "${qc[@]}" --out "r-$sampler" >/dev/null 2>"r-$sampler.err" || status=$?
        [ "$status" = 0 ] || { fail "$sampler: status $status: $(tail -1 "r-$sampler.err")"; continue; }
        if cmp -s <(grep -E '^tovik: --(keep|remove|mind|geno|hwe|maf) ' "r-$sampler.err") expected.err; then ok "$sampler: the counts on stderr"
        else fail "$sampler: the counts on stderr"; diff <(grep -E '^tovik: --' "r-$sampler.err") expected.err || true; fi
        check_run "$sampler" "r-$sampler" "$fixtures/expected_qc.individuals.txt" "$fixtures/expected_qc.snps.txt"
    done
    # The log holds the counts, with --quiet too (which keeps them off stderr).
    "$tovik" --quiet "${short[@]}" --bfile study "${qc[@]}" --out q >/dev/null 2>q.err
    if [ ! -s q.err ] && cmp -s <(awk -F'\t' '$1 == "warning" && $5 ~ /^tovik: --/ {print $5}' q.log) expected.err; then
        ok "--quiet: the counts in the log only"
    else fail "--quiet: the counts in the log only"; fi
    "$tovik" "${short[@]}" --bfile study --chr 5 --from-bp 20000 --to-bp 80000 --maf 0.2 --out g >/dev/null 2>g.err
    if grep -qx 'tovik: --chr 5 --from-bp 20000 --to-bp 80000: 1,140 of 1,200 SNPs removed' g.err &&
        cmp -s <(snps g) "$fixtures/expected_region.snps.txt"; then ok "--chr with --from-bp and --to-bp"
    else fail "--chr with --from-bp and --to-bp"; fi
    # Faults: the option, and for a file its line.
    printf 'F1 I1\nF2\n' > bad.txt
    while IFS='|' read -r args message; do
        status=0
        # shellcheck disable=SC2086
        "$tovik" "${short[@]}" --bfile study $args >/dev/null 2>e.err || status=$?
        if [ "$status" != 0 ] && grep -qxF "$message" e.err; then ok "error: $args"
        else fail "error: $args (status $status): $(cat e.err)"; fi
    done <<'CASES'
--keep none.txt|tovik: none.txt: cannot read the --keep file: No such file or directory
--remove bad.txt|tovik: bad.txt:2: the line holds one field; a line of a --remove file starts with FID and IID
--chr 1-|tovik: --chr '1-': the range '1-' is not two chromosome codes (1-22, X, Y, XY, MT) joined by -
--maf 0.7|tovik: --maf takes a minor allele frequency 0 .. 0.5, not '0.7'
--geno -1|tovik: --geno takes a missing rate 0 .. 1, not '-1'
--from-bp 100|tovik: --from-bp needs --chr with one chromosome
--chr 7|tovik: --chr 7: no SNP is left (all 1,200 removed)
--mind 0|tovik: --mind 0: no individual is left (all 300 removed)
CASES
    [ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
    exit 0
fi

# Live: plink1.9 on the same files.
plink_lists() {  # NAME INPUT... FILTERS: NAME.fam, NAME.snplist
    local name=$1; shift
    plink1.9 "$@" --allow-no-sex --write-snplist --make-just-fam --out "p-$name" >/dev/null 2>&1
    cut -d ' ' -f 1,2 "p-$name.fam" > "p-$name.ids"
}
other=(--chr 1,3 --geno 0.05 --hwe 0.001 --maf 0.1)
plink_lists qc --bfile study "${qc[@]}"
plink_lists other --bfile study "${other[@]}"
for name in qc other; do
    if [ "$name" = qc ]; then filters=("${qc[@]}"); else filters=("${other[@]}"); fi
    "$tovik" "${short[@]}" --bfile study "${filters[@]}" --out "t-$name" >/dev/null 2>&1
    check_run "live $name" "t-$name" "p-$name.ids" "p-$name.snplist"
done
if [ "$vcf" = 1 ]; then
    # The VCF form (samples named by IID); tovik matches --keep by the IID.
    plink1.9 --bfile study --recode vcf-iid --out v >/dev/null 2>&1
    "$tovik" "${short[@]}" --vcf v.vcf "${qc[@]}" --out t-vcf >/dev/null 2>&1
    if cmp -s <(individuals t-vcf | awk '{print $2}') <(with_trait p-qc.ids | awk '{print $2}') &&
        cmp -s <(snps t-vcf) p-qc.snplist; then ok "live VCF: plink1.9's individuals and SNPs"
    else fail "live VCF: the individuals or SNPs differ from plink1.9's"; fi
fi
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }

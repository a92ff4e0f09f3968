// One study from PLINK binary files or a VCF/BCF with phenotype, factor and
// covariate tables, in the layout of the text data file, so that the model
// takes it as it takes that file.
//
// Individuals: those of the genotype file (.fam or the VCF samples), in its
// order, that the filters keep (io/study_filters.hpp), that every table
// used names and that have a trait and every factor and covariate; the
// others are left out with one warning. PLINK individuals
// are matched to table rows by FID and IID, VCF samples by IID alone, or by
// FID and IID with InputOptions::id_delim (a sample name FID_IID split at
// the first delimiter).
//
// Trait coding (InputOptions::binary = -1): all present values in {0, 1}:
// a 0/1 trait as written; else all in {0, 1, 2}: PLINK's 1 = control,
// 2 = case, read as 0 and 1, with 0 then missing (as in .fam); else
// quantitative. 1 forces the binary reading (other values are an error), 0
// the quantitative one. NA, . and -9 are missing in every table. A binary
// reading without a case or without a control is an error.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "io/filter_options.hpp"
#include "io/trait_coding.hpp"

namespace tovik::io {

// A missing genotype with its three probabilities: one line of the
// missing-genotype file. individual and snp count from 0 in StudyInput.
struct MissingCell {
    int individual = 0, snp = 0;
    float p[3] = {0, 0, 0};  // genotypes 1, 2, 3
};

// Where a SNP is and its alleles: PLINK .bim columns 1, 4, 5 (A1) and 6
// (A2); VCF CHROM, POS, ALT and REF. `a1` is the counted allele: genotype
// code 1 is a2/a2, 2 is a2/a1, 3 is a1/a1.
struct SnpSite {
    std::string chr;
    std::int64_t pos = -1;  // -1: unknown
    std::string a1, a2;
};

struct StudyInput {
    std::string label;  // the .bed or VCF path, for the "# file: " line
    int nr_snp = 0, nr_env = 0, nr_adjust = 0;
    // columns[0] trait, [1 .. nr_snp] genotype codes (1 + copies of the
    // counted allele, 0 missing), then the factors, then the covariates;
    // each holds one value per individual.
    std::vector<std::vector<float>> columns;
    // Probabilities of missing cells (VCF GP, PL or GL), to be applied as the
    // missing-genotype file is, with the threshold of options line 28.
    std::vector<MissingCell> missing;
    // Genotype cells of the individuals kept: called (VCF GT, or the .bed)
    // and fixed by their GP (--gp); the others are missing, those in
    // `missing` with probabilities, the rest without.
    std::int64_t cells_called = 0, cells_fixed_by_gp = 0;
    // "FID IID" (PLINK, or VCF with id_delim) or the sample name (VCF).
    std::vector<std::string> individual_ids;
    std::vector<std::string> snp_names, env_names, covar_names;
    std::vector<SnpSite> snp_sites;  // one per SNP, in the order of snp_names
    // Each a whole line "tovik: warning: ..." without its end of line.
    std::vector<std::string> warnings;
    // What each filter removed, a line "tovik: --maf 0.01: ..." each.
    std::vector<std::string> filter_notes;
    bool binary = false;          // the trait is read as 0/1
    TraitReading trait;           // how, with the counts
    int dropped_individuals = 0;  // individuals of the genotype file left out
};

struct InputOptions {
    std::string bfile;  // PLINK prefix: PREFIX.bed, PREFIX.bim, PREFIX.fam
    std::string vcf;    // VCF or BCF, plain or bgzipped
    std::string pheno;  // trait table; for --bfile the .fam phenotype when empty
    std::string pheno_name;
    std::string env, covar;
    std::string extract;                              // SNP IDs, one a line
    std::vector<std::string> env_names, covar_names;  // empty: every data column
    std::vector<std::string> snps;                    // SNP IDs chosen besides `extract`
    bool gp = false;                                  // VCF: every cell with a FORMAT/GP from it
    char id_delim = 0;                                // VCF: sample names are FID, this, IID; 0: names are IIDs
    int binary = -1;                                  // -1 detect, 0 quantitative, 1 binary
    float threshold = 0.9f;                           // the missing-genotype threshold (options line 28), for gp
    StudyFilters filters;                             // applied before the individuals are matched to the tables
};

// Throws UserError with "FILE:LINE: ..." (or "FILE: ...") on bad input.
StudyInput load_study(const InputOptions& options);

// "a,b,,c" as {"a", "b", "c"}: the lists of --snps, --env-name, --covar-name.
std::vector<std::string> split_list(const std::string& text);

// Whether load_study reads VCF and BCF (tovik built with htslib).
bool vcf_supported();

}  // namespace tovik::io

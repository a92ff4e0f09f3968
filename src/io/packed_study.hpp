// A study of PLINK or VCF genotypes with its tables, held for a large panel:
// the genotype codes two bits each (PackedGenotypes), decoded by the readers
// straight into that layout, and the trait, factors and covariates as
// arrays. The individuals, their order, the trait's reading, the SNP choice
// and every warning and error are those of load_study on the same options.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/packed_genotypes.hpp"
#include "io/study_input.hpp"

namespace tovik::io {

struct PackedStudy {
    std::string label;  // the .bed or VCF path
    // Kept individuals x chosen SNPs: 0 missing, else 1 + copies of the
    // counted allele; genotypes.get(i, s) is StudyInput::columns[1 + s][i].
    PackedGenotypes genotypes;
    // Missing cells with probabilities (VCF GP, PL or GL), by individual and
    // then SNP, as StudyInput::missing.
    std::vector<MissingCell> missing;
    std::int64_t cells_called = 0, cells_fixed_by_gp = 0;
    std::vector<float> trait;                 // per individual (0/1 when binary)
    std::vector<std::vector<float>> factors;  // [factor][individual]
    // [factor]: the individuals in ascending order of the factor, ties by
    // index; those at or above a threshold are a suffix, at or below a prefix.
    std::vector<std::vector<int>> factor_order;
    std::vector<std::vector<float>> covariates;  // [covariate][individual]
    std::vector<std::string> individual_ids, snp_names, env_names, covar_names;
    std::vector<SnpSite> snp_sites;         // one per SNP, as StudyInput::snp_sites
    std::vector<std::string> warnings;      // as StudyInput::warnings
    std::vector<std::string> filter_notes;  // as StudyInput::filter_notes
    bool binary = false;
    TraitReading reading;
    int dropped_individuals = 0;

    std::int64_t individuals() const { return genotypes.individuals(); }
    std::int64_t snps() const { return genotypes.snps(); }
    // Bytes held by the genotype codes, the arrays and the missing cells.
    std::size_t bytes() const;
};

// Throws UserError as load_study does, for the same faults.
PackedStudy load_packed_study(const InputOptions& options);

}  // namespace tovik::io

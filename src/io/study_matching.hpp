// What load_study and load_packed_study share: the genotype file read in
// either layout, the tables read and matched to its samples, the trait
// coded, the individuals kept and the warnings; and the missing cells of
// the kept individuals.
#pragma once
#include <cstdint>
#include <vector>

#include "io/genotype_block.hpp"
#include "io/study_input.hpp"

namespace tovik::io {

struct MatchedStudy {
    GenotypeBlock block;  // every sample of the genotype file
    // The study but its genotypes: columns holds the trait, the factors and
    // the covariates (1 + nr_env + nr_adjust columns) of the kept
    // individuals; cells_called, cells_fixed_by_gp and missing are not set.
    StudyInput in;
    std::vector<int> kept;  // per sample: its index among the kept individuals, or -1
};

// Throws UserError as load_study does.
MatchedStudy read_matched_study(const InputOptions& options, GenotypeLayout layout);

// The cells of block.missing of kept individuals, renumbered, by individual
// and then SNP (the order of the missing-genotype file); and the cells the
// kept individuals have fixed by their GP.
std::vector<MissingCell> kept_missing_cells(const MatchedStudy& m);
std::int64_t kept_cells_fixed_by_gp(const MatchedStudy& m);

}  // namespace tovik::io

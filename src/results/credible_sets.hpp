// Credible sets of SNPs per signal, from a CredibleTally and the study's
// genotype codes: PREFIX.credible.tsv (docs/results-format.md).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "model/settings.hpp"
#include "results/atomic_file.hpp"
#include "results/credible_tally.hpp"
#include "results/study_info.hpp"
#include "stats/credible_summary.hpp"

namespace tovik {

// The codes of a prepared study (study inputs), packed or as columns; null
// when it holds none. Columns: [0] the trait, [1 .. nr_snp] the SNPs.
std::unique_ptr<SnpCodes> snp_codes_of(std::shared_ptr<const PreparedStudy> study, int nr_snp);

std::string credible_header();
// The rows of one data file: its signals in order of the samples that hold
// them, each with its SNPs. `codes` may be null (r and purity NA).
void write_credible_rows(AtomicFile& out, int file_index, const StudyInfo& study, const CredibleTally& tally,
                         const SnpCodes* codes);

}  // namespace tovik

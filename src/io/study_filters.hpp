// PLINK's sample and SNP filters on a genotype block, in plink1.9's order:
// --keep and --remove, --chr with --from-bp/--to-bp (the readers skip the
// sites), then --mind on every SNP left, --geno on the samples left, and
// --hwe and --maf on what is left after both. Each filter given says how
// many it removed, in a note ("tovik: --maf 0.01: 1,204 of 26,526 SNPs
// removed"); a filter that leaves no sample or no SNP is an error.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/filter_options.hpp"
#include "io/genotype_block.hpp"
#include "io/table.hpp"

namespace tovik::io {

// 1204 as "1,204".
std::string with_thousands(std::int64_t n);

// --keep FILE, then --remove FILE: lines whose first two fields are FID and
// IID (more are ignored), matched to the samples as the tables are (`key`).
// Throws UserError for a file that cannot be read, a line of one field
// (FILE:LINE) or no sample left.
void filter_sample_lists(GenotypeBlock& block, const StudyFilters& f, Key key, std::vector<std::string>& notes);

// The note of --chr (the sites skipped while reading); an error when no SNP
// is left.
void note_region(const GenotypeBlock& block, const StudyFilters& f, std::vector<std::string>& notes);

// Of the samples still in (alive), those the exact test counts: PLINK's are
// the controls of a case/control trait, every sample otherwise. The words
// that say which ("the 134 controls"), for the note.
struct HweSamples {
    std::vector<char> samples;
    std::string which;
};
using HweChoice = std::function<HweSamples(const std::vector<char>& alive)>;

// --mind, --geno, --hwe, --maf, as the header says. A SNP without a call
// has a minor allele frequency of 0 and a test p of 1.
void filter_by_genotypes(GenotypeBlock& block, const StudyFilters& f, const HweChoice& hwe_samples,
                         std::vector<std::string>& notes);

}  // namespace tovik::io

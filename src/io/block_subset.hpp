// Counting and keeping parts of a genotype block in either layout (a byte
// per cell, or the packed codes): the work of the sample and SNP filters,
// done in place, without a second copy of the codes.
#pragma once
#include <cstdint>
#include <vector>

#include "io/genotype_block.hpp"

namespace tovik::io {

// Some samples of a block: a flag per sample and, for the packed codes, the
// same as a mask of the even bit of each sample's pair.
class SampleSet {
public:
    explicit SampleSet(const std::vector<char>& in);
    const std::vector<char>& flags() const { return flags_; }
    const std::vector<std::uint64_t>& words() const { return words_; }
    std::int64_t size() const { return size_; }

private:
    std::vector<char> flags_;
    std::vector<std::uint64_t> words_;
    std::int64_t size_ = 0;
};

// The samples of `among` with each code (0 missing, 1, 2, 3) at SNP s.
struct CodeCounts {
    std::int64_t n[4] = {0, 0, 0, 0};
};
CodeCounts snp_code_counts(const GenotypeBlock& block, std::size_t s, const SampleSet& among);

// Per sample of `among` (0 for the others): its missing codes over the SNPs.
std::vector<std::int64_t> missing_per_sample(const GenotypeBlock& block, const SampleSet& among);

// Only the samples with kept[i], and only the SNPs with kept[s]: the codes,
// names, sites, missing cells (renumbered) and the cells fixed by GP.
void keep_samples(GenotypeBlock& block, const std::vector<char>& kept);
void keep_snps(GenotypeBlock& block, const std::vector<char>& kept);

}  // namespace tovik::io

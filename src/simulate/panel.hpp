// Genotypes of a panel in linkage disequilibrium (tovik-simulate --ld R),
// drawn SNP after SNP so that a large panel streams to its files with
// memory for one SNP.
//
// Each individual has two haplotypes. SNPs come in blocks of `block_length`;
// at the first SNP of a block every allele is drawn afresh (the counted
// allele with probability maf), at the next ones a haplotype copies its
// previous allele with probability R and otherwise draws afresh. Both SNPs
// of an adjacent pair then have frequency maf, and the correlation of their
// alleles, and so of the allele counts (the two haplotypes are independent),
// is R; SNPs of different blocks are independent. Each genotype takes one
// 32-bit draw, 16 bits for each haplotype, so R and maf act in steps of
// 1/65536.
//
// Missing calls come from a second generator, as a Bernoulli process over
// the cells in SNP-major order (the gaps between missing cells drawn as
// geometric), so that the rate does not change the genotypes.
#pragma once
#include <cstdint>
#include <vector>

#include "util/rng.hpp"

namespace tovik::simulate {

class HaplotypePanel {
public:
    HaplotypePanel(std::uint32_t seed, int individuals, double maf, double r, int block_length);

    // The true codes of the next SNP (1 + copies of the counted allele), one
    // per individual.
    void next_snp(std::uint8_t* codes);
    int snps_drawn() const { return snp_; }

private:
    Rng rg_;
    int n_, block_, snp_ = 0;
    std::uint32_t fresh_, copy_, fresh_after_copy_;  // thresholds in 1/65536
    std::vector<std::uint8_t> allele_;               // previous allele of each haplotype
};

class MissingCalls {
public:
    MissingCalls(std::uint32_t seed, double rate);
    // Whether the next cell (SNP-major order) is missing.
    bool next() {
        if (rate_ <= 0) return false;
        if (gap_ < 0) gap_ = draw_gap();
        return gap_-- == 0;
    }
    // A uniform integer for the probabilities of a missing cell.
    std::int32_t integer(std::int32_t lo, std::int32_t hi) { return rg_.IRandom(lo, hi); }

private:
    long long draw_gap();
    Rng rg_;
    double rate_;
    long long gap_ = -1;
};

}  // namespace tovik::simulate

// The individuals a condition keeps, and the missing cells' imputation law:
// what the chain and the independent prior draws share.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast/factor_ranks.hpp"
#include "fast/study.hpp"
#include "util/rng.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

// A SNP condition's mask from its prior: uniform over 1, 2, 3, 5, 6, 7, and
// 4 too with allow_four.
inline float draw_mask(Rng& rg, bool allow_four) {
    if (allow_four) return static_cast<float>(rg.IRandom(1, 7));
    int v = rg.IRandom(1, 6);
    if (v > 3) ++v;
    return static_cast<float>(v);
}

// A factor condition's threshold from its prior: either sign, its magnitude
// uniform on [lo, hi], the factor's range.
inline float draw_threshold(Rng& rg, float lo, float hi) {
    const float sign = rg.IRandom(0, 1) == 1 ? -1.0f : 1.0f;
    return sign * FRandom(rg, lo, hi);
}

// The genotype codes (bit c: code c) a SNP condition's mask accepts.
unsigned codes_of_mask(float value);

// The individuals of SNP q whose observed code is in `codes` (a missing cell:
// none) into `out`, `words` words: written, or ANDed into it.
void observed_members(const Study& st, int q, unsigned codes, std::size_t words, std::uint64_t* out, bool and_into);

// The individuals with a value of factor e that a threshold `value` keeps
// (x >= value for value > 0, x <= -value otherwise: a suffix or a prefix of
// the factor's order) into `out`.
void factor_members(const Study& st, const FactorRanks& ranks, int e, float value, std::uint64_t* out);

// Per SNP with missing cells (the study's order): its allele frequency from
// the observed codes only; an even one where no code is observed.
std::vector<float> missing_snp_frequencies(const Study& st);

// A missing cell's code: from its cumulative probabilities where given,
// else two alleles at frequency `maf`.
inline std::uint8_t impute_code(Rng& rg, const std::array<float, 3>* prob, float maf) {
    if (prob) {
        const float u = FRandom(rg, 0.0f, 1.0f);
        return (*prob)[0] > u ? 1 : ((*prob)[1] > u ? 2 : 3);
    }
    const float r1 = FRandom(rg, 0.0f, 1.0f), r2 = FRandom(rg, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(1 + (r1 < maf ? 1 : 0) + (r2 < maf ? 1 : 0));
}

}  // namespace tovik::fast

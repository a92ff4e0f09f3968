/*
 * Turns a condition on a SNP or a factor into the bitset of individuals who meet it, and estimates
 * the allele frequencies used to impute missing cells. For a SNP, the mask becomes a set of
 * accepted genotype codes, which is then matched against the packed genotypes. For a factor, a
 * binary search turns the threshold into a range of ranks, and the kept prefixes turn that range
 * into bits.
 */
#include "fast/condition_members.hpp"

#include <algorithm>
#include <bit>

namespace tovik::fast {

unsigned codes_of_mask(float value) {
    // Bit 0 is clear in every case, so a missing cell meets no mask, not even the one that accepts
    // all observed codes.
    switch (static_cast<int>(value)) {
        case 1: return 0b0010;
        case 2: return 0b0100;
        case 3: return 0b1000;
        case 5: return 0b0110;
        case 6: return 0b1100;
        case 7: return 0b1010;
        default: return 0b1110;  // 4, and any code the moves never draw: met
    }
}

void observed_members(const Study& st, int q, unsigned codes, std::size_t words, std::uint64_t* out, bool and_into) {
    const std::int64_t stride = st.genotypes().words_per_snp();
    const std::uint64_t* g = st.genotypes().snp_words(q);
    for (std::size_t w = 0; w < words; ++w) {
        const auto j = static_cast<std::int64_t>(2 * w);
        const std::uint64_t lo = io::compress_even_bits(io::codes_in(g[j], codes));
        // Two genotype words of 32 codes fill one output word. With an odd stride the last upper
        // half has no source word and stays zero.
        const std::uint64_t hi = j + 1 < stride ? io::compress_even_bits(io::codes_in(g[j + 1], codes)) : 0;
        if (and_into) out[w] &= lo | (hi << 32);
        else out[w] = lo | (hi << 32);
    }
}

void factor_members(const Study& st, const FactorRanks& ranks, int e, float value, std::uint64_t* out) {
    const auto& sorted = st.factor_sorted[static_cast<std::size_t>(e)];
    std::size_t from = 0, to = sorted.size();
    // For sorted values 1, 2, 2, 3, a threshold of 2 gives ranks [1, 4) and one of -2 gives ranks
    // [0, 3): ties with the threshold are kept either way.
    if (value > 0.0f)
        from = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
    else to = static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), -value) - sorted.begin());
    ranks.range(st, e, from, to, out);
}

std::vector<float> missing_snp_frequencies(const Study& st) {
    std::vector<float> maf(st.missing_snps.size(), 0.0f);
    const std::int64_t stride = st.genotypes().words_per_snp();
    for (std::size_t k = 0; k < st.missing_snps.size(); ++k) {
        const std::uint64_t* w = st.genotypes().snp_words(st.missing_snps[k]);
        std::int64_t twos = 0, threes = 0;
        for (std::int64_t j = 0; j < stride; ++j) {
            twos += std::popcount(io::codes_in(w[j], 0b0100));
            threes += std::popcount(io::codes_in(w[j], 0b1000));
        }
        const std::int64_t missing = st.snp_cells[k + 1] - st.snp_cells[k];
        // With 10 individuals, 2 of them missing, three codes 2 and one code 3, this is (3 + 2) /
        // 16 = 0.3125.
        maf[k] = missing == st.n ? 0.5f
                                 : static_cast<float>(static_cast<double>(twos + 2 * threes) /
                                                      (2.0 * static_cast<double>(st.n - missing)));
    }
    return maf;
}

}  // namespace tovik::fast

// The study's per-SNP genotype class counts, shared by every run.
#include <bit>

#include "fast/study.hpp"

namespace tovik::fast {

const std::vector<std::int32_t>& Study::class_counts() const {
    std::call_once(class_counts_->once, [this] {
        constexpr std::uint64_t kEven = 0x5555555555555555ULL;
        std::vector<std::int32_t>& out = class_counts_->counts;
        out.assign(3 * static_cast<std::size_t>(nr_snp), 0);
        const std::int64_t stride = genotypes().words_per_snp();
        for (int q = 0; q < nr_snp; ++q) {
            // Two bits a code: the low bit set for codes 1 and 3, the high
            // bit for 2 and 3; the bits past the last individual are 0.
            const std::uint64_t* g = genotypes().snp_words(q);
            std::int64_t lo = 0, hi = 0, both = 0;
            for (std::int64_t j = 0; j < stride; ++j) {
                const std::uint64_t w = g[j];
                lo += std::popcount(w & kEven);
                hi += std::popcount(w & ~kEven);
                both += std::popcount(w & (w >> 1) & kEven);
            }
            std::int32_t* c = out.data() + 3 * static_cast<std::size_t>(q);
            c[0] = static_cast<std::int32_t>(lo - both);
            c[1] = static_cast<std::int32_t>(hi - both);
            c[2] = static_cast<std::int32_t>(both);
        }
    });
    return class_counts_->counts;
}

}  // namespace tovik::fast

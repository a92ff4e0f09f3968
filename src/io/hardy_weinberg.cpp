#include "io/hardy_weinberg.hpp"

#include <algorithm>

namespace tovik::io {

// The probabilities of every heterozygote count of the same parity as the
// rare allele count, relative to the one at the most likely count, by the
// recurrences of the paper (its Appendix code), then normalised.
double hwe_exact_p(std::int64_t hets, std::int64_t hom1, std::int64_t hom2, std::vector<double>& work) {
    const std::int64_t homr = std::min(hom1, hom2), homc = std::max(hom1, hom2);
    const std::int64_t rare = 2 * homr + hets, genotypes = hets + homr + homc;
    if (genotypes == 0) return 1.0;
    work.assign(static_cast<std::size_t>(rare + 1), 0.0);
    std::int64_t mid = rare * (2 * genotypes - rare) / (2 * genotypes);
    if ((rare & 1) != (mid & 1)) ++mid;
    const auto at = [&](std::int64_t h) -> double& { return work[static_cast<std::size_t>(h)]; };
    at(mid) = 1.0;
    double sum = 1.0;
    std::int64_t r = (rare - mid) / 2, c = genotypes - mid - r;
    for (std::int64_t h = mid; h > 1; h -= 2, ++r, ++c) {
        at(h - 2) = at(h) * static_cast<double>(h) * static_cast<double>(h - 1) /
                    (4.0 * static_cast<double>(r + 1) * static_cast<double>(c + 1));
        sum += at(h - 2);
    }
    r = (rare - mid) / 2;
    c = genotypes - mid - r;
    for (std::int64_t h = mid; h <= rare - 2; h += 2, --r, --c) {
        at(h + 2) = at(h) * 4.0 * static_cast<double>(r) * static_cast<double>(c) /
                    (static_cast<double>(h + 2) * static_cast<double>(h + 1));
        sum += at(h + 2);
    }
    const double observed = at(hets);
    double p = 0.0;
    for (std::int64_t h = rare & 1; h <= rare; h += 2)
        if (at(h) <= observed) p += at(h);
    return std::min(1.0, p / sum);
}

}  // namespace tovik::io

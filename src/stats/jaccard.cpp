/*
 * Counts the bits two sets share and divides by the size of their union.
 */
#include "stats/jaccard.hpp"

#include <bit>

namespace tovik {

double jaccard(const std::uint64_t* x, const std::uint64_t* y, std::size_t words, std::int64_t a, std::int64_t b) {
    std::int64_t both = 0;
    for (std::size_t k = 0; k < words; ++k) both += std::popcount(x[k] & y[k]);
    // Shared members are in both a and b, so one copy comes off: 3 + 4 - 2 = 5, overlap 0.4.
    const std::int64_t either = a + b - both;
    return either > 0 ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}

}  // namespace tovik

/*
 * Makes two passes over the batches, first for the mean share, then for the squared deviations
 * from it.
 */
#include "stats/batch_means.hpp"

#include <cmath>
#include <limits>

namespace tovik {

double batch_means_se(const std::vector<std::vector<std::int64_t>>& batches, std::size_t at, std::int64_t length) {
    const std::size_t B = batches.size();
    // Also keeps the unsigned B - 1 below from wrapping at B = 0.
    if (B < 2) return std::numeric_limits<double>::quiet_NaN();
    const double L = static_cast<double>(length);
    double mean = 0;
    for (const auto& b : batches) mean += (at < b.size() ? static_cast<double>(b[at]) : 0.0) / L;
    mean /= static_cast<double>(B);
    double ss = 0;
    for (const auto& b : batches) {
        const double d = (at < b.size() ? static_cast<double>(b[at]) : 0.0) / L - mean;
        ss += d * d;
    }
    // Counts 2 and 4 with length 10: shares 0.2 and 0.4, ss 0.02, result sqrt(0.02 / 1 / 2) = 0.1.
    return std::sqrt(ss / static_cast<double>(B - 1) / static_cast<double>(B));
}

}  // namespace tovik

/*
 * Sorts its own copy of the values once, then interpolates each requested quantile from it.
 */
#include "stats/quantiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovik {

std::vector<double> type7_quantiles(std::vector<float> v, const std::vector<double>& probs) {
    std::vector<double> out(probs.size(), std::numeric_limits<double>::quiet_NaN());
    if (v.empty()) return out;
    std::sort(v.begin(), v.end());
    const double n = static_cast<double>(v.size());
    for (std::size_t k = 0; k < probs.size(); ++k) {
        // Four values and a probability of 0.5 give h = 1.5, halfway between v[1] and v[2].
        const double h = (n - 1.0) * probs[k];
        const auto lo = static_cast<std::size_t>(std::floor(h));
        // At probability 1, lo is already the last index, so hi must stay there too.
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        const double x = v[lo];
        out[k] = x + (h - std::floor(h)) * (static_cast<double>(v[hi]) - x);
    }
    return out;
}

}  // namespace tovik

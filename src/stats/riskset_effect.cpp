/*
 * Chooses one of three effect scales from the two flags and fills both result fields to match.
 */
#include "stats/riskset_effect.hpp"

#include <cmath>

namespace tovik {

RiskSetEffect riskset_effect(float mean, float baseline, float sd, bool binary_trait, bool logistic) {
    const double base = baseline;
    // Tested first, so it takes precedence when both flags are set.
    if (logistic) return {static_cast<float>(std::exp(static_cast<double>(mean) - base)), static_cast<float>(base)};
    if (binary_trait) {
        // Means 0.5 and 0.2 have odds 1 and 0.25, a ratio of 4.
        const double odds = mean / (1.0 - mean), base_odds = base / (1.0 - base);
        return {static_cast<float>(odds / base_odds), static_cast<float>(base)};
    }
    return {static_cast<float>(mean - base), static_cast<float>((mean - base) / sd)};
}

}  // namespace tovik

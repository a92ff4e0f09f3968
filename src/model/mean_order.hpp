// Whether a new proposed mean of slot k may have moved the slot past another
// in the ranking the placement uses (by mean with higher_mean, else by
// distance from the baseline mean): 1 or 0. Compared as 32-bit floats; a tie
// between the old value and another slot's counts as a change.
#pragma once
#include <cmath>

namespace tovik {

inline int mean_order_changed(const float* p_mean, const float* mean, int p_count, int k, bool higher_mean) {
    if (higher_mean) {
        if (k == 0) return 0;
        for (int j = 0; j < p_count; ++j) {
            const float pj = p_mean[j];
            if (pj > p_mean[k] && mean[k] >= pj) return 1;
            if (p_mean[k] > pj && pj >= mean[k]) return 1;
        }
        return 0;
    }
    if (k == 0) return 1;
    const float now = std::fabs(p_mean[k] - p_mean[0]);
    const float old = std::fabs(mean[k] - mean[0]);
    for (int j = 0; j < p_count; ++j) {
        const float d = std::fabs(p_mean[j] - p_mean[0]);
        if (d > now && old >= d) return 1;
        if (now > d && d >= old) return 1;
    }
    return 0;
}

}  // namespace tovik

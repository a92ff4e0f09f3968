// Sample quantiles of a set of values, R's type 7: linear interpolation
// between the order statistics, the quantile at u lying at position
// (n - 1) u of the sorted values (from 0).
#pragma once
#include <vector>

namespace tovik {

// One quantile per entry of `probs` (each in [0, 1]); NaN without values.
std::vector<double> type7_quantiles(std::vector<float> values, const std::vector<double>& probs);

}  // namespace tovik

// The constants that scale the priors of the means to a trait: its range,
// midrange, kappa and mean, from the column they are computed from (the
// trait, or the trait less the covariates' fit), as pure functions.
#pragma once
#include <string>
#include <vector>

namespace tovik {

struct TraitPriors {
    float trait_min = 0, trait_max = 0, midrange = 0, kappa = 0, average_mean = 0;
};

// What the range comes from: the fixed range (options lines 24-25; both 0:
// none), the central fraction of the values (line 26), the kappa
// multiplier (line 12), and the file names the errors name.
struct TraitRange {
    float low = 0, high = 0, coverage = 1, kappa_multi = 0;
    std::string optionfile, filename;
};

// The constants from `basis` (one value per individual): the fixed range,
// else the values at the coverage's quantiles, else the smallest and the
// largest; midrange and kappa from that range, the mean from every value.
// Throws UserError on a coverage outside (0, 1] or a range of zero width.
TraitPriors trait_priors(const std::vector<float>& basis, const TraitRange& r);

// y less sum_k b_k x_k, b the least-squares coefficients of y on an
// intercept and the columns x (`names` as fit_null_model takes them).
// Throws UserError naming `filename` when the fit has none.
std::vector<float> adjusted_range_basis(std::vector<float> y, const std::vector<std::vector<float>>& x,
                                        const std::vector<std::string>& names, const std::string& filename);

}  // namespace tovik

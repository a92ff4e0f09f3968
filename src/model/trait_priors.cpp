// The trait's range, midrange, kappa and mean from a column, and the
// covariate-adjusted column they may come from.
#include "model/trait_priors.hpp"

#include <algorithm>
#include <sstream>

#include "util/least_squares.hpp"
#include "util/console.hpp"

namespace tovik {

// Turns one column of trait values into the constants that scale the priors. The range is settled
// first, and midrange and kappa are then computed from it, so a range of zero width has to be
// refused in between. The mean does not depend on the range. When the covariates' effect is to be
// left out, adjusted_range_basis makes the column that is passed in as the basis.
TraitPriors trait_priors(const std::vector<float>& basis, const TraitRange& r) {
    const int n = static_cast<int>(basis.size());
    TraitPriors p;
    float lo = 3.4e37f, hi = 0.0f;
    for (float x : basis) {
        if (lo > x) lo = x;
        if (x > hi) hi = x;
    }
    p.trait_max = hi;
    p.trait_min = lo;
    // One nonzero bound is enough to make the range fixed, so 0 to 5 counts, and a fixed range
    // wins over any coverage.
    if (r.low != 0.0f || r.high != 0.0f) {
        p.trait_max = r.high;
        p.trait_min = r.low;
    } else if (r.coverage != 1.0f) {
        std::vector<float> sorted = basis;
        std::sort(sorted.begin(), sorted.end());
        const long double N = n;
        // The share cut off at each end. Coverage 0.9 of 100 values gives d = 0.05, U = 95 and L =
        // 5. Rounding to float before truncating matters: the product for U is just under 95 and
        // would otherwise become 94.
        const long double d = (1.0L - r.coverage) / 2;
        const bool usable = r.coverage > 0.0f && r.coverage <= 1.0f;
        // An unusable coverage, NaN included, becomes -1 here and is never converted to an index.
        const int U = usable ? static_cast<int>(static_cast<float>((1.0L - d) * N)) : -1;
        const int L = usable ? static_cast<int>(static_cast<float>(d * N)) : -1;
        if (!usable || U < 0 || U >= n || L < 0) {
            std::ostringstream msg;
            msg << r.optionfile << ":26:1: the trait range coverage " << r.coverage
                << " must lie in (0, 1] and leave the upper index " << U << " inside the " << n << " individuals of "
                << r.filename;
            throw UserError{msg.str()};
        }
        p.trait_max = sorted[static_cast<std::size_t>(U)];
        p.trait_min = sorted[static_cast<std::size_t>(L)];
    }
    // Kappa divides by the squared width, so equal bounds must stop here.
    if (!(p.trait_max != p.trait_min)) {
        std::ostringstream msg;
        if (r.low != 0.0f || r.high != 0.0f)
            msg << r.optionfile << ":24:1: the fixed trait range " << p.trait_min << " - " << p.trait_max
                << " has zero width";
        else
            msg << r.filename << ": the trait range " << p.trait_min << " - " << p.trait_max
                << " has zero width (all trait values in it are equal)";
        throw UserError{msg.str()};
    }
    p.midrange = static_cast<float>(p.trait_min + (static_cast<long double>(p.trait_max) - p.trait_min) / 2);
    const long double width = static_cast<long double>(p.trait_max) - p.trait_min;
    // A range of 0 to 10 with a multiplier of 4 gives midrange 5 and kappa 4 / 100 = 0.04.
    p.kappa = static_cast<float>(r.kappa_multi / (width * width));
    p.average_mean = 0.0f;
    for (float x : basis) p.average_mean = p.average_mean + x;
    // The count is exact in extended precision, also beyond 2^24.
    p.average_mean = static_cast<float>(static_cast<long double>(p.average_mean) / n);
    return p;
}

std::vector<float> adjusted_range_basis(std::vector<float> y, const std::vector<std::vector<float>>& x,
                                        const std::vector<std::string>& names, const std::string& filename) {
    NullFit fit;
    try {
        fit = fit_null_model(y, x, names);
    } catch (const UserError& e) {
        throw UserError{filename + ": range_basis adjusted: " + e.message};
    }
    for (std::size_t i = 0; i < y.size(); ++i) {
        double v = y[i];
        // Coefficient 0 is the intercept, which stays in the values: y = 10 with b = 3 and x = 2
        // becomes 4. The sum is kept in double and rounded once.
        for (std::size_t a = 0; a < x.size(); ++a) v -= fit.coefficients[a + 1] * x[a][i];
        y[i] = static_cast<float>(v);
    }
    return y;
}

}  // namespace tovik

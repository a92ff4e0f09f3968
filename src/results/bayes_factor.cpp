#include "results/bayes_factor.hpp"

#include <cmath>
#include <limits>

namespace tovik {

BayesFactor bayes_factor(std::int64_t post_in, std::int64_t post_n, double post_se, std::int64_t prior_in,
                         std::int64_t prior_n, double prior_se) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    BayesFactor bf{kNaN, '=', kNaN};
    if (post_n <= 0 || prior_n <= 0) return bf;
    // Each side's odds; a zero count becomes one, and says which way the
    // true factor lies: +1 it is above the value, -1 below.
    int up = 0, down = 0;
    const auto odds = [&](std::int64_t in, std::int64_t n, int sign) {
        double a = static_cast<double>(in), b = static_cast<double>(n - in);
        if (a == 0) {
            a = 1;
            (sign > 0 ? down : up) = 1;
        }
        if (b == 0) {
            b = 1;
            (sign > 0 ? up : down) = 1;
        }
        return a / b;
    };
    const double post = odds(post_in, post_n, +1), prior = odds(prior_in, prior_n, -1);
    if (up && down) return bf;  // the bounds point both ways: nothing is known
    bf.value = post / prior;
    if (up || down) {
        bf.bound = up ? '>' : '<';
        return bf;
    }
    // d log10(odds) = d share / (share (1 - share) ln 10).
    const auto term = [](double se, std::int64_t in, std::int64_t n) {
        const double p = static_cast<double>(in) / static_cast<double>(n);
        return se / (p * (1 - p) * std::log(10.0));
    };
    const double a = term(post_se, post_in, post_n), b = term(prior_se, prior_in, prior_n);
    bf.log10_mcse = std::sqrt(a * a + b * b);
    return bf;
}

}  // namespace tovik

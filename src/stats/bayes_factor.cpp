#include "stats/bayes_factor.hpp"

#include <cmath>
#include <limits>

#include "util/beta_quantile.hpp"

namespace tovik {

namespace {

double log10_odds(double p) { return std::log10(p) - std::log10(1 - p); }

// One side's share and its Jeffreys interval, as log10 odds.
struct Side {
    double share, lo, hi;
    bool zero_count;
};

Side side_of(std::int64_t in, std::int64_t n) {
    const double c = static_cast<double>(in), out = static_cast<double>(n - in), total = static_cast<double>(n);
    Side s{};
    s.zero_count = in == 0 || in == n;
    s.share = s.zero_count ? (c + 0.5) / (total + 1) : c / total;
    s.lo = log10_odds(beta_quantile(0.025, c + 0.5, out + 0.5));
    s.hi = log10_odds(beta_quantile(0.975, c + 0.5, out + 0.5));
    return s;
}

}  // namespace

BayesFactor bayes_factor(std::int64_t post_in, std::int64_t post_n, double post_se, std::int64_t prior_in,
                         std::int64_t prior_n, double prior_se) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    BayesFactor bf{kNaN, '=', kNaN, kNaN, kNaN};
    if (post_n <= 0 || prior_n <= 0) return bf;
    const Side post = side_of(post_in, post_n), prior = side_of(prior_in, prior_n);
    // The factor is posterior odds over prior odds: its low end takes the
    // posterior's low end and the prior's high end, and the other way round.
    bf.log10_q025 = post.lo - prior.hi;
    bf.log10_q975 = post.hi - prior.lo;
    bf.value = (post.share / (1 - post.share)) / (prior.share / (1 - prior.share));
    if (post.zero_count || prior.zero_count) {
        bf.bound = '~';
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

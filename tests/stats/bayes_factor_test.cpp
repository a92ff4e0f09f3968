// Bayes factors of inclusion from posterior and prior counts, their
// intervals from the counts (also where a side never or always includes
// the parameter) and their Monte Carlo error.
#include <gtest/gtest.h>

#include <cmath>

#include "jeffreys_reference.hpp"
#include "stats/bayes_factor.hpp"

namespace tovik::testing {
namespace {

TEST(BayesFactor, OddsOverOddsAndJeffreysIntervalsOfTheCounts) {
    struct Case {
        const char* what;
        int post_in, post_n, prior_in, prior_n;
        double value;  // by hand: a side with a zero count at share (c + 1/2) / (N + 1)
        char bound;
    };
    const Case cases[] = {
        // (3/7) / (2/18) = 27/7.
        {"both sides seen", 3, 10, 2, 20, 27.0 / 7, '='},
        {"equal odds", 5, 20, 50, 200, 1.0, '='},
        // Never in the posterior: share 0.5/11, odds 1/21, against 1/9.
        {"never in the posterior", 0, 10, 2, 20, 9.0 / 21, '~'},
        {"always in the posterior", 10, 10, 2, 20, 21.0 * 9, '~'},
        // Never in the prior: share 0.5/21, odds 1/41.
        {"never in the prior", 3, 10, 0, 20, 3.0 * 41 / 7, '~'},
        {"always in the prior", 3, 10, 20, 20, 3.0 / (7 * 41), '~'},
        // One sample a side: shares 1/4 and 3/4, odds 1/3 and 3.
        {"one sample, out then in", 0, 1, 1, 1, 1.0 / 9, '~'},
        {"one sample, in then out", 1, 1, 0, 1, 9.0, '~'},
        {"never on either side", 0, 5, 0, 5, 1.0, '~'},
        {"always on either side", 5, 5, 5, 5, 1.0, '~'},
    };
    const auto logit10 = [](double p) { return std::log10(p / (1 - p)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BayesFactor bf = bayes_factor(c.post_in, c.post_n, 0.01, c.prior_in, c.prior_n, 0.01);
        EXPECT_NEAR(bf.value, c.value, 1e-12 * c.value);
        EXPECT_EQ(bf.bound, c.bound);
        EXPECT_EQ(std::isnan(bf.log10_mcse), c.bound != '=');
        // The posterior's ends against the prior's opposite ends.
        const auto q = [](double u, int in, int n) { return jeffreys_reference_quantile(u, in, n - in); };
        const double low = logit10(q(0.025, c.post_in, c.post_n)) - logit10(q(0.975, c.prior_in, c.prior_n));
        const double high = logit10(q(0.975, c.post_in, c.post_n)) - logit10(q(0.025, c.prior_in, c.prior_n));
        EXPECT_NEAR(bf.log10_q025, low, 1e-8);
        EXPECT_NEAR(bf.log10_q975, high, 1e-8);
        EXPECT_LT(bf.log10_q025, std::log10(bf.value));
        EXPECT_GT(bf.log10_q975, std::log10(bf.value));
    }
    // A side without samples: unknown.
    const BayesFactor none = bayes_factor(3, 10, 0.01, 0, 0, 0.01);
    EXPECT_TRUE(std::isnan(none.value));
    EXPECT_TRUE(std::isnan(none.log10_q025));
    EXPECT_TRUE(std::isnan(none.log10_q975));
}

TEST(BayesFactor, MonteCarloErrorOfItsLog10) {
    // Shares 0.5 and 0.2 with standard errors 0.05 and 0.02:
    // d log10 = se / (p (1 - p) ln 10): 0.2 / ln 10 and 0.125 / ln 10.
    const BayesFactor bf = bayes_factor(50, 100, 0.05, 20, 100, 0.02);
    EXPECT_DOUBLE_EQ(bf.value, 4.0);
    EXPECT_NEAR(bf.log10_mcse, std::hypot(0.2, 0.125) / std::log(10.0), 1e-12);
}

}  // namespace
}  // namespace tovik::testing

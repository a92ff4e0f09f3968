// The small statistics of the tables, each against values computed by
// hand: R's type 7 quantiles, the batch-means error of a share, the
// permutation p of P(at least one risk set), a risk set's effect against
// the baseline, and the Jaccard overlap of two sets of individuals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "stats/batch_means.hpp"
#include "stats/jaccard.hpp"
#include "stats/permutation_p.hpp"
#include "stats/quantiles.hpp"
#include "stats/riskset_effect.hpp"

namespace tovik::testing {
namespace {

TEST(Type7Quantiles, InterpolateBetweenOrderStatistics) {
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<double> probs, want;
    };
    const Case cases[] = {
        // Sorted 1 2 3 4; position 3u: 0.075 -> 1.075, 1.5 -> 2.5, 2.925 -> 3.925.
        {"unsorted", {4, 1, 3, 2}, {0.0, 0.025, 0.5, 0.975, 1.0}, {1, 1.075, 2.5, 3.925, 4}},
        // R: quantile(c(2, 2, 2, 5), c(.5, .9)) = 2 4.1
        {"ties", {2, 5, 2, 2}, {0.5, 0.9}, {2, 4.1}},
        {"one value", {7}, {0.0, 0.3, 1.0}, {7, 7, 7}},
        // Position 0.5 between -1 and 3.
        {"two values", {3, -1}, {0.5, 0.25}, {1, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<double> q = type7_quantiles(c.values, c.probs);
        ASSERT_EQ(q.size(), c.want.size()) << c.what;
        for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(q[k], c.want[k], 1e-12) << c.what << " u " << c.probs[k];
    }
    const std::vector<double> none = type7_quantiles({}, {0.5, 0.975});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
}

TEST(BatchMeans, StandardErrorOfTheBatchShares) {
    // Three batches of 4 samples; parameter 1 is beyond the second batch's
    // entries (0 there).
    const std::vector<std::vector<std::int64_t>> batches = {{4, 1}, {2}, {0, 3}};
    // q0: shares 1, .5, 0: mean .5, squares .25 + 0 + .25, / 2 / 3: 1/12.
    EXPECT_NEAR(batch_means_se(batches, 0, 4), std::sqrt(1.0 / 12), 1e-15);
    // q1: shares .25, 0, .75: mean 1/3, squares (1 + 16 + 25) / 144, / 2 / 3:
    // 7/144.
    EXPECT_NEAR(batch_means_se(batches, 1, 4), std::sqrt(7.0) / 12, 1e-15);
    // Beyond every batch: always 0.
    EXPECT_EQ(batch_means_se(batches, 5, 4), 0.0);
    EXPECT_TRUE(std::isnan(batch_means_se({{4, 1}}, 0, 4)));
    EXPECT_TRUE(std::isnan(batch_means_se({}, 0, 4)));
}

TEST(PermutationP, CountsRunZeroAmongThePermutations) {
    EXPECT_DOUBLE_EQ(permutation_p(2, 4), 3.0 / 5);
    EXPECT_DOUBLE_EQ(permutation_p(0, 99), 0.01);
    EXPECT_DOUBLE_EQ(permutation_p(99, 99), 1.0);
    EXPECT_DOUBLE_EQ(permutation_p_floor(99), 0.01);
    EXPECT_DOUBLE_EQ(permutation_p_floor(0), 1.0);
    // The legacy value is a float share of K, as standard output has it.
    static_assert(std::is_same_v<decltype(legacy_permutation_p(1, 4)), float>);
    EXPECT_EQ(legacy_permutation_p(1, 4), 0.25f);
    EXPECT_EQ(legacy_permutation_p(0, 4), 0.0f);
    EXPECT_FLOAT_EQ(legacy_permutation_p(3, 7), 0.42857143f);
}

TEST(RiskSetEffect, AgainstTheBaselineByModel) {
    struct Case {
        const char* what;
        float mean, baseline, sd;
        bool binary, logistic;
        float effect, other;
    };
    const Case cases[] = {
        // Difference 2, in SDs of 0.5: 4.
        {"quantitative", 3.5f, 1.5f, 0.5f, false, false, 2.0f, 4.0f},
        {"quantitative, below the baseline", 1.0f, 2.0f, 4.0f, false, false, -1.0f, -0.25f},
        // Odds 1 over odds 1/3; the baseline's case fraction.
        {"0/1 trait", 0.5f, 0.25f, 1.0f, true, false, 3.0f, 0.25f},
        // Odds 3 over odds 1.
        {"0/1 trait, baseline one half", 0.75f, 0.5f, 1.0f, true, false, 3.0f, 0.5f},
        // exp(0.5 - -0.5) = e; the baseline's intercept.
        {"logistic", 0.5f, -0.5f, 1.0f, false, true, 2.7182818f, -0.5f},
        // The means are intercepts, not case fractions, whatever the trait.
        {"logistic over a 0/1 trait", 0.5f, -0.5f, 1.0f, true, true, 2.7182818f, -0.5f},
    };
    for (const Case& c : cases) {
        const RiskSetEffect e = riskset_effect(c.mean, c.baseline, c.sd, c.binary, c.logistic);
        EXPECT_FLOAT_EQ(e.effect, c.effect) << c.what;
        EXPECT_FLOAT_EQ(e.other, c.other) << c.what;
    }
}

TEST(Jaccard, SharedOverEitherAcrossWords) {
    const auto bits = [](const std::vector<int>& members) {
        std::vector<std::uint64_t> w(2, 0);
        for (int i : members) w[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
        return w;
    };
    struct Case {
        const char* what;
        std::vector<int> x, y;
        double want;
    };
    const Case cases[] = {
        // Both hold 1 and 64: 2 of 4 + 3 - 2.
        {"overlap in both words", {0, 1, 64, 65}, {1, 64, 70}, 2.0 / 5},
        {"the same set", {3, 100}, {3, 100}, 1.0},
        {"disjoint", {0, 1}, {64}, 0.0},
        {"both empty", {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        const auto x = bits(c.x), y = bits(c.y);
        const auto a = static_cast<std::int64_t>(c.x.size()), b = static_cast<std::int64_t>(c.y.size());
        EXPECT_DOUBLE_EQ(jaccard(x.data(), y.data(), 2, a, b), c.want) << c.what;
    }
}

}  // namespace
}  // namespace tovik::testing

// Bayes factors of inclusion from posterior and prior counts, their bounds
// where a side has no sample, their Monte Carlo error, and the batch means
// behind it.
#include <gtest/gtest.h>

#include <cmath>

#include "results/bayes_factor.hpp"
#include "results/inclusion_batches.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

TEST(BayesFactor, OddsOverOddsAndBoundsWhereASideHasNoSample) {
    struct Case {
        const char* what;
        std::int64_t post_in, post_n, prior_in, prior_n;
        double value;
        char bound;
    };
    const Case cases[] = {
        // (30/70) / (10/90) = 27/7.
        {"both sides seen", 30, 100, 10, 100, 27.0 / 7, '='},
        {"equal odds", 5, 20, 50, 200, 1.0, '='},
        // Always included: posterior odds at least 100/1 (one exclusion).
        {"always in the posterior", 100, 100, 10, 100, 100.0 / (10.0 / 90), '>'},
        {"never in the posterior", 0, 100, 10, 100, (1.0 / 100) / (10.0 / 90), '<'},
        // Never in the prior sample: prior odds at most 1/50.
        {"never in the prior", 30, 100, 0, 50, (30.0 / 70) / (1.0 / 50), '>'},
        {"always in the prior", 30, 100, 50, 50, (30.0 / 70) / 50.0, '<'},
        {"both bounds upward", 100, 100, 0, 50, 100.0 / (1.0 / 50), '>'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BayesFactor bf = bayes_factor(c.post_in, c.post_n, 0.01, c.prior_in, c.prior_n, 0.01);
        EXPECT_NEAR(bf.value, c.value, 1e-12 * c.value);
        EXPECT_EQ(bf.bound, c.bound);
        EXPECT_EQ(std::isnan(bf.log10_mcse), c.bound != '=');
    }
    // Bounds that point both ways, and a side without samples: unknown.
    EXPECT_TRUE(std::isnan(bayes_factor(0, 100, 0.01, 0, 50, 0.01).value));
    EXPECT_TRUE(std::isnan(bayes_factor(100, 100, 0.01, 50, 50, 0.01).value));
    EXPECT_TRUE(std::isnan(bayes_factor(3, 10, 0.01, 0, 0, 0.01).value));
}

TEST(BayesFactor, MonteCarloErrorOfItsLog10) {
    // Shares 0.5 and 0.2 with standard errors 0.05 and 0.02:
    // d log10 = se / (p (1 - p) ln 10): 0.2 / ln 10 and 0.125 / ln 10.
    const BayesFactor bf = bayes_factor(50, 100, 0.05, 20, 100, 0.02);
    EXPECT_DOUBLE_EQ(bf.value, 4.0);
    EXPECT_NEAR(bf.log10_mcse, std::hypot(0.2, 0.125) / std::log(10.0), 1e-12);
}

TEST(InclusionBatches, BatchMeansOfTheIndicator) {
    // 8 counted samples in 4 batches of 2 of a record whose one risk set
    // (never empty) holds snp1 in samples 0, 1, 2 and 5 only: batch shares
    // 1, 0.5, 0.5, 0; mean 0.5, sample variance 1/6, error sqrt(1/6 / 4).
    Harness h;
    h.set = small_settings(8, 2, 1);
    auto m = make_record(h, kSmallStudy);
    InclusionBatches b(8, 4);
    for (int t = 0; t < 8; ++t) {
        const bool in = t <= 2 || t == 5;
        m->nr_riskset = 2;
        m->nr_active[1] = 1;
        m->active_risk_parameters[m->lk(0, 1)] = 0;
        m->active[m->pq(0, 1)] = in ? 1 : 0;
        SlotCounts members{};
        members[1] = 3;
        MatrixSampleView view;
        b.add(view.of(*m), members);
    }
    EXPECT_NEAR(b.mcse(0), std::sqrt(1.0 / 6 / 4), 1e-12);
    EXPECT_TRUE(std::isnan(b.mcse(1)) || b.mcse(1) == 0.0);
    InclusionBatches one(8, 1);
    EXPECT_TRUE(std::isnan(one.mcse(0)));
}

}  // namespace
}  // namespace tovik::testing

// Prior tables for the number of slots and of conditions, and their ratio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// A study of three individuals over `snps` SNPs and `envs` factors.
std::unique_ptr<Matrix> study(Harness& h, int snps, int envs) {
    // The traits are 1, 2 and 3, which gives their range a width above zero; every SNP and factor
    // is 1. The caller sets h.set first, with the same numbers of SNPs and factors.
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += std::to_string(i + 1);
        for (int q = 0; q < snps + envs; ++q) text += " 1";
        text += "\n";
    }
    return make_record(h, text);
}

// The first of the entries belongs to lo, so the value for j is found at j - lo.
struct GeometricCase {
    const char* name;
    float p;
    int lo, hi;
    std::vector<float> entries;  // lo .. hi
};

TEST(Priors, NumberOfSlots) {
    // Entry j is proportional to (1 - p)^(j - lo), scaled to sum to 1. For p = 0.25 on 1 .. 2 the
    // weights 1 and 0.75 sum to 1.75, giving 4/7 and 3/7; at p = 0 all weights are equal.
    const GeometricCase cases[] = {
        {"p = 0.5 on 1 .. 3", 0.5f, 1, 3, {4.0f / 7, 2.0f / 7, 1.0f / 7}},
        {"p = 0.5 on 2 .. 4", 0.5f, 2, 4, {4.0f / 7, 2.0f / 7, 1.0f / 7}},
        {"uniform at p = 0", 0.0f, 1, 4, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"uniform at p = 0 above the minimum", 0.0f, 3, 5, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {"single entry", 0.3f, 2, 2, {1.0f}},
        {"p = 0.25 on 1 .. 2", 0.25f, 1, 2, {4.0f / 7, 3.0f / 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(3, 2, 0);
        h.set.riskset_prior_p = c.p;
        h.set.min_riskset = c.lo;
        h.set.max_riskset = c.hi;
        auto m = study(h, 2, 0);
        // The table is indexed by the number of slots itself, hence hi + 1 elements. The check is
        // fatal because the loop below reads up to index hi.
        ASSERT_EQ(m->prior_nr_riskset.size(), static_cast<std::size_t>(c.hi) + 1);
        for (int j = c.lo; j <= c.hi; ++j)
            EXPECT_FLOAT_EQ(m->prior_nr_riskset[static_cast<std::size_t>(j)],
                            c.entries[static_cast<std::size_t>(j - c.lo)])
                << "entry " << j;
    }
}

TEST(Priors, NumberOfConditions) {
    // The same geometric rule, with the lower end at 1 in each case. With a single possible number
    // the scaling gives 1 whatever p is.
    const GeometricCase cases[] = {
        {"p = 0.5", 0.5f, 1, 3, {4.0f / 7, 2.0f / 7, 1.0f / 7}},
        {"uniform at p = 0", 0.0f, 1, 4, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"one condition at most", 0.9f, 1, 1, {1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(3, 4, 2);
        h.set.active_prior_p = c.p;
        h.set.the_max_active = c.hi;
        // The minimum number of conditions plays no part in the table.
        h.set.the_min_active = 2;
        auto m = study(h, 4, 2);
        ASSERT_EQ(m->prior_nr_active.size(), static_cast<std::size_t>(c.hi) + 1);
        for (int j = 1; j <= c.hi; ++j)
            EXPECT_FLOAT_EQ(m->prior_nr_active[static_cast<std::size_t>(j)], c.entries[static_cast<std::size_t>(j - 1)])
                << "entry " << j;
    }
}

TEST(Priors, BinomialsAndChoiceOfConditions) {
    Harness h;
    h.set = small_settings(3, 3, 3);
    h.set.the_max_active = 4;
    auto m = study(h, 3, 3);  // P = 6
    // SNPs and factors both count as conditions, so these are the ways to choose k out of 6: 6,
    // then 6 * 5 / 2 = 15, then 15 * 4 / 3 = 20.
    const int binom6[] = {1, 6, 15, 20, 15};
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(m->binom_count[static_cast<std::size_t>(k)], binom6[k]) << k;
    // Each set of k conditions is equally likely, so a given pair has prior 1/15. Index 0 is not
    // checked.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(m->prior_nr_active_dist[static_cast<std::size_t>(k)], 1.0f / static_cast<float>(binom6[k])) << k;
}

// With a maximum of 0 the tables must still be built, and there is one way to choose nothing.
TEST(Priors, NoConditionsAllowed) {
    Harness h;
    h.set = small_settings(3, 2, 0);
    h.set.the_max_active = 0;
    auto m = study(h, 2, 0);
    EXPECT_EQ(m->binom_count[0], 1);
}

TEST(Priors, ActiveRatio) {
    for (float p : {0.0f, 0.3f, 0.5f}) {
        SCOPED_TRACE(p);
        Harness h;
        h.set = small_settings(3, 4, 2);
        h.set.the_max_active = 4;
        h.set.active_prior_p = p;
        auto m = study(h, 4, 2);  // P = 6
        const double binom6[] = {1, 6, 15, 20, 15};
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(m->prior_nr_active_ratio(k, k), 1.0f) << k;
        // Stops at 3 because k + 1 may not pass the maximum of 4.
        for (int k = 1; k < 4; ++k) {
            // One more condition multiplies the prior of the count by 1 - p and spreads it over
            // C(6, k + 1) sets instead of C(6, k). For p = 0.5 and k = 1 that is 0.5 * 6 / 15 =
            // 0.2, and 5 for the way back.
            const double want = (1.0 - p) * binom6[k] / binom6[k + 1];
            // The tolerance scales with the expected value, as the ratios lie on both sides of 1:
            // at p = 0 and k = 3 it is 20/15.
            EXPECT_NEAR(m->prior_nr_active_ratio(k, k + 1), want, want * 1e-6) << k;
            EXPECT_NEAR(m->prior_nr_active_ratio(k + 1, k), 1.0 / want, 1e-6 / want) << k;
        }
    }
}

}  // namespace
}  // namespace tovik

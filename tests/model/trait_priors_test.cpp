// The trait's range, midrange, kappa and mean as a pure function of the
// column they come from, against values computed by hand; its errors; and
// the covariate-adjusted column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/trait_priors.hpp"
#include "util/console.hpp"

namespace tovik {
namespace {

TraitRange range(float low, float high, float coverage, float kappa_multi) {
    return {low, high, coverage, kappa_multi, "o.txt", "s.dat"};
}

TEST(TraitPriors, FromTheColumnAndTheRangeRule) {
    const std::vector<float> ten{10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    struct Case {
        const char* name;
        std::vector<float> basis;
        TraitRange rule;
        TraitPriors want;
    } cases[] = {
        // 1 .. 5: width 4, kappa 2 / 16.
        {"smallest and largest", {2, 5, 1, 3, 4}, range(0, 0, 1, 2), {1, 5, 3, 0.125f, 3}},
        // d = 0.25: indices int(7.5) = 7 and int(2.5) = 2 of 1 .. 10 sorted.
        {"coverage 0.5", ten, range(0, 0, 0.5f, 1), {3, 8, 5.5f, 0.04f, 5.5f}},
        // d = (1 - 0.8f) / 2 = 0.1 - 3e-9 (0.8f lies above 0.8), so d n
        // = 1 - 2^-24 truncates to index 0, and (1 - d) n = 9 + 2^-24
        // rounds to the float 9: the whole column.
        {"coverage 0.8 keeps every value", ten, range(0, 0, 0.8f, 1), {1, 10, 5.5f, 1.0f / 81, 5.5f}},
        // The mean stays the column's.
        {"fixed range", {-1, 0.5f, 2}, range(-2, 6, 1, 4), {-2, 6, 2, 0.0625f, 0.5f}},
        {"fixed range over coverage", {-1, 0.5f, 2}, range(-2, 6, 0.5f, 4), {-2, 6, 2, 0.0625f, 0.5f}},
        // The sum runs in floats: 1e8 + 1 is 1e8.
        {"float sum", {1e8f, 1, -1e8f}, range(-1, 1, 1, 1), {-1, 1, 0, 0.25f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TraitPriors p = trait_priors(c.basis, c.rule);
        EXPECT_EQ(p.trait_min, c.want.trait_min);
        EXPECT_EQ(p.trait_max, c.want.trait_max);
        EXPECT_EQ(p.midrange, c.want.midrange);
        EXPECT_EQ(p.kappa, c.want.kappa);
        EXPECT_EQ(p.average_mean, c.want.average_mean);
    }
}

TEST(TraitPriors, UnusableRangesNameTheirLine) {
    struct Case {
        const char* name;
        std::vector<float> basis;
        TraitRange rule;
        const char* message;
    } cases[] = {
        {"equal values",
         {2, 2, 2},
         range(0, 0, 1, 1),
         "s.dat: the trait range 2 - 2 has zero width (all trait values in it are equal)"},
        {"fixed range of zero width",
         {1, 2},
         range(3, 3, 1, 1),
         "o.txt:24:1: the fixed trait range 3 - 3 has zero width"},
        {"coverage 0",
         {1, 2, 3},
         range(0, 0, 0, 1),
         "o.txt:26:1: the trait range coverage 0 must lie in (0, 1] and leave the upper index -1 inside the 3 "
         "individuals of s.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            trait_priors(c.basis, c.rule);
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
}

// y = (1, 3, 2, 5) on x = (0, 1, 2, 3): slope 11/10, so y - b x = (1, 1.9,
// -0.2, 1.7); a constant covariate has no fit.
TEST(TraitPriors, AdjustedColumnTakesTheCovariatesFitOut) {
    const std::vector<float> y = adjusted_range_basis({1, 3, 2, 5}, {{0, 1, 2, 3}}, {}, "s.dat");
    const std::vector<float> want{1, 1.9f, -0.2f, 1.7f};
    ASSERT_EQ(y.size(), want.size());
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], want[i], 1e-6) << i;
    try {
        adjusted_range_basis({1, 3, 2, 5}, {{2, 2, 2, 2}}, {}, "s.dat");
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message.rfind("s.dat: range_basis adjusted: covariate 1 ", 0), 0u) << e.message;
    }
}

}  // namespace
}  // namespace tovik

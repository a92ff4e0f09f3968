/*
 * Checks the convergence diagnostics and the normal quantile against values computed in R. Each
 * reference case names a recipe and a seed; the chains are redrawn here with the same generator as
 * in R, their absolute sum is compared first, and only then are rhat, the effective sample sizes
 * and the Monte Carlo error compared. Further tests reuse those cases to cover tiny scales,
 * non-finite, absent and unequal input, and the amount of FFT work. The order of random draws
 * matters throughout, since a single draw out of place changes all that follow.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "convergence/diagnostics.hpp"

namespace tovik {
namespace {

// In the reference table this means that the result itself must be NaN; near() handles it
// separately, as NaN compares unequal to everything.
constexpr double kNA = std::numeric_limits<double>::quiet_NaN();

// The generator of tests/reference/diagnostics.R: Park-Miller, and
// Box-Muller (cosine branch, u1 for the radius).
class ParkMiller {
public:
    // The seed must lie between 1 and 2147483646. From 0 the state would stay 0, and the logarithm
    // in normal() would be infinite.
    explicit ParkMiller(double seed) : state_(seed) {}
    double uniform() {
        // Exact in a double: the product stays below 2^46, well under the 2^53 up to which
        // integers are represented without rounding. The modulus is prime, so a state that starts
        // in range does not reach 0 and uniform() stays strictly between 0 and 1.
        state_ = std::fmod(16807 * state_, 2147483647.0);
        return state_ / 2147483647;
    }
    double normal() {
        // Two statements fix the order of the draws. Within one expression the compiler could
        // evaluate either call first, and the values would no longer be R's.
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

private:
    double state_;
};

// A first-order autoregressive chain. Scaling the new noise by sqrt(1 - phi^2) keeps the variance
// at 1 from the first draw on: for phi = 0.95, 0.9025 + 0.0975 = 1. n must be at least 1, because
// z[0] is set unconditionally.
std::vector<double> ar1(ParkMiller& g, int n, double phi) {
    std::vector<double> z(static_cast<std::size_t>(n));
    z[0] = g.normal();
    for (std::size_t i = 1; i < z.size(); ++i) z[i] = phi * z[i - 1] + std::sqrt(1 - phi * phi) * g.normal();
    return z;
}

// Chain c (from 0) of the case of that name, as the R script draws it.
std::vector<double> chain_of(const std::string& name, ParkMiller& g, int c, int n) {
    // Fills a chain by calling draw once per element, in order; the lambdas hold the generator by
    // reference, so it advances from chain to chain.
    auto each = [&](auto draw) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) v = draw();
        return x;
    };
    if (name == "constant") return each([] { return 0.25; });
    if (name == "iid normal" || name == "one chain of 7") return each([&] { return g.normal(); });
    if (name == "AR(1) 0.95") return ar1(g, n, 0.95);
    if (name == "AR(1) -0.9, antithetic") return ar1(g, n, -0.9);
    if (name == "Cauchy")
        return each([&] {
            // The ratio of two normals is Cauchy distributed. The numerator is drawn in its own
            // statement to fix which draw comes first.
            const double a = g.normal();
            return a / g.normal();
        });
    if (name == "shifted chains") return each([&] { return 0.5 * c + g.normal(); });
    if (name == "one chain of 1001") return ar1(g, n, 0.5);
    if (name == "0/1 indicator") {
        std::vector<double> x = ar1(g, n, 0.8);
        for (double& v : x) v = v > 0.3 ? 1.0 : 0.0;
        return x;
    }
    // Chains 2 and 3 are constant 0 and take nothing from the generator, because the condition on
    // c is tested before uniform() is called.
    if (name == "0/1, two chains stuck at 0") return each([&] { return c >= 2 ? 0.0 : g.uniform() < 0.3 ? 1.0 : 0.0; });
    if (name == "AR(1) 0.9, 4 x 25000") return ar1(g, n, 0.9);
    // Reached when a name in the table has no recipe above; the two must match to the letter.
    throw std::logic_error("no such case: " + name);
}

struct Reference {
    const char* name;
    int chains, n, seed;
    double abs_sum;  // sum of |draw|: shows that the draws are R's
    double rhat, ess_bulk, ess_tail, mcse_mean;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Reference. It makes a failing case show its name.
void PrintTo(const Reference& r, std::ostream* os) { *os << r.name; }

// All chains of a case come from one generator, in order: chain 1 continues where chain 0 stopped.
// The chains cannot be drawn separately or in another order.
Draws draws_of(const Reference& r) {
    ParkMiller g(r.seed);
    Draws x;
    for (int c = 0; c < r.chains; ++c) x.push_back(chain_of(r.name, g, c, r.n));
    return x;
}

// Produced by tests/reference/diagnostics.R with
// R version 4.2.2 Patched (2022-11-10 r83330), posterior 1.4.0
const Reference kReferences[] = {
    {"constant", 4, 100, 1, 100, kNA, kNA, kNA, kNA},
    {"iid normal", 4, 1000, 11, 3219.72866276413, 0.999767189600999, 3822.93644572044, 3874.98306107795,
     0.0162992216298303},
    {"AR(1) 0.95", 4, 1000, 12, 3303.37955843619, 1.06633495081444, 69.6132706777726, 296.907859287588,
     0.122253621664541},
    {"AR(1) -0.9, antithetic", 4, 1000, 20, 3210.01341777012, 1.00582710853938, 14408.2399653119, 1351.87629556782,
     0.00839081277189596},
    {"Cauchy", 4, 1000, 13, 23069.4010354886, 0.999883966069495, 4105.63940530227, 3681.49669016189, 0.829907523816624},
    {"shifted chains", 4, 1000, 14, 4472.38361858132, 1.17839742787757, 15.096602428562, 117.213973651652,
     0.298668279668045},
    {"one chain of 1001", 1, 1001, 15, 832.111179533395, 1.00620294101156, 278.520538708791, 554.346236733475,
     0.0620081337037907},
    {"0/1 indicator", 4, 1000, 16, 1628, 1.00176217966761, 768.386612275886, kNA, 0.0177251104534562},
    {"0/1, two chains stuck at 0", 4, 200, 17, 121, 1.12206641568247, 23.9149136890499, kNA, 0.0733119515074017},
    {"one chain of 7", 1, 7, 18, 5.19481975594394, 0.87210369425215, 3, 3, 0.72182146223528},
    {"AR(1) 0.9, 4 x 25000", 4, 25000, 19, 80429.9402473124, 1.00049650815476, 5155.31206929339, 10954.2526986391,
     0.0140258201433453},
};

::testing::AssertionResult near(double actual, double expected, double tolerance = 1e-6) {
    // The tolerance is relative, so an expected 0 demands exactly 0. A NaN result for a finite
    // expectation fails, as the comparison with NaN is false.
    if (std::isnan(expected) ? std::isnan(actual) : std::fabs(actual - expected) <= tolerance * std::fabs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(15) << actual << " instead of " << expected;
}

class PosteriorReference : public ::testing::TestWithParam<Reference> {};

TEST_P(PosteriorReference, MatchesRhatEssAndMcse) {
    const Reference& r = GetParam();
    const Draws x = draws_of(r);
    double abs_sum = 0;
    for (const auto& chain : x)
        for (double v : chain) abs_sum += std::fabs(v);
    // Stops the case here, so that a difference in the generator is not mistaken for an error in
    // the diagnostics.
    ASSERT_TRUE(near(abs_sum, r.abs_sum, 1e-12)) << "the draws are not the R script's";

    EXPECT_TRUE(near(rhat(x), r.rhat)) << "rhat";
    EXPECT_TRUE(near(ess_bulk(x), r.ess_bulk)) << "ess_bulk";
    EXPECT_TRUE(near(ess_tail(x), r.ess_tail)) << "ess_tail";
    EXPECT_TRUE(near(mcse_mean(x), r.mcse_mean)) << "mcse_mean";
    // The combined function must give the same values as the separate ones.
    const Convergence all = convergence(x);
    EXPECT_TRUE(near(all.rhat, r.rhat)) << "convergence().rhat";
    EXPECT_TRUE(near(all.ess_bulk, r.ess_bulk)) << "convergence().ess_bulk";
    EXPECT_TRUE(near(all.ess_tail, r.ess_tail)) << "convergence().ess_tail";
}

INSTANTIATE_TEST_SUITE_P(Diagnostics, PosteriorReference, ::testing::ValuesIn(kReferences),
                         [](const ::testing::TestParamInfo<Reference>& param_info) {
                             std::string name;
                             // GoogleTest does not accept spaces or punctuation in test names, so
                             // only letters and digits are kept: "AR(1) 0.95" becomes AR1095.
                             // Names in the table must still differ after this.
                             for (const char* p = param_info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

const Reference& reference(const std::string& name) {
    for (const Reference& r : kReferences)
        if (name == r.name) return r;
    throw std::logic_error("no such case: " + name);
}

// Rank-based diagnostics do not see the scale; posterior tests the raw draws
// for constancy (range below 2^-52) only for tail-ESS and mcse_mean.
TEST(Diagnostics, TinyScaleKeepsBulkEssButNotTailEssOrMcse) {
    const Reference& r = reference("iid normal");
    Draws x = draws_of(r);
    // A positive factor leaves the order of the draws, and so their ranks, as it was, while the
    // range falls to around 1e-19, far below 2^-52, about 2.2e-16.
    for (auto& chain : x)
        for (double& v : chain) v *= 1e-20;
    EXPECT_TRUE(near(ess_bulk(x), r.ess_bulk));
    EXPECT_TRUE(std::isnan(ess_tail(x)));
    EXPECT_TRUE(std::isnan(mcse_mean(x)));
}

TEST(Diagnostics, NonFiniteDrawOrNoDrawGivesNaN) {
    const Draws good = draws_of(reference("iid normal"));
    const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), kNA};
    // No chain at all, and two chains without draws; the loop adds three cases that each have a
    // single bad value in the middle of the third chain.
    std::vector<Draws> cases = {{}, {{}, {}}};
    for (double v : bad) {
        Draws x = good;
        x[2][517] = v;
        cases.push_back(x);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_TRUE(std::isnan(rhat(cases[i])));
        EXPECT_TRUE(std::isnan(ess_bulk(cases[i])));
        EXPECT_TRUE(std::isnan(ess_tail(cases[i])));
        EXPECT_TRUE(std::isnan(mcse_mean(cases[i])));
        const Convergence all = convergence(cases[i]);
        EXPECT_TRUE(std::isnan(all.rhat) && std::isnan(all.ess_bulk) && std::isnan(all.ess_tail));
    }
}

TEST(Diagnostics, ChainsOfUnequalLengthAreRefused) {
    const Draws x = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}};
    EXPECT_THROW(rhat(x), std::invalid_argument);
    EXPECT_THROW(ess_bulk(x), std::invalid_argument);
    EXPECT_THROW(ess_tail(x), std::invalid_argument);
    EXPECT_THROW(mcse_mean(x), std::invalid_argument);
    EXPECT_THROW(convergence(x), std::invalid_argument);
}

// 10^5 draws: the autocovariances go through the FFT, not a loop over lags.
// Halves of 1,250 draws are padded to 4,096 (12 stages of 2,048
// butterflies), of 12,500 to 32,768 (15 stages of 16,384): ten times the
// draws is 8 x 15 / 12 = 10 times the work, where a loop over lags would be
// 100 times. (The speed itself is bench/kernels_bench's Convergence.)
TEST(Diagnostics, AutocovarianceWorkGrowsAsNLogNNotAsTheSquare) {
    const Reference& r = reference("AR(1) 0.9, 4 x 25000");
    const Draws x = draws_of(r);
    Draws tenth;
    for (const auto& chain : x) tenth.emplace_back(chain.begin(), chain.begin() + 2500);
    // Both calls on x add to the same counters, so the totals cover convergence() and mcse_mean()
    // together.
    DiagnosticsWork big, small;
    const Convergence all = convergence(x, &big);
    const double mcse = mcse_mean(x, &big);
    convergence(tenth, &small);
    mcse_mean(tenth, &small);
    EXPECT_TRUE(near(all.ess_tail, r.ess_tail));
    EXPECT_TRUE(near(mcse, r.mcse_mean));
    // Bulk-ESS, the two tail indicators and the mean: 4 ESS of 8 halves,
    // two halves a transform pair.
    EXPECT_EQ(big.transforms, 32u);
    // The number of transforms does not depend on the chain length, so the ratio below reflects
    // only the size of each transform.
    EXPECT_EQ(small.transforms, 32u);
    // Stops the test before a division by zero if no work was counted.
    ASSERT_GT(small.butterflies, 0u);
    const double ratio = static_cast<double>(big.butterflies) / static_cast<double>(small.butterflies);
    EXPECT_DOUBLE_EQ(ratio, 8.0 * 15 / 12);
    EXPECT_LT(ratio, 20.0);
}

struct QuantileCase {
    double p, z;
};

// R's qnorm, from tests/reference/diagnostics.R.
const QuantileCase kQnorm[] = {
    {1e-300, -37.047096299361201},
    {9.9999999999999995e-21, -9.2623400897984052},
    {9.9999999999999994e-12, -6.7060231554951359},
    {1.0000000000000001e-05, -4.2648907939228256},
    {0.001, -3.0902323061678132},
    {0.025000000000000001, -1.9599639845400538},
    {0.074899999999999994, -1.4402382675279632},
    {0.0751, -1.4388253927525398},
    {0.20000000000000001, -0.84162123357291418},
    {0.5, 0},
    {0.59999999999999998, 0.25334710313579978},
    {0.90000000000000002, 1.2815515655446008},
    {0.97499999999999998, 1.9599639845400536},
    {0.99999899999999997, 4.7534243088170891},
    {0.99999999999900002, 7.0344869100478356},
};

TEST(NormalQuantile, MatchesRQnormToFullPrecision) {
    // 4e-16 is less than two spacings of doubles just above 1 (2.2e-16 each), so the match is
    // close to the last bit; for p = 0.5 the result must be exactly 0.
    for (const QuantileCase& c : kQnorm) EXPECT_TRUE(near(normal_quantile(c.p), c.z, 4e-16)) << "p = " << c.p;
}

TEST(NormalQuantile, EndsAndOutsideTheUnitInterval) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(normal_quantile(0.0), -inf);
    EXPECT_EQ(normal_quantile(1.0), inf);
    // Even the slightest step below 0 must give NaN, not the minus infinity that belongs to 0
    // itself.
    EXPECT_TRUE(std::isnan(normal_quantile(-1e-300)));
    EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
    EXPECT_TRUE(std::isnan(normal_quantile(kNA)));
    // Symmetry up to the rounding of 1 - p.
    EXPECT_DOUBLE_EQ(normal_quantile(0.3), -normal_quantile(0.7));
}

}  // namespace
}  // namespace tovik

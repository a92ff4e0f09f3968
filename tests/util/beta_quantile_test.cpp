// The Beta distribution function and its quantiles against closed forms
// and against a quadrature of the density (tests/jeffreys_reference.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "jeffreys_reference.hpp"
#include "util/beta_quantile.hpp"

namespace tovik::testing {
namespace {

TEST(BetaQuantile, ClosedForms) {
    struct Case {
        const char* what;
        double a, b, u, x;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        // The arcsine law: x = sin^2(pi u / 2).
        {"arcsine 2.5 %", 0.5, 0.5, 0.025, std::pow(std::sin(pi * 0.025 / 2), 2)},
        {"arcsine 30 %", 0.5, 0.5, 0.3, std::pow(std::sin(pi * 0.3 / 2), 2)},
        {"arcsine 97.5 %", 0.5, 0.5, 0.975, std::pow(std::sin(pi * 0.975 / 2), 2)},
        // Beta(a, 1): x = u^(1/a); Beta(1, b): x = 1 - (1 - u)^(1/b).
        {"Beta(1/2, 1)", 0.5, 1, 0.2, 0.04},
        {"Beta(3, 1)", 3, 1, 0.125, 0.5},
        {"Beta(1, 2.5)", 1, 2.5, 0.6, 1 - std::pow(0.4, 1 / 2.5)},
        // Beta(2, 2): F(x) = 3x^2 - 2x^3, F(0.2) = 0.104, and its median 1/2.
        {"Beta(2, 2) at 0.104", 2, 2, 0.104, 0.2},
        {"Beta(2, 2) median", 2, 2, 0.5, 0.5},
        // Beta(1/2, 3/2): F(x) = (2/pi)(asin sqrt x + sqrt(x (1 - x))), at x = 1/4.
        {"Beta(1/2, 3/2)", 0.5, 1.5, (2 / pi) * (pi / 6 + std::sqrt(3.0) / 4), 0.25},
        {"Beta(3/2, 1/2)", 1.5, 0.5, 1 - (2 / pi) * (pi / 6 + std::sqrt(3.0) / 4), 0.75},
        {"u = 0", 2, 3, 0, 0},
        {"u = 1", 2, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(beta_quantile(c.u, c.a, c.b), c.x, 1e-12 * std::max(c.x, 1e-3));
        EXPECT_NEAR(beta_cdf(c.x, c.a, c.b), c.u, 1e-12);
    }
    EXPECT_TRUE(std::isnan(beta_quantile(0.5, 0, 1)));
    EXPECT_TRUE(std::isnan(beta_quantile(1.5, 1, 1)));
}

TEST(BetaQuantile, FarTailsOfJeffreysShapes) {
    // No sample of 1,000 (or all of them): the tails of Beta(1/2, 1000.5)
    // and its mirror, against the quadrature.
    struct Case {
        int c, d;
        double u;
    };
    const Case cases[] = {{0, 1000, 0.025}, {0, 1000, 0.975}, {1000, 0, 0.025}, {3, 40, 0.975}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c) + " of " + std::to_string(c.c + c.d));
        const double want = jeffreys_reference_quantile(c.u, c.c, c.d);
        EXPECT_NEAR(beta_quantile(c.u, c.c + 0.5, c.d + 0.5), want, 1e-9 * std::min(want, 1 - want));
    }
}

}  // namespace
}  // namespace tovik::testing

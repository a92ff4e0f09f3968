// The gain a birth weighs its candidates by when the new set's mean is not
// yet drawn: the likelihood ratio integrated over the mean's normal prior,
// against a quadrature of that integral written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fast/informed_moves.hpp"

namespace tovik::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// log ∫ N(m; c, p) exp(f(m)) dm over [a, b] by Simpson's rule.
double log_integral(const std::function<double(double)>& f, double c, double p, double a, double b) {
    const int steps = 200000;
    const double h = (b - a) / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double m = a + h * i;
        const double w = i == 0 || i == steps ? 1 : (i % 2 == 1 ? 4 : 2);
        const double z = (m - c) / p;
        sum += w * std::exp(f(m) - 0.5 * z * z) / (p * std::sqrt(2 * kPi));
    }
    return std::log(sum * h / 3);
}

struct Case {
    const char* name;
    bool binary;
    double n, s, outside, sd, centre, prior_sd;
    double tolerance;  // exact for a quantitative trait; a normal approximation for a 0/1 one
};

TEST(InformedGain, MarginalIsTheLikelihoodRatioIntegratedOverThePrior) {
    const Case cases[] = {
        {"quantitative, mean above the baseline", false, 40, 52.0, 1.0, 0.8, 0.5, 1.5, 1e-6},
        {"quantitative, mean below the baseline", false, 12, -3.0, 0.2, 1.3, 0.0, 0.7, 1e-6},
        {"quantitative, one individual", false, 1, 2.5, 0.0, 1.0, 0.0, 2.0, 1e-6},
        {"quantitative, far from the prior's centre", false, 300, 900.0, 2.0, 1.0, -1.0, 0.5, 1e-6},
        {"0/1, a share above the baseline's", true, 200, 90, 0.3, 1.0, 0.5, 0.4, 0.05},
        {"0/1, a share below the baseline's", true, 500, 100, 0.3, 1.0, 0.3, 0.3, 0.05},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The log-likelihood of the n individuals at mean m less at the baseline's.
        std::function<double(double)> ratio;
        double a, b;
        if (k.binary) {
            ratio = [&](double m) {
                return k.s * std::log(m / k.outside) + (k.n - k.s) * std::log((1 - m) / (1 - k.outside));
            };
            a = 1e-9;
            b = 1 - 1e-9;
        } else {
            // Σ (y - m0)² - (y - m)² over 2 sd², from n and Σ y only.
            ratio = [&](double m) { return (m - k.outside) * (2 * k.s - k.n * (m + k.outside)) / (2 * k.sd * k.sd); };
            a = k.centre - 12 * k.prior_sd;
            b = k.centre + 12 * k.prior_sd;
        }
        const double lo = k.binary ? 0.0 : -1e9, hi = k.binary ? 1.0 : 1e9;
        const fast::Gain gain = fast::Gain::marginal(k.binary, k.outside, k.sd, k.centre, k.prior_sd, lo, hi);
        EXPECT_NEAR(gain(k.n, k.s), log_integral(ratio, k.centre, k.prior_sd, a, b), k.tolerance);
    }
    // No individual: nothing changes.
    EXPECT_EQ(fast::Gain::marginal(false, 0.0, 1.0, 0.0, 1.0, -1e9, 1e9)(0, 0), 0.0);
    EXPECT_EQ(fast::Gain::marginal(true, 0.4, 1.0, 0.5, 0.3, 0.0, 1.0)(0, 0), 0.0);
}

}  // namespace
}  // namespace tovik::testing

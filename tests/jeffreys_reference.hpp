// Quantiles of Beta(c + 1/2, d + 1/2), the Jeffreys law of a share after c
// of c + d samples, computed without tovik's code: with x = sin^2(theta)
// the density is 2 sin^2c cos^2d / B, smooth on [0, pi/2], so Simpson's
// rule gives the distribution function and a bisection on theta inverts it.
#pragma once
#include <cmath>
#include <numbers>

namespace tovik::testing {

inline double jeffreys_reference_cdf(double phi, int c, int d, int steps = 4000) {
    const auto f = [&](double t) { return std::pow(std::sin(t), 2 * c) * std::pow(std::cos(t), 2 * d); };
    const auto simpson = [&](double to) {
        const double h = to / steps;
        double s = f(0) + f(to);
        for (int k = 1; k < steps; ++k) s += f(k * h) * (k % 2 ? 4 : 2);
        return s * h / 3;
    };
    return simpson(phi) / simpson(std::numbers::pi / 2);
}

inline double jeffreys_reference_quantile(double u, int c, int d) {
    // The rule is most accurate with the peak of the density near 0.
    if (c > d) return 1 - jeffreys_reference_quantile(1 - u, d, c);
    double lo = 0, hi = std::numbers::pi / 2;
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        (jeffreys_reference_cdf(mid, c, d) < u ? lo : hi) = mid;
    }
    const double s = std::sin(0.5 * (lo + hi));
    return s * s;
}

}  // namespace tovik::testing

/*
 * Evaluates the beta distribution function by a continued fraction and inverts it by a root
 * search. Both public functions settle bad arguments and the end points first, then go through
 * cdf_of_logs, which takes x along with its two logs. beta_quantile repeats that evaluation at
 * every step of its search.
 */
#include "util/beta_quantile.hpp"

#include <cmath>
#include <limits>

namespace tovik {

namespace {

// log B(a, b).
double log_beta(double a, double b) { return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b); }

// The continued fraction of I_x(a, b) (Numerical Recipes' betacf).
double continued_fraction(double x, double a, double b) {
    constexpr double tiny = 1e-300, eps = 1e-16;
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1, d = 1 - qab * x / qap;
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        // Each pass takes two terms of the fraction, this one and the one of opposite form below;
        // convergence is judged after the second.
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < eps) break;
    }
    return h;
}

// I_x(a, b) from log x and log(1 - x), so that x near 0 or 1 keeps its digits.
double cdf_of_logs(double x, double log_x, double log_1mx, double a, double b) {
    const double front = std::exp(a * log_x + b * log_1mx - log_beta(a, b));
    // For a = 2, b = 6 the switch lies at 3 / 10: x = 0.2 is evaluated directly, x = 0.5 through
    // the swapped arguments.
    if (x < (a + 1) / (a + b + 2)) return front * continued_fraction(x, a, b) / a;
    return 1 - front * continued_fraction(1 - x, b, a) / b;
}

}  // namespace

double beta_cdf(double x, double a, double b) {
    // The negated comparisons also reject NaN parameters.
    if (!(a > 0) || !(b > 0) || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return cdf_of_logs(x, std::log(x), std::log1p(-x), a, b);
}

double beta_quantile(double u, double a, double b) {
    if (!(a > 0) || !(b > 0) || !(u >= 0 && u <= 1)) return std::numeric_limits<double>::quiet_NaN();
    if (u == 0) return 0;
    if (u == 1) return 1;
    // On t = logit x: dI/dt = x^a (1 - x)^b / B(a, b), never zero inside.
    const double lb = log_beta(a, b);
    double lo = -745, hi = 745, t = 0;
    for (int it = 0; it < 400; ++it) {
        // Both logs come straight from t, since 1 - x would lose its digits once x rounds close to
        // 1.
        const double log_x = -std::log1p(std::exp(-t)), log_1mx = -std::log1p(std::exp(t));
        const double x = std::exp(log_x);
        // The function rises with t, so the sign of g tells which end of the bracket moves up to
        // t.
        const double g = cdf_of_logs(x, log_x, log_1mx, a, b) - u;
        if (g == 0) break;
        (g < 0 ? lo : hi) = t;
        const double slope = std::exp(a * log_x + b * log_1mx - lb);
        double next = t - g / slope;
        // Bisects when the Newton step leaves the bracket. The negated test also catches a NaN
        // step, as from a slope that underflowed to 0.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - t) <= 1e-15 * (1 + std::fabs(t)) || hi - lo <= 1e-15 * (1 + std::fabs(t))) {
            t = next;
            break;
        }
        t = next;
    }
    return 1 / (1 + std::exp(-t));
}

}  // namespace tovik

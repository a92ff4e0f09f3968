/*
 * Turns series of function values into p-values and decides which of them are off. Each against_
 * call reduces a chain to batch means, forms a z-score, takes its tail from Student's t and stores
 * a row; rejected then judges all stored rows together, so it belongs after the last of these
 * calls. Run length and seeds can be changed through environment variables.
 */
#include "law_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace tovik::testing {

int law_samples(int n) {
    // TOVIK_LAW_SCALE multiplies the samples (bench/law runs the long
    // versions with it).
    double scale = 1;
    // Text that is not a number reads as 0 and so ends up as the smallest scale, 0.01.
    if (const char* s = std::getenv("TOVIK_LAW_SCALE")) scale = std::max(std::atof(s), 0.01);
#ifdef TOVIK_LAW_SANITIZE
    scale /= 8;
#endif
    // The floor leaves 100 values in each of the default 50 batches, however small the scale.
    return std::max(static_cast<int>(n * scale), 5000);
}

std::uint32_t law_seed(std::uint32_t base) {
    const char* s = std::getenv("TOVIK_LAW_SEED");
    // The product wraps as unsigned arithmetic; a setting of 0 gives the same seed as none.
    return s ? base + static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10)) * 7919u : base;
}

// Successive sweeps are correlated, so their plain variance would understate the error; means of
// long batches are close to independent. Values left over after equal batches are dropped: 5010
// values in 50 batches use the first 5000. Needs at least two batches and one value in each.
BatchMean batch_mean(const std::vector<double>& x, int batches) {
    BatchMean b;
    const std::size_t len = x.size() / static_cast<std::size_t>(batches);
    std::vector<double> m(static_cast<std::size_t>(batches));
    for (std::size_t k = 0; k < m.size(); ++k)
        m[k] = std::accumulate(x.begin() + static_cast<std::ptrdiff_t>(k * len),
                               x.begin() + static_cast<std::ptrdiff_t>((k + 1) * len), 0.0) /
               static_cast<double>(len);
    b.mean = std::accumulate(m.begin(), m.end(), 0.0) / batches;
    double ss = 0;
    for (double v : m) ss += (v - b.mean) * (v - b.mean);
    // The first division gives the variance of one batch mean, the second that of their average.
    b.se = std::sqrt(ss / (batches - 1) / batches);
    b.df = batches - 1;
    return b;
}

namespace {
// Continued fraction of the regularised incomplete beta function.
double beta_fraction(double a, double b, double x) {
    // Lentz's method: c and d carry the ratios of successive numerators and denominators, and tiny
    // stands in for a value near 0 that would otherwise be divided by. Each round applies an even
    // and an odd term, and stops once the last factor is 1 to within 1e-14.
    const double tiny = 1e-300;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    d = 1 / (std::fabs(d) < tiny ? tiny : d);
    double h = d;
    for (int m = 1; m < 400; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        d = 1 / (std::fabs(d) < tiny ? tiny : d);
        c = 1 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        d = 1 / (std::fabs(d) < tiny ? tiny : d);
        c = 1 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < 1e-14) break;
    }
    return h;
}

double incomplete_beta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Built from logarithms so that large gamma values do not overflow; the returns above keep
    // log(0) out.
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly only for x below this point. Beyond it the mirror identity is
    // used, with a and b swapped and 1 - x; front is the same for both.
    if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}
}  // namespace

// At t = 0 the argument is 1 and so is the probability; for df = 1 and t = 1 it is 0.5.
double t_two_sided(double t, double df) { return incomplete_beta(df / 2, 0.5, df / (df + t * t)); }

void LawChecks::against_value(const std::string& name, const std::vector<double>& chain, double expected,
                              const std::string& departure) {
    const BatchMean b = batch_mean(chain);
    Row r{name, b.mean, expected, b.se, 0, 1, departure};
    // The standard error is 0 when all batch means are equal, as for an event that never occurred.
    // There is no z-score then: the row keeps p = 1 if the mean matches and gets p = 0 if not.
    if (b.se > 0) {
        r.z = (b.mean - expected) / b.se;
        r.p = t_two_sided(r.z, b.df);
    } else if (std::fabs(b.mean - expected) > 1e-12) {
        r.z = INFINITY;
        r.p = 0;
    }
    rows_.push_back(r);
}

void LawChecks::against_draws(const std::string& name, const std::vector<double>& chain,
                              const std::vector<double>& draws, const std::string& departure) {
    const BatchMean b = batch_mean(chain);
    const double n = static_cast<double>(draws.size());
    const double m = std::accumulate(draws.begin(), draws.end(), 0.0) / n;
    double ss = 0;
    for (double v : draws) ss += (v - m) * (v - m);
    // The draws are independent, so the ordinary variance of a mean applies and adds to the
    // chain's squared error.
    const double se2 = ss / (n - 1) / n;
    const double se = std::sqrt(b.se * b.se + se2);
    Row r{name, b.mean, m, se, 0, 1, departure};
    if (se > 0) {
        r.z = (b.mean - m) / se;
        // The chain's batches carry most of the variance: their degrees of
        // freedom, the smaller count, keep the tail conservative.
        r.p = t_two_sided(r.z, b.df);
    } else if (std::fabs(b.mean - m) > 1e-12) {
        r.z = INFINITY;
        r.p = 0;
    }
    rows_.push_back(r);
}

std::vector<std::string> LawChecks::rejected(double alpha) const {
    std::vector<std::size_t> idx;
    for (std::size_t j = 0; j < rows_.size(); ++j)
        if (rows_[j].departure.empty()) idx.push_back(j);
    // Holm compares the smallest p with alpha / m, the next with alpha / (m - 1), and stops at the
    // first that passes. At alpha 0.01, p-values 0.001, 0.006 and 0.008 meet limits 0.0033, 0.005
    // and 0.01: only the first is rejected, as the second ends the search.
    std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return rows_[a].p < rows_[b].p; });
    std::vector<std::string> out;
    const std::size_t m = idx.size();
    for (std::size_t j = 0; j < m; ++j) {
        if (rows_[idx[j]].p > alpha / static_cast<double>(m - j)) break;
        out.push_back(rows_[idx[j]].name);
    }
    std::printf("%s (%zu functions, Holm at %.2g)\n", title_.c_str(), m, alpha);
    for (const Row& r : rows_)
        std::printf("  %-28s %10.5f expected %10.5f  se %.5f  z %7.2f  p %.2g%s%s\n", r.name.c_str(), r.estimate,
                    r.expected, r.se, r.z, r.p, r.departure.empty() ? "" : "  known departure: ", r.departure.c_str());
    return out;
}

}  // namespace tovik::testing

#include "convergence/diagnostics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Half-chains (or any columns of equal length), [column][draw].
using Columns = std::vector<std::vector<double>>;

// Draws per chain; throws when the chains differ in length.
std::size_t chain_length(const Draws& draws) {
    const std::size_t n = draws.empty() ? 0 : draws.front().size();
    for (std::size_t c = 1; c < draws.size(); ++c)
        if (draws[c].size() != n)
            throw std::invalid_argument("convergence diagnostics: chain " + std::to_string(c) + " has " +
                                        std::to_string(draws[c].size()) + " draws, chain 0 has " + std::to_string(n));
    return n;
}

// NaN for every diagnostic: no draws, or a draw that is NaN or infinite.
bool unusable(const Draws& draws) {
    if (chain_length(draws) == 0) return true;
    for (const auto& chain : draws)
        for (double x : chain)
            if (!std::isfinite(x)) return true;
    return false;
}

// posterior's is_constant: the range is below the double epsilon.
bool is_constant(const Columns& x) {
    double lo = x.front().front(), hi = lo;
    for (const auto& col : x)
        for (double v : col) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return std::fabs(hi - lo) < DBL_EPSILON;
}

std::vector<double> pooled(const Columns& x) {
    std::vector<double> all;
    for (const auto& col : x) all.insert(all.end(), col.begin(), col.end());
    return all;
}

// As R's mean: the sum over n, corrected by the mean of the residuals.
double mean(const std::vector<double>& x) {
    const double n = static_cast<double>(x.size());
    double m = std::accumulate(x.begin(), x.end(), 0.0) / n;
    double t = 0.0;
    for (double v : x) t += v - m;
    return m + t / n;
}

// Sample variance (denominator n - 1).
double variance(const std::vector<double>& x) {
    const double m = mean(x);
    double ss = 0.0;
    for (double v : x) ss += (v - m) * (v - m);
    return ss / static_cast<double>(x.size() - 1);
}

// Each chain cut into its first and second half; of an odd length the middle
// draw is dropped. One draw per chain: the chains as they are.
Columns split_chains(const Columns& chains) {
    const std::size_t n = chains.front().size();
    if (n == 1) return chains;
    const std::size_t half = n / 2;
    Columns out;
    out.reserve(2 * chains.size());
    for (const auto& chain : chains) out.emplace_back(chain.begin(), chain.begin() + half);
    for (const auto& chain : chains) out.emplace_back(chain.end() - half, chain.end());
    return out;
}

// Normal scores of the joint ranks: average ranks for ties, Blom's offset,
// z = Phi^-1((r - 3/8) / (S + 1/4)).
Columns z_scale(const Columns& x) {
    const std::vector<double> all = pooled(x);
    const std::size_t s = all.size();
    std::vector<std::pair<double, std::size_t>> sorted(s);
    for (std::size_t i = 0; i < s; ++i) sorted[i] = {all[i], i};
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> z(s);
    const double c = 3.0 / 8.0;
    const double denominator = static_cast<double>(s) - 2 * c + 1;
    for (std::size_t i = 0; i < s;) {
        std::size_t j = i + 1;
        while (j < s && sorted[j].first == sorted[i].first) ++j;
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
        const double score = normal_quantile((rank - c) / denominator);
        for (std::size_t k = i; k < j; ++k) z[sorted[k].second] = score;
        i = j;
    }
    Columns out(x.size());
    auto next = z.begin();
    for (std::size_t col = 0; col < x.size(); ++col) {
        out[col].assign(next, next + static_cast<std::ptrdiff_t>(x[col].size()));
        next += static_cast<std::ptrdiff_t>(x[col].size());
    }
    return out;
}

// R's median; of an even count the mean of the two middle values, halves
// added so that it is rounded once and cannot overflow.
double median(std::vector<double> x) {
    const std::size_t half = x.size() / 2;
    std::nth_element(x.begin(), x.begin() + half, x.end());
    const double upper = x[half];
    if (x.size() % 2 == 1) return upper;
    const double lower = *std::max_element(x.begin(), x.begin() + half);
    return lower / 2 + upper / 2;
}

// R's quantile of type 7 (its default), with R's interpolation formula.
double quantile7(std::vector<double> x, double p) {
    const double index = 1 + static_cast<double>(x.size() - 1) * p;
    const double lo = std::floor(index), hi = std::ceil(index);
    const auto at_lo_pos = x.begin() + (static_cast<std::ptrdiff_t>(lo) - 1);
    std::nth_element(x.begin(), at_lo_pos, x.end());
    const double at_lo = *at_lo_pos;
    const double at_hi = hi == lo ? at_lo : *std::min_element(at_lo_pos + 1, x.end());
    if (!(index > lo && at_hi != at_lo)) return at_lo;
    const double h = index - lo;
    return (1 - h) * at_lo + h * at_hi;
}

// In-place radix-2 FFT of a fixed power-of-two size, on separate real and
// imaginary parts.
class Fft {
public:
    explicit Fft(std::size_t size) : size_(size), cos_(size / 2), sin_(size / 2) {
        for (std::size_t k = 0; k < size / 2; ++k) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
            cos_[k] = std::cos(angle);
            sin_[k] = std::sin(angle);
        }
    }
    std::size_t size() const { return size_; }

    // sign -1: forward transform; +1: inverse, without the 1/size factor.
    // Counts its butterflies into `work` when given.
    void transform(std::vector<double>& re, std::vector<double>& im, int sign, DiagnosticsWork* work) const {
        if (work) {
            ++work->transforms;
            for (std::size_t len = 2; len <= size_; len <<= 1) work->butterflies += size_ / 2;
        }
        for (std::size_t i = 1, j = 0; i < size_; ++i) {
            std::size_t bit = size_ >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j |= bit;
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        for (std::size_t len = 2; len <= size_; len <<= 1) {
            const std::size_t half = len / 2, step = size_ / len;
            for (std::size_t start = 0; start < size_; start += len)
                for (std::size_t k = 0; k < half; ++k) {
                    const double wr = cos_[k * step], wi = sign * sin_[k * step];
                    const std::size_t i = start + k, j = i + half;
                    const double vr = re[j] * wr - im[j] * wi;
                    const double vi = re[j] * wi + im[j] * wr;
                    re[j] = re[i] - vr;
                    im[j] = im[i] - vi;
                    re[i] += vr;
                    im[i] += vi;
                }
        }
    }

private:
    std::size_t size_;
    std::vector<double> cos_, sin_;
};

// Autocovariances at lags 0 .. n-1 with denominator n (posterior's
// autocovariance), [column][lag]; all zero for a constant column. The zero
// padding to twice the next power of two keeps the circular products from
// wrapping. Two columns go through one transform, one as the real and one
// as the imaginary part, their spectra taken apart by symmetry.
Columns autocovariances(const Columns& x, std::size_t padded, DiagnosticsWork* work) {
    const std::size_t n = x.front().size();
    const Fft fft(padded);
    std::vector<double> re, im;
    Columns ac(x.size(), std::vector<double>(n, 0.0));
    auto centred = [&](std::size_t c, std::vector<double>& out) {
        out.assign(padded, 0.0);
        if (c >= x.size() || std::all_of(x[c].begin(), x[c].end(), [&](double v) { return v == x[c].front(); }))
            return false;
        const double m = mean(x[c]);
        for (std::size_t i = 0; i < n; ++i) out[i] = x[c][i] - m;
        return true;
    };
    auto finish = [&](std::size_t c, const std::vector<double>& raw) {
        const double var = variance(x[c]);
        const double nd = static_cast<double>(n);
        for (std::size_t k = 0; k < n; ++k) ac[c][k] = raw[k] / raw[0] * var * (nd - 1) / nd;
    };
    for (std::size_t c = 0; c < x.size(); c += 2) {
        const bool first = centred(c, re), second = centred(c + 1, im);
        if (!first && !second) continue;
        fft.transform(re, im, -1, work);
        // Power spectra: |(Z_k + conj Z_-k) / 2|^2 of the real part,
        // |(Z_k - conj Z_-k) / 2i|^2 of the imaginary part, both even in k.
        for (std::size_t k = 0; k <= padded / 2; ++k) {
            const std::size_t j = (padded - k) % padded;
            const double sr = re[k] + re[j], di = im[k] - im[j];
            const double dr = re[k] - re[j], si = im[k] + im[j];
            re[k] = re[j] = (sr * sr + di * di) / 4;
            im[k] = im[j] = (dr * dr + si * si) / 4;
        }
        fft.transform(re, im, +1, work);
        if (first) finish(c, re);
        if (second) finish(c + 1, im);
    }
    return ac;
}

std::size_t padded_size(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return 2 * p;
}

// posterior's .ess: Geyer's initial monotone sequence on the
// autocorrelations averaged over the columns.
double ess(const Columns& x, DiagnosticsWork* work) {
    const std::size_t n = x.front().size();
    if (n < 3 || is_constant(x)) return kNaN;
    const std::size_t chains = x.size();
    const Columns acov = autocovariances(x, padded_size(n), work);
    std::vector<double> acov_mean(n, 0.0), chain_mean(chains);
    for (std::size_t c = 0; c < chains; ++c) {
        for (std::size_t k = 0; k < n; ++k) acov_mean[k] += acov[c][k];
        chain_mean[c] = mean(x[c]);
    }
    for (double& a : acov_mean) a /= static_cast<double>(chains);
    const double nd = static_cast<double>(n);
    const double mean_var = acov_mean[0] * nd / (nd - 1);
    double var_plus = mean_var * (nd - 1) / nd;
    if (chains > 1) var_plus += variance(chain_mean);
    auto rho_at = [&](std::size_t lag) { return 1 - (mean_var - acov_mean[lag]) / var_plus; };

    std::vector<double> rho(n, 0.0);
    std::size_t t = 0;
    double even = 1, odd = rho_at(1);
    rho[0] = even;
    rho[1] = odd;
    while (t + 5 < n && even + odd > 0) {
        t += 2;
        even = rho_at(t);
        odd = rho_at(t + 1);
        if (even + odd >= 0) {
            rho[t] = even;
            rho[t + 1] = odd;
        }
    }
    const std::size_t max_t = t;
    // The last even lag counts when positive, even after a negative pair.
    if (even > 0) rho[max_t] = even;
    for (t = 2; t + 2 <= max_t; t += 2)
        if (rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]) {
            rho[t] = (rho[t - 2] + rho[t - 1]) / 2;
            rho[t + 1] = rho[t];
        }
    // posterior sums rho[1:max_t], counting from 1; R's 1:0 is c(1, 0), so for
    // max_t = 0 that sum is rho[0] here, not empty.
    const double sum = max_t == 0 ? rho[0] : std::accumulate(rho.begin(), rho.begin() + max_t, 0.0);
    const double s = static_cast<double>(chains * n);
    const double tau = std::max(-1 + 2 * sum + rho[max_t], 1 / std::log10(s));
    return s / tau;
}

// posterior's .rhat of the columns.
double rhat_columns(const Columns& x) {
    const std::size_t n = x.front().size();
    if (n < 2 || is_constant(x)) return kNaN;
    std::vector<double> chain_mean(x.size()), chain_var(x.size());
    for (std::size_t c = 0; c < x.size(); ++c) {
        chain_mean[c] = mean(x[c]);
        chain_var[c] = variance(x[c]);
    }
    const double nd = static_cast<double>(n);
    const double between = nd * variance(chain_mean);
    const double within = mean(chain_var);
    return std::sqrt((between / within + nd - 1) / nd);
}

// NaN when either is NaN, as R's max and min.
double nan_max(double a, double b) { return std::isnan(a) || std::isnan(b) ? kNaN : std::max(a, b); }
double nan_min(double a, double b) { return std::isnan(a) || std::isnan(b) ? kNaN : std::min(a, b); }

double rhat_folded(const Draws& draws) {
    const double m = median(pooled(draws));
    Columns folded = draws;
    for (auto& chain : folded)
        for (double& v : chain) v = std::fabs(v - m);
    return rhat_columns(z_scale(split_chains(folded)));
}

double ess_quantile(const Draws& draws, double p, DiagnosticsWork* work) {
    const double q = quantile7(pooled(draws), p);
    Columns indicator = draws;
    for (auto& chain : indicator)
        for (double& v : chain) v = v <= q ? 1.0 : 0.0;
    return ess(split_chains(indicator), work);
}

double ess_tail_of(const Draws& draws, DiagnosticsWork* work) {
    if (unusable(draws) || is_constant(draws)) return kNaN;
    return nan_min(ess_quantile(draws, 0.05, work), ess_quantile(draws, 0.95, work));
}

}  // namespace

// R-hat and bulk-ESS look at normal scores, which are constant only when all
// draws are equal; posterior does not test the draws themselves there.
double rhat(const Draws& draws) {
    if (unusable(draws)) return kNaN;
    return nan_max(rhat_columns(z_scale(split_chains(draws))), rhat_folded(draws));
}

double ess_bulk(const Draws& draws) {
    if (unusable(draws)) return kNaN;
    return ess(z_scale(split_chains(draws)), nullptr);
}

double ess_tail(const Draws& draws) { return ess_tail_of(draws, nullptr); }

double mcse_mean(const Draws& draws, DiagnosticsWork* work) {
    if (unusable(draws)) return kNaN;
    return std::sqrt(variance(pooled(draws))) / std::sqrt(ess(split_chains(draws), work));
}

Convergence convergence(const Draws& draws, DiagnosticsWork* work) {
    if (unusable(draws)) return {kNaN, kNaN, kNaN};
    const Columns z = z_scale(split_chains(draws));
    return {nan_max(rhat_columns(z), rhat_folded(draws)), ess(z, work), ess_tail_of(draws, work)};
}

// Wichura, M. J. (1988), Algorithm AS 241: the percentage points of the
// normal distribution, Applied Statistics 37, 477-484 (PPND16).
double normal_quantile(double p) {
    if (std::isnan(p) || p < 0 || p > 1) return kNaN;
    if (p == 0) return -std::numeric_limits<double>::infinity();
    if (p == 1) return std::numeric_limits<double>::infinity();
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q *
               (((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
                    45921.953931549871457) *
                       r +
                   13731.693765509461125) *
                      r +
                  1971.5909503065514427) *
                     r +
                 133.14166789178437745) *
                    r +
                3.387132872796366608) /
               (((((((5226.495278852545925 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
                    21213.794301586595867) *
                       r +
                   5394.1960214247511077) *
                      r +
                  687.1870074920579083) *
                     r +
                 42.313330701600911252) *
                    r +
                1.0);
    }
    double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
    double value;
    if (r <= 5) {
        r -= 1.6;
        value = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                     1.27045825245236838258) *
                        r +
                    3.64784832476320460504) *
                       r +
                   5.7694972214606914055) *
                      r +
                  4.6303378461565452959) *
                     r +
                 1.42343711074968357734) /
                (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                     0.14810397642748007459) *
                        r +
                    0.68976733498510000455) *
                       r +
                   1.6763848301838038494) *
                      r +
                  2.05319162663775882187) *
                     r +
                 1.0);
    } else {
        r -= 5;
        value = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                     0.026532189526576123093) *
                        r +
                    0.29656057182850489123) *
                       r +
                   1.7848265399172913358) *
                      r +
                  5.4637849111641143699) *
                     r +
                 6.6579046435011037772) /
                (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                     7.868691311456132591e-4) *
                        r +
                    0.0148753612908506148525) *
                       r +
                   0.13692988092273580531) *
                      r +
                  0.59983220655588793769) *
                     r +
                 1.0);
    }
    return q < 0 ? -value : value;
}

}  // namespace tovik

// Means drawn from their conditional (a quantitative trait): given the
// placement, a slot's mean enters the likelihood as a normal in its members'
// residuals, so its conditional is a normal (that and the prior's) cut to
// the interval in which the ranking of the means, and so the placement,
// stays as it is. Those intervals part the line, so a draw within the
// current one keeps the posterior (a Gibbs step on a partition). A risk
// set's mean keeps its side of the baseline's without higher_mean; the
// baseline's is drawn under higher_mean only (elsewhere it moves every key).
// Also the proposal of a born set's mean (informed births): near its
// conditional given the set's members, with its density for the ratio.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fast/bitset.hpp"
#include "fast/chain.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMinusInfinity = -kInfinity;
// log of a standard normal's mass in [a, b] (a < b), from the nearer tail.
double log_normal_mass(double a, double b) {
    if (a > 0) return std::log(0.5 * (std::erfc(a / std::sqrt(2.0)) - std::erfc(b / std::sqrt(2.0))));
    if (b < 0) return log_normal_mass(-b, -a);
    return std::log1p(-0.5 * (std::erfc(-a / std::sqrt(2.0)) + std::erfc(b / std::sqrt(2.0))));
}

// The share of a born set's mean drawn from the prior, and how much wider
// than the conditional's the normal around it is.
constexpr double kPriorShare = 0.1;
constexpr double kWider = 1.25;
}  // namespace

Chain::MeanLaw Chain::birth_mean_law(const std::uint64_t* members) const {
    MeanLaw law;
    law.lo = st_.higher_mean ? std::max(mp_.lo, cur_.mean[0]) : mp_.lo;
    law.hi = mp_.hi;
    const double c = mp_.centre, p = mp_.sd;
    law.log_prior_mass = log_normal_mass((law.lo - c) / p, (law.hi - c) / p);
    if (st_.prior_only || !(power_ > 0.0) || !(law.lo < law.hi)) return law;
    // The members' count and trait sum.
    std::int64_t n = 0;
    double sum = 0;
    for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t b = members[w];
        n += std::popcount(b);
        for_each_bit(b, static_cast<std::int64_t>(w * 64),
                     [&](std::int64_t i) { sum += static_cast<double>(trait_[static_cast<std::size_t>(i)]); });
    }
    if (n == 0) return law;
    const double N = static_cast<double>(n);
    double at, v;  // the likelihood's peak and the mean's variance about it
    if (st_.binary) {
        at = std::clamp((sum + 0.5) / (N + 1.0), 1e-3, 1.0 - 1e-3);
        v = at * (1.0 - at) / (N + 1.0);
    } else {
        at = sum / N;
        v = static_cast<double>(sd_) * sd_ / N;
    }
    const double precision = power_ / v + 1.0 / (p * p);
    law.mode = (power_ * at / v + c / (p * p)) / precision;
    law.sdev = kWider / std::sqrt(precision);
    law.log_mass = log_normal_mass((law.lo - law.mode) / law.sdev, (law.hi - law.mode) / law.sdev);
    law.near = std::isfinite(law.log_mass) && std::isfinite(law.log_prior_mass);
    return law;
}

double Chain::birth_mean_log_ratio(const MeanLaw& law, double mean) const {
    if (!(mean >= law.lo && mean <= law.hi)) return kMinusInfinity;
    if (!law.near) return 0.0;
    const double c = mp_.centre, p = mp_.sd;
    const double zp = (mean - c) / p, zn = (mean - law.mode) / law.sdev;
    const double log_prior = -0.5 * zp * zp - std::log(p) - law.log_prior_mass;
    const double log_near = -0.5 * zn * zn - std::log(law.sdev) - law.log_mass;
    // log p - log(share p + (1 - share) g).
    const double d = log_near - log_prior;
    return d > 0 ? -(d + std::log1p(kPriorShare * (std::exp(-d) - 1.0)))
                 : -std::log1p((1.0 - kPriorShare) * (std::exp(d) - 1.0));
}

double Chain::ordered_means_log_normaliser(int m, double mean0) const {
    const double c = mp_.centre, p = mp_.sd, lo = mp_.lo, hi = mp_.hi;
    const double above = log_normal_mass((std::max(lo, mean0) - c) / p, (hi - c) / p);
    return above - log_normal_mass((lo - c) / p, (hi - c) / p) + std::log((m + 2.0) / (m + 1.0));
}

double Chain::draw_birth_mean(int s, const MeanLaw& law) {
    const auto S = static_cast<std::size_t>(s);
    if (!law.near || static_cast<double>(rg_.Random()) < kPriorShare) {
        update_mean_normal(s);
    } else {
        const double z = cut_normal(rg_, (law.lo - law.mode) / law.sdev, (law.hi - law.mode) / law.sdev);
        if (std::isnan(z)) return kMinusInfinity;
        prop_.mean[S] = static_cast<float>(law.mode + law.sdev * z);
    }
    return birth_mean_log_ratio(law, prop_.mean[S]);
}

void Chain::exact_means() {
    if (st_.binary || cur_.count == 1) return;
    const int count = cur_.count;
    const double s = 1.0 / static_cast<double>(tp_.kappa);
    const double centre = (st_.use_midrange ? tp_.midrange : tp_.average_mean) - centre_;
    const double var = static_cast<double>(sd_) * sd_;
    const auto A = static_cast<std::size_t>(st_.nr_adjust);
    for (int k = st_.higher_mean ? 0 : 1; k < count; ++k) {
        const auto K = static_cast<std::size_t>(k);
        const auto key = [&](int j) {
            const float m = cur_.mean[static_cast<std::size_t>(j)];
            return st_.higher_mean ? static_cast<double>(m)
                                   : (j == 0 ? 0.0 : std::fabs(static_cast<double>(m) - cur_.mean[0]));
        };
        // The interval of this slot's key between its neighbours' keys.
        const double own = key(k);
        double below = -kInfinity, above = kInfinity;
        bool tie = false;
        for (int j = 0; j < count; ++j) {
            if (j == k) continue;
            const double o = key(j);
            tie = tie || o == own;
            if (o < own) below = std::max(below, o);
            if (o > own) above = std::min(above, o);
        }
        if (tie) continue;
        double lo = tp_.trait_min, hi = tp_.trait_max;
        if (st_.higher_mean) {
            lo = std::max(lo, below);
            hi = std::min(hi, above);
        } else {
            const double m0 = cur_.mean[0];
            if (cur_.mean[K] > cur_.mean[0]) {
                lo = std::max(lo, m0 + below);
                hi = std::min(hi, m0 + above);
            } else {
                lo = std::max(lo, m0 - above);
                hi = std::min(hi, m0 - below);
            }
        }
        if (!(lo < hi)) continue;
        // The conditional of the centred mean: its prior's normal and, but
        // for a prior-only chain, the likelihood's (at the chain's power) in
        // the members' residuals.
        double precision = 1.0 / (s * s), weighted = centre / (s * s);
        if (!st_.prior_only) {
            const double* t = slot_stats(stats_, k);
            double L = t[1];
            for (std::size_t j = 0; j < A; ++j) L -= static_cast<double>(adjust_[j]) * t[3 + j];
            precision += power_ * t[0] / var;
            weighted += power_ * L / var;
        }
        const double mu = weighted / precision, sdev = 1.0 / std::sqrt(precision);
        const double z = cut_normal(rg_, (lo - centre_ - mu) / sdev, (hi - centre_ - mu) / sdev);
        if (std::isnan(z)) continue;
        prop_.mean[K] = static_cast<float>(centre_ + mu + sdev * z);
        // Rounded to a float, the draw must still lie in the interval.
        const double now = prop_.mean[K];
        const bool inside =
            now >= tp_.trait_min && now <= tp_.trait_max &&
            (st_.higher_mean ? now > below && now < above
                             : ((cur_.mean[K] > cur_.mean[0]) == (now > cur_.mean[0]) &&
                                std::fabs(now - cur_.mean[0]) > below && std::fabs(now - cur_.mean[0]) < above));
        ++proposed[static_cast<std::size_t>(MoveKind::mean)];
        if (!inside || (count > 2 && order(k) == 1)) {
            reject();
            continue;
        }
        ++accepted[static_cast<std::size_t>(MoveKind::mean)];
        cur_.mean[K] = prop_.mean[K];
        like_ = st_.prior_only ? like_ : likelihood(cur_, stats_, sd_, adjust_);
    }
}

}  // namespace tovik::fast

/*
 * Computes the prior law from its formulas, as exact probabilities and numerical integrals, and
 * also draws states from it directly. The PriorLaw constructor tabulates the chances of each
 * number of sets and conditions and the normalising integrals, which the distribution functions of
 * the means then divide by. A state from draw has no slots: assign_slots works them out from the
 * data columns, and they must be stored in the state before draw_trait or log_likelihood reads it.
 * Slot 0 is the baseline and slot s is entry s - 1 of the sets throughout.
 */
#include "law_reference.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tovik::testing {

// The constant factor p is left out because the division by the sum cancels it. With p = 0.5 and j
// from 1 to 3 the weights 0.5, 0.25 and 0.125 become 4/7, 2/7 and 1/7. An empty range gives an
// empty vector.
std::vector<double> truncated_geometric(double p, int lo, int hi) {
    std::vector<double> w;
    for (int j = lo; j <= hi; ++j) w.push_back(std::pow(1 - p, j));
    const double sum = std::accumulate(w.begin(), w.end(), 0.0);
    for (double& v : w) v /= sum;
    return w;
}

PriorLaw::PriorLaw(const Settings& set, int allow_four, double lo, double hi,
                   std::vector<std::pair<double, double>> factors)
    : P_(set.nr_snp + set.nr_env), nr_snp_(set.nr_snp), max_active_(set.the_max_active), allow_four_(allow_four != 0),
      higher_(set.higher_mean != 0), lo_(lo), hi_(hi), c_(lo + (hi - lo) / 2),
      s_((hi - lo) * (hi - lo) / set.kappa_multi), max_sd_(set.the_max_varians), factors_(std::move(factors)) {
    // The settings count slots with the baseline among them, while sets_ is indexed by the number
    // of risk sets. A minimum of 1 slot makes entry 0 mean no risk set; a minimum of 3 puts two
    // zeros in front, so that the first possible count is entry 2. The shift by one does not alter
    // the chances, since they are normalised.
    sets_ = truncated_geometric(set.riskset_prior_p, set.min_riskset, set.max_riskset);
    if (set.min_riskset > 1) sets_.insert(sets_.begin(), static_cast<std::size_t>(set.min_riskset - 1), 0.0);
    conds_ = truncated_geometric(set.active_prior_p, 1, max_active_);
    // Has to follow the padding of sets_, so that norm_[m] belongs to m risk sets, and needs the
    // range, centre and SD already set.
    for (std::size_t m = 0; m < sets_.size(); ++m)
        norm_.push_back(integrate(static_cast<int>(m), [](double) { return 1.0; }));
}

// Given k conditions, drawn as distinct parameters with equal chances, a parameter is among them
// with chance k / P_. For P_ = 4 and chances 0.5, 0.3 and 0.2 of one to three conditions this
// gives 0.125 + 0.15 + 0.15 = 0.425.
double PriorLaw::inclusion() const {
    double e = 0;
    for (std::size_t k = 0; k < conds_.size(); ++k) e += conds_[k] * static_cast<double>(k + 1) / P_;
    return e;
}

// Left without its normalising constant, which cancels against norm_; the peak is therefore 1, a
// bound that draw relies on.
double PriorLaw::phi(double x) const { return std::exp(-0.5 * ((x - c_) / s_) * ((x - c_) / s_)); }

// The interval is cut to the trait range and the result divided by the mass of that range, so
// mass(lo_, hi_) is 1 and an empty or reversed interval gives 0.
double PriorLaw::mass(double a, double b) const {
    a = std::max(a, lo_);
    b = std::min(b, hi_);
    if (b <= a) return 0;
    const double r = s_ * std::sqrt(2.0);
    return 0.5 * (std::erf((b - c_) / r) - std::erf((a - c_) / r)) /
           (0.5 * (std::erf((hi_ - c_) / r) - std::erf((lo_ - c_) / r)));
}

template <class F>
double PriorLaw::integrate(int n, F f) const {
    // Simpson's rule over the trait range; Z = 1 everywhere without the
    // ordering of the means.
    const int N = 4000;
    // Simpson's weights 1, 4, 2, ..., 4, 1 need an even number of steps.
    const double h = (hi_ - lo_) / N;
    double sum = 0;
    for (int i = 0; i <= N; ++i) {
        const double x = lo_ + i * h;
        // At x = hi_ the mass is 0, and pow(0, 0) = 1 keeps the case of no risk sets right there.
        const double z = higher_ ? std::pow(mass(x, hi_), n) : 1.0;
        const double w = (i == 0 || i == N) ? 1 : (i % 2 ? 4 : 2);
        sum += w * phi(x) * z * f(x);
    }
    return sum * h / 3;
}

// Averages over the number of risk sets, as the ordering makes the baseline's density depend on
// it. The integrand is cut at x on a fixed grid, so the result moves in steps and is exact only to
// about one grid interval.
double PriorLaw::mean0_cdf(double x) const {
    double p = 0;
    for (std::size_t m = 0; m < sets_.size(); ++m) {
        if (sets_[m] == 0) continue;
        p += sets_[m] * integrate(static_cast<int>(m), [&](double u) { return u <= x ? 1.0 : 0.0; }) / norm_[m];
    }
    return p;
}

// Keeps the cdf below u at a and at or above u at b, for u between 0 and 1. Sixty halvings shrink
// the bracket to the limit of double precision.
double PriorLaw::mean0_quantile(double u) const {
    double a = lo_, b = hi_;
    for (int i = 0; i < 60; ++i) {
        const double mid = (a + b) / 2;
        (mean0_cdf(mid) < u ? a : b) = mid;
    }
    return (a + b) / 2;
}

double PriorLaw::difference_cdf(double t) const {
    // Given m >= 1 sets: the baseline's density phi Z^m / norm, set 1 given
    // the baseline restricted to the range (and above the baseline).
    double p = 0, w = 0;
    // Under the ordering, set 1 given a baseline u has density phi / Z(u) above u. That divisor
    // takes one factor from Z^m, hence the power m - 1, and no division by a Z of 0 arises at the
    // top of the range. Dividing by w at the end conditions on there being a set.
    for (std::size_t m = 1; m < sets_.size(); ++m) {
        const int n = static_cast<int>(m);
        const double part = integrate(n - (higher_ ? 1 : 0), [&](double u) {
            const double from = higher_ ? u : lo_;
            return mass(from, u + t) / (higher_ ? 1.0 : mass(lo_, hi_));
        });
        p += sets_[m] * part / norm_[m];
        w += sets_[m];
    }
    return p / w;
}

LawState PriorLaw::draw(std::mt19937_64& g) const {
    std::uniform_real_distribution<double> U(0, 1);
    // Picks an index by taking the chances off u in turn: with 0.5, 0.3 and 0.2, u = 0.6 leaves
    // 0.1 and then -0.2, so index 1. The last index catches a sum that rounding leaves just short
    // of 1.
    auto pick = [&](const std::vector<double>& p) {
        double u = U(g);
        for (std::size_t j = 0; j < p.size(); ++j)
            if ((u -= p[j]) < 0) return static_cast<int>(j);
        return static_cast<int>(p.size()) - 1;
    };
    // A normal restricted to [a, hi] by rejection from a uniform.
    auto restricted = [&](double a) {
        // The largest value of phi on [a, hi_]: 1 if the centre lies inside, otherwise the value
        // at the nearer end, as phi falls away on both sides.
        const double top = (c_ >= a && c_ <= hi_) ? 1.0 : std::max(phi(a), phi(hi_));
        for (;;) {
            const double x = a + (hi_ - a) * U(g);
            if (U(g) * top <= phi(x)) return x;
        }
    };
    LawState st;
    const int m = pick(sets_);
    // The baseline mean: density phi Z^m under the ordering (rejection,
    // Z <= 1), phi alone without it.
    for (;;) {
        st.mean0 = static_cast<float>(restricted(lo_));
        if (!higher_ || U(g) <= std::pow(mass(st.mean0, hi_), m)) break;
    }
    for (int j = 0; j < m; ++j) {
        LawRiskSet rs;
        // Needs mean0 first. Since mean0 is already a float, rounding this draw to float cannot
        // take it below the baseline.
        rs.mean = static_cast<float>(restricted(higher_ ? st.mean0 : lo_));
        const int k = pick(conds_) + 1;
        std::vector<int> q(static_cast<std::size_t>(P_));
        std::iota(q.begin(), q.end(), 0);
        // The first k entries of the shuffled list are distinct parameters with equal chances; k
        // may not exceed P_.
        std::shuffle(q.begin(), q.end(), g);
        for (int c = 0; c < k; ++c) {
            const int p = q[static_cast<std::size_t>(c)];
            float v;
            if (p < nr_snp_) {
                static const int codes[] = {1, 2, 3, 5, 6, 7, 4};
                v = static_cast<float>(codes[static_cast<int>(U(g) * masks())]);
            } else {
                const auto [a, b] = factors_[static_cast<std::size_t>(p - nr_snp_)];
                // Either direction is equally likely, and the size is uniform over the factor's
                // range.
                v = static_cast<float>((U(g) < 0.5 ? -1 : 1) * (a + (b - a) * U(g)));
            }
            rs.conditions.emplace_back(p, v);
        }
        st.sets.push_back(rs);
    }
    // One minus U lies above 0, so the SD cannot be drawn as exactly 0, which log_likelihood
    // divides by.
    st.sd = static_cast<float>(max_sd_ * (1 - U(g)));
    return st;
}

// Each individual goes to the first set in ranked order whose conditions are all met, or stays in
// slot 0. Sets rank by mean under the ordering and otherwise by distance from the baseline: with a
// baseline of 1.0 and means 0.2 and 1.5, slot 1 comes first by distance (0.8 against 0.5) but slot
// 2 by mean.
std::vector<int> assign_slots(const LawState& st, const std::vector<std::vector<float>>& columns, int nr_snp,
                              bool higher_mean) {
    const std::size_t n = columns.empty() ? 0 : columns[0].size();
    std::vector<int> slot(n, 0);
    const int S = static_cast<int>(st.sets.size());
    auto key = [&](int s) {
        const float m = st.sets[static_cast<std::size_t>(s - 1)].mean;
        return higher_mean ? m : std::fabs(static_cast<float>(m - st.mean0));
    };
    std::vector<int> order(static_cast<std::size_t>(S));
    std::iota(order.begin(), order.end(), 1);
    // Highest key first, ties to the higher slot.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) != key(b) ? key(a) > key(b) : a > b; });
    for (std::size_t i = 0; i < n; ++i) {
        for (int s : order) {
            bool met = true;
            for (const auto& [q, v] : st.sets[static_cast<std::size_t>(s - 1)].conditions) {
                const float x = columns[static_cast<std::size_t>(q)][i];
                if (q < nr_snp) {
                    const int code = static_cast<int>(v);
                    const int g = static_cast<int>(x);
                    // Codes 1 to 3 ask for that genotype, 5, 6 and 7 exclude genotypes 3, 1 and 2,
                    // and 4 takes all. Genotype 2 thus meets codes 2, 4, 5 and 6.
                    const bool in = code == 4 || (code <= 3   ? g == code
                                                  : code == 5 ? g != 3
                                                  : code == 6 ? g != 1
                                                              : g != 2);
                    met = met && in;
                } else {
                    // A value of 1.5 asks for x >= 1.5 and -1.5 for x <= 1.5; the threshold itself
                    // meets both.
                    met = met && (v > 0 ? x >= v : x <= -v);
                }
            }
            if (met) {
                slot[i] = s;
                break;
            }
        }
    }
    return slot;
}

namespace {
float slot_mean(const LawState& st, int s) { return s == 0 ? st.mean0 : st.sets[static_cast<std::size_t>(s - 1)].mean; }
}  // namespace

std::vector<float> draw_trait(const LawState& st, bool binary, std::mt19937_64& g) {
    std::normal_distribution<double> N(0, 1);
    std::uniform_real_distribution<double> U(0, 1);
    std::vector<float> y;
    for (int s : st.slot) {
        const double mu = slot_mean(st, s);
        y.push_back(binary ? (U(g) < mu ? 1.0f : 0.0f) : static_cast<float>(mu + st.sd * N(g)));
    }
    return y;
}

// Needs a slot for every trait value. For a 0/1 trait the slot's mean is the chance of 1, so
// values 1 and 0 at a mean of 0.25 add log 0.25 and log 0.75; the SD is then not used.
double log_likelihood(const LawState& st, const std::vector<float>& y, bool binary) {
    double L = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double mu = slot_mean(st, st.slot[i]);
        if (binary) L += y[i] != 0 ? std::log(mu) : std::log1p(-mu);
        else L += -0.5 * std::log(2 * M_PI) - std::log(st.sd) - (y[i] - mu) * (y[i] - mu) / (2.0 * st.sd * st.sd);
    }
    return L;
}

}  // namespace tovik::testing

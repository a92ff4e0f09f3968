// The prior law of the chain written out independently of tovik's code (see
// docs/law.md): exact probabilities, numerical integrals for the means, and
// direct draws; with the assignment rule and the trait given a state, for
// the joint-distribution test.
#pragma once
#include <random>
#include <vector>

#include "law_engine.hpp"

namespace tovik::testing {

// P(j) proportional to (1 - p)^j for j = lo .. hi; entry j - lo.
std::vector<double> truncated_geometric(double p, int lo, int hi);

// The prior of a study: every part of the law in one place.
class PriorLaw {
public:
    // trait range [lo, hi], centre c, SD s of the means; factor ranges.
    PriorLaw(const Settings& set, int allow_four, double lo, double hi, std::vector<std::pair<double, double>> factors);

    int P() const { return P_; }
    // Number of risk sets (baseline not counted) 0 .. max.
    const std::vector<double>& risk_sets() const { return sets_; }
    // Number of conditions of one risk set, entry k - 1.
    const std::vector<double>& conditions() const { return conds_; }
    // Chance that one given parameter is a condition of a given risk set.
    double inclusion() const;
    int masks() const { return allow_four_ ? 7 : 6; }
    // P(baseline mean <= x).
    double mean0_cdf(double x) const;
    // Its inverse by bisection.
    double mean0_quantile(double u) const;
    // P(mean of risk set 1 - baseline mean <= t | at least one risk set).
    double difference_cdf(double t) const;
    double lo() const { return lo_; }
    double hi() const { return hi_; }
    double max_sd() const { return max_sd_; }

    // One direct draw of the prior; the slots are left empty.
    LawState draw(std::mt19937_64& g) const;

private:
    // Normal density around the centre, and the integral of it from a to b.
    double phi(double x) const;
    double mass(double a, double b) const;
    // Integral of phi(m0) Z(m0)^n f(m0) over the range, Z = mass(m0, hi).
    template <class F>
    double integrate(int n, F f) const;

    int P_, nr_snp_, max_active_;
    bool allow_four_, higher_;
    double lo_, hi_, c_, s_, max_sd_;
    std::vector<std::pair<double, double>> factors_;
    std::vector<double> sets_, conds_, norm_;  // norm_[m]: integral with Z^m
};

// The slot of every individual under the assignment rule (SNP masks,
// signed thresholds, the ranking of the means), for a state's sets.
std::vector<int> assign_slots(const LawState& st, const std::vector<std::vector<float>>& columns, int nr_snp,
                              bool higher_mean);

// Trait values drawn given the state: normal around the slot's mean with the
// state's SD, or 0/1 with the slot's mean as the chance of 1.
std::vector<float> draw_trait(const LawState& st, bool binary, std::mt19937_64& g);

// Log-likelihood of the trait given the state, in double.
double log_likelihood(const LawState& st, const std::vector<float>& y, bool binary);

}  // namespace tovik::testing

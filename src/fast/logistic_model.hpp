// The logistic risk-set model of a 0/1 trait (--model logistic):
//   logit P(y_i = 1) = alpha_slot(i) + sum_j beta_j (x_ij - mean x_j),
// the covariates centred on their means, so that an intercept is the log
// odds at the average covariates and alpha_s - alpha_0 is a risk set's log
// odds ratio against the baseline, adjusted for them.
//
// Priors (proper, so that the law tests can check them):
// - every intercept normal around c = logit(trait mean) with SD 1.5,
//   restricted to c +- 7.5 (5 SDs; the restriction keeps the mean moves'
//   draws and their error messages as they are); under higher_mean a risk
//   set's intercept lies above the baseline's;
// - beta_j normal around 0 with SD 2.5 / sd(x_j) (2.5 per SD of the
//   covariate; 2.5 where the covariate does not vary).
// The intercepts and coefficients move by random-walk steps whose widths
// are adapted during the burn-in only (toward an acceptance near 0.44),
// then held, so that the counted sweeps sample the posterior.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast/logistic_terms.hpp"
#include "fast/study.hpp"
#include "util/byte_stream.hpp"

namespace tovik::fast {

// The prior of the slot means (the normal model's, or the intercepts'):
// normal(centre, sd) restricted to [lo, hi]; `start` the baseline's start.
struct MeanPrior {
    float centre = 0, sd = 1, lo = 0, hi = 0, start = 0;
};

// A random-walk step width, adapted while `adapting`.
struct AdaptedStep {
    double width = 0.5;
    int tried = 0, taken = 0;
    void note(bool accepted, bool adapting);
};

class LogisticModel {
public:
    static constexpr double kInterceptSd = 1.5;
    static constexpr double kInterceptReach = 5.0;  // the restriction, in SDs
    static constexpr double kCoefficientScale = 2.5;

    // `trait`: the run's 0/1 trait, whose mean centres the intercepts' prior
    // (a mean of 0 or 1 is taken as 0.5 / n or 1 - 0.5 / n).
    LogisticModel(const Study& st, const std::vector<float>& trait);

    const MeanPrior& mean_prior() const { return prior_; }
    double coefficient_sd(int j) const { return coef_sd_[static_cast<std::size_t>(j)]; }
    // Logs of the prior densities up to their constants.
    double log_prior_intercept(double a) const;
    double log_prior_coefficient(int j, double b) const;

    // Without covariates, the log-likelihood of slots 0 .. count - 1 with
    // intercepts `alpha`, from the per-slot statistics (n, sum y at
    // stats[s * K], stats[s * K + 1]).
    double log_likelihood(const float* alpha, int count, const double* stats, std::size_t K) const;

    // With covariates, the individuals' terms of the likelihood (the chain's
    // committed state's, and a proposal's).
    LogisticTerms terms;

    // The step widths: the baseline's intercept, a risk set's, each coefficient's.
    AdaptedStep base, sets;
    std::vector<AdaptedStep> coef;
    bool adapting = true;

    // The steps and whether they adapt, as bytes of a chain's state (the
    // kept terms are computed afresh from the state instead).
    void save(ByteWriter& w) const;
    void load(ByteReader& r);

private:
    MeanPrior prior_;
    std::size_t n_ = 0;
    int A_ = 0;
    std::vector<double> coef_sd_;
};

// log(1 + e^x) without overflow.
inline double log1p_exp(double x) { return x > 0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

}  // namespace tovik::fast

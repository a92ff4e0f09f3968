// Logistic regression of a 0/1 trait on an intercept and the adjustment
// covariates, by iteratively reweighted least squares in double precision:
// the null model whose fitted probabilities a null-model permutation run
// draws its trait from, and the start of a logistic sampler.
#pragma once
#include <string>
#include <vector>

namespace tovik {

struct LogisticFit {
    std::vector<double> coefficients;   // intercept first, then one per covariate (logit scale)
    std::vector<double> probabilities;  // fitted P(y_i = 1), one per individual
    double deviance = 0;                // -2 log-likelihood at the fit
    int iterations = 0;                 // weighted least-squares steps taken
};

// y: n values, each 0 or 1; covariates: A columns of n values each. The
// maximum-likelihood fit of logit P(y_i = 1) = a + sum_k b_k x_ik, started at
// a = logit(mean y), b = 0; each step solves the weighted least-squares
// problem by Householder QR, halving a step that raises the deviance. It
// has converged when the linear predictor moves by less than 1e-10 (times
// 1 + its size) for every individual.
//
// Throws UserError, saying which covariate (numbered from 1):
// - when y has no 1 or no 0 (nothing to fit), or a value that is not 0 or 1;
// - when a covariate is collinear with the intercept and the others (the
//   rule of fit_null_model);
// - on separation: when a linear predictor passes 30 in size (a fitted
//   probability within 1e-13 of 0 or 1), or no convergence in 100 steps, the
//   maximum-likelihood estimate does not exist; the covariate named is the
//   one whose coefficient times its standard deviation is largest then.
// std::invalid_argument when a column's length differs from y's.
// `names`, when it holds one per covariate, names them in the errors:
// "covariate k (NAME)".
LogisticFit fit_logistic(const std::vector<float>& y, const std::vector<std::vector<float>>& covariates,
                         const std::vector<std::string>& names = {});

}  // namespace tovik

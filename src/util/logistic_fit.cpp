/*
 * Fits the logistic model by repeated weighted least squares. fit_logistic checks the trait, has
 * fit_null_model check the design, and starts from the intercept alone. A step turns the current
 * linear predictor into weights and a working response, solves for new coefficients, and is
 * shortened, up to a limit, while the deviance rises. Coefficients, predictor and deviance are
 * replaced together because the next step reads all three. The loop ends in a converged fit or in
 * separated(), which throws.
 */
#include "util/logistic_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "util/console.hpp"
#include "util/householder.hpp"
#include "util/least_squares.hpp"

namespace tovik {
namespace {

constexpr int kMaxSteps = 100;
constexpr double kSeparated = 30.0;  // |eta| beyond this: a probability within 1e-13 of 0 or 1
constexpr double kConverged = 1e-10;

// Each branch exponentiates a number that is not positive. The one formula e^eta / (1 + e^eta)
// would give inf / inf, a NaN, at eta = 800.
double expit(double eta) { return eta >= 0 ? 1 / (1 + std::exp(-eta)) : std::exp(eta) / (1 + std::exp(eta)); }

// -2 log-likelihood, with log(1 + e^x) kept accurate at both ends.
double deviance_of(const std::vector<float>& y, const std::vector<double>& eta) {
    double d = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double e = eta[i];
        const double log1pexp = e > 0 ? e + std::log1p(std::exp(-e)) : std::log1p(std::exp(e));
        // A case adds 2 log(1 + e^-eta) and a control 2 log(1 + e^eta); at eta = 0 both add 2 log
        // 2 = 1.386.
        d += 2 * (log1pexp - (y[i] != 0 ? e : 0.0));
    }
    return d;
}

std::vector<double> predictor(const std::vector<std::vector<float>>& x, const std::vector<double>& beta,
                              std::size_t n) {
    std::vector<double> eta(n, beta[0]);
    for (std::size_t k = 0; k < x.size(); ++k)
        for (std::size_t i = 0; i < n; ++i) eta[i] += beta[k + 1] * static_cast<double>(x[k][i]);
    return eta;
}

double sd_of(const std::vector<float>& x) {
    double m = 0;
    for (float v : x) m += v;
    m /= static_cast<double>(x.size());
    double s = 0;
    for (float v : x) s += (v - m) * (v - m);
    return std::sqrt(s / static_cast<double>(x.size()));
}

[[noreturn]] void separated(const std::vector<std::vector<float>>& x, const std::vector<double>& beta,
                            const std::vector<std::string>& names) {
    std::string which = "the intercept";
    // Scaling by the SD makes coefficients in different units comparable: 0.5 with SD 10 counts 5
    // and outranks 3 with SD 1. The start at -1 lets a covariate whose product is 0 be named;
    // without covariates the intercept is named.
    double worst = -1;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double s = std::fabs(beta[k + 1]) * sd_of(x[k]);
        if (s > worst) {
            worst = s;
            which = covariate_label(k, x.size(), names);
        }
    }
    throw UserError{which +
                    " separates the cases from the controls (the fitted probabilities reach 0 or 1, so "
                    "the logistic regression on the covariates has no maximum-likelihood estimate)"};
}

}  // namespace

LogisticFit fit_logistic(const std::vector<float>& y, const std::vector<std::vector<float>>& covariates,
                         const std::vector<std::string>& names) {
    const std::size_t n = y.size();
    const std::size_t A = covariates.size();
    std::size_t cases = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A NaN differs from both 0 and 1, so it is rejected here too.
        if (y[i] != 0.0f && y[i] != 1.0f)
            throw UserError{"the trait of individual " + std::to_string(i + 1) + " is " + std::to_string(y[i]) +
                            ", not 0 or 1, so it cannot be fitted by a logistic regression"};
        cases += y[i] != 0.0f;
    }
    // An empty y also stops here, as having no case. Past this point the mean lies strictly
    // between 0 and 1, so its logit is finite.
    if (cases == 0 || cases == n)
        throw UserError{std::string("the trait has no ") + (cases == 0 ? "case" : "control") +
                        ", so it cannot be fitted by a logistic regression on the covariates"};
    // The design's rank, and the covariates' lengths and values, as least squares checks them.
    (void)fit_null_model(y, covariates, names);

    std::vector<double> beta(A + 1, 0.0);
    const double mean = static_cast<double>(cases) / static_cast<double>(n);
    beta[0] = std::log(mean / (1 - mean));
    std::vector<double> eta = predictor(covariates, beta, n);
    double dev = deviance_of(y, eta);

    LogisticFit fit;
    for (int step = 1; step <= kMaxSteps; ++step) {
        // Weighted least squares of the working response z on the design,
        // rows scaled by sqrt(w).
        std::vector<double> sw(n), z(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double p = expit(eta[i]);
            // w is above 0: an earlier step with |eta| over 30 would have thrown, so the division
            // below does not meet a zero.
            const double w = p * (1 - p);
            sw[i] = std::sqrt(w);
            // With eta = 0 and y = 1: p = 0.5, w = 0.25 and z = 0.5 * (0 + 0.5 / 0.25) = 1.
            z[i] = sw[i] * (eta[i] + (y[i] - p) / w);
        }
        HouseholderQr qr(n);
        qr.add(sw);
        for (std::size_t k = 0; k < A; ++k) {
            std::vector<double> col(n);
            for (std::size_t i = 0; i < n; ++i) col[i] = sw[i] * covariates[k][i];
            // A zero from add is taken to mean that the weighted column depends on those before
            // it. beta is still the previous step's estimate here.
            if (qr.add(std::move(col)) == 0) separated(covariates, beta, names);
        }
        qr.apply_qt(z);
        std::vector<double> next = qr.solve(z);
        std::vector<double> next_eta = predictor(covariates, next, n);
        double next_dev = deviance_of(y, next_eta);
        // A step that raises the deviance is halved (a few times at most).
        for (int half = 0; half < 30 && !(next_dev <= dev * (1 + 1e-15) + 1e-300); ++half) {
            // Three passes leave an eighth of the step. The negated <= also treats a NaN deviance
            // as a rise.
            for (std::size_t k = 0; k <= A; ++k) next[k] = (next[k] + beta[k]) / 2;
            next_eta = predictor(covariates, next, n);
            next_dev = deviance_of(y, next_eta);
        }
        double moved = 0, largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            moved = std::max(moved, std::fabs(next_eta[i] - eta[i]) / (1 + std::fabs(next_eta[i])));
            largest = std::max(largest, std::fabs(next_eta[i]));
        }
        beta = std::move(next);
        eta = std::move(next_eta);
        dev = next_dev;
        fit.iterations = step;
        // Tested before convergence, so a small move at extreme probabilities is not returned as a
        // fit.
        if (largest > kSeparated) separated(covariates, beta, names);
        if (moved < kConverged) {
            fit.coefficients = beta;
            fit.deviance = dev;
            fit.probabilities.resize(n);
            for (std::size_t i = 0; i < n; ++i) fit.probabilities[i] = expit(eta[i]);
            return fit;
        }
    }
    separated(covariates, beta, names);
}

}  // namespace tovik

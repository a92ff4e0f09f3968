/*
 * Sets up a logistic model of a 0/1 trait and supplies its log priors, its likelihood without
 * covariates and the adaptation of its random-walk steps. The constructor derives the intercepts'
 * prior from the trait mean, scales each coefficient's prior and first step by its covariate's
 * spread, and hands the centred covariates to the per-individual terms. The steps then follow
 * their acceptance counts, and are saved and loaded in one field order.
 */
#include "fast/logistic_model.hpp"

#include <algorithm>
#include <cmath>

namespace tovik::fast {

void AdaptedStep::note(bool accepted, bool adapting) {
    if (!adapting) return;
    ++tried;
    taken += accepted ? 1 : 0;
    if (tried < 50) return;
    const double rate = static_cast<double>(taken) / tried;
    // The factor is e^(rate - 0.44): 30 of 50 taken gives e^0.16, about 1.17, and widens the step,
    // while 10 of 50 gives e^-0.24, about 0.79. The clamp keeps the width positive and bounded.
    width = std::clamp(width * std::exp(rate - 0.44), 1e-3, 10.0);
    tried = taken = 0;
}

LogisticModel::LogisticModel(const Study& st, const std::vector<float>& trait)
    : n_(static_cast<std::size_t>(st.n)), A_(st.nr_adjust) {
    double ones = 0;
    for (float v : trait) ones += v;
    const double n = static_cast<double>(std::max<std::size_t>(n_, 1));
    const double p = std::clamp(ones / n, 0.5 / n, 1.0 - 0.5 / n);
    const double c = std::log(p / (1.0 - p));
    const double reach = kInterceptReach * kInterceptSd;
    prior_.centre = static_cast<float>(c);
    prior_.sd = static_cast<float>(kInterceptSd);
    prior_.lo = static_cast<float>(c - reach);
    prior_.hi = static_cast<float>(c + reach);
    prior_.start = prior_.centre;
    const auto A = static_cast<std::size_t>(A_);
    coef_sd_.assign(A, kCoefficientScale);
    std::vector<double> centred(A * n_, 0.0);  // covariate-major: x_ij - mean x_j
    coef.assign(A, AdaptedStep{});
    for (std::size_t j = 0; j < A; ++j) {
        const auto& x = st.covariate[j];
        double sum = 0;
        for (float v : x) sum += v;
        const double mean = sum / n;
        double ss = 0;
        for (float v : x) ss += (v - mean) * (v - mean);
        const double sd = std::sqrt(ss / n);
        if (sd > 0) coef_sd_[j] = kCoefficientScale / sd;
        for (std::size_t i = 0; i < n_; ++i) centred[j * n_ + i] = static_cast<double>(x[i]) - mean;
        // With a spread of 2 the prior SD is 1.25 and 1 / sd is 0.5, so the first width is 0.25; a
        // constant covariate has prior SD 2.5 and starts at 1.25.
        coef[j].width = 0.5 * std::min(coef_sd_[j], 1.0 / std::max(sd, 1e-12));
    }
    if (A_ > 0) terms = LogisticTerms(std::move(centred), n_, A_);  // without covariates: unused
}

double LogisticModel::log_prior_intercept(double a) const {
    const double z = (a - static_cast<double>(prior_.centre)) / kInterceptSd;
    return -0.5 * z * z;
}

double LogisticModel::log_prior_coefficient(int j, double b) const {
    const double z = b / coef_sd_[static_cast<std::size_t>(j)];
    return -0.5 * z * z;
}

double LogisticModel::log_likelihood(const float* alpha, int count, const double* stats, std::size_t K) const {
    double S = 0;
    for (int s = 0; s < count; ++s) {
        const double* t = stats + static_cast<std::size_t>(s) * K;
        if (t[0] == 0.0) continue;
        // Members of a slot share one eta here, so their number and their sum of y are enough.
        const double a = alpha[s];
        S += t[1] * a - t[0] * log1p_exp(a);
    }
    return S;
}

void LogisticModel::save(ByteWriter& w) const {
    w.put(base);
    w.put(sets);
    w.put_vector(coef);
    w.put<std::uint8_t>(adapting ? 1 : 0);
}

void LogisticModel::load(ByteReader& r) {
    r.get_into(base);
    r.get_into(sets);
    // Reads as many steps as coef already holds, a length the constructor sets from the number of
    // covariates.
    r.get_array(coef.data(), coef.size());
    adapting = r.get<std::uint8_t>() != 0;
}

}  // namespace tovik::fast

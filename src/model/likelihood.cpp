// Log-likelihood of the proposed state: normal with adjustment covariates,
// or Bernoulli for a 0/1 trait.
#include <cmath>

#include "model/matrix.hpp"

namespace tovik {

float Matrix::adjustment_term(int i, const std::vector<float>& coef) const {
    float a = 0.0f;
    for (int j = 0; j < nr_adjust; ++j) {
        const float x = data(i, nr_snp + nr_env + trait_column + 1 + j);
        a = static_cast<float>(static_cast<long double>(x) * coef[static_cast<std::size_t>(j)] + a);
    }
    return a;
}

const float* Matrix::adjust_terms(const std::vector<float>& coef) {
    // Two entries: the current and the proposed coefficients of a pending
    // adjustment move.
    for (auto& cache : adjust_cache_)
        if (cache.valid && cache.coef == coef) return cache.term.data();
    AdjustCache& cache = adjust_cache_[adjust_cache_next_];
    adjust_cache_next_ ^= 1;
    cache.coef = coef;
    cache.term.resize(static_cast<std::size_t>(nr_individuals));
    for (int i = 0; i < nr_individuals; ++i) cache.term[static_cast<std::size_t>(i)] = adjustment_term(i, coef);
    cache.valid = true;
    return cache.term.data();
}

double Matrix::likelihood_sum_reference() const {
    double S = 0.0;
    for (int i = 0; i < nr_individuals; ++i) {
        const float mu = p_mean[p_riskset[static_cast<std::size_t>(i)]];
        const float y = trait[static_cast<std::size_t>(i)];
        if (binary_trait) {
            const float A = std::log(mu) * y;
            const float B = 1.0f - y;
            const float C = std::log(1.0f - mu) * B;
            S = static_cast<double>(S + (static_cast<long double>(C) + A));
        } else {
            const double r = static_cast<double>(y) - mu - adjustment_term(i, p_adjust);
            S = S + r * r;
        }
    }
    return S;
}

void Matrix::calc_p_likelihood() {
    const std::size_t n = static_cast<std::size_t>(nr_individuals);
    const float* y = trait.data();
    const std::uint8_t* slot = p_riskset.data();
    double S = 0.0;
    if (binary_trait) {
        float log_mu[RISK_SET_CAPACITY], log_not_mu[RISK_SET_CAPACITY];
        for (int s = 0; s < p_nr_riskset; ++s) {
            const float mu = p_mean[static_cast<std::size_t>(s)];
            log_mu[s] = std::log(mu);
            log_not_mu[s] = std::log(1.0f - mu);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const float A = log_mu[slot[i]] * y[i];
            const float C = log_not_mu[slot[i]] * (1.0f - y[i]);
            S = static_cast<double>(S + (static_cast<long double>(C) + A));
        }
        p_like = static_cast<float>(S);
    } else {
        double mu[RISK_SET_CAPACITY];
        for (int s = 0; s < p_nr_riskset; ++s) mu[s] = p_mean[static_cast<std::size_t>(s)];
        if (nr_adjust > 0) {
            const float* a = adjust_terms(p_adjust);
            for (std::size_t i = 0; i < n; ++i) {
                const double r = (static_cast<double>(y[i]) - mu[slot[i]]) - a[i];
                S = S + r * r;
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const double r = static_cast<double>(y[i]) - mu[slot[i]];
                S = S + r * r;
            }
        }
        const double t1 = static_cast<double>(-static_cast<long double>(std::log(6.283185307179586)) *
                                              nr_individuals / 2);
        const long double sigma = p_sd;
        const long double ln_sigma_n =
            static_cast<long double>(std::log(p_sd)) * static_cast<float>(nr_individuals);
        p_like = static_cast<float>((t1 - ln_sigma_n) - S / (2 * sigma * sigma));
    }
    if (p_like < -100000000.0f) {
        for (int s = 0; s < p_nr_riskset; ++s)
            con.out << "mean" << s << " " << p_mean[static_cast<std::size_t>(s)] << '\n';
        con.out << " fejl i calc likelihood, p_like=" << p_like << " varians " << p_sd << " temp=" << S
                << '\n';
        con.pause();
    }
}

}  // namespace tovik

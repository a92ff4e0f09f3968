// Prior tables for the number of slots and the number of conditions.
#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

namespace {
// Truncated geometric distribution with ratio q on lo .. hi, written into t.
void geometric(std::vector<float>& t, float q, int lo, int hi) {
    const float S = geometric_sum(q, lo, hi);
    for (int j = lo; j <= hi; ++j) t[static_cast<std::size_t>(j)] = powi(q, j) / S;
}
}  // namespace

void Matrix::calc_binom() {
    for (int k = 0; k <= max_active; ++k) binom_count[static_cast<std::size_t>(k)] = binom(nr_parameters, k);
}

void Matrix::calc_prior_nr_riskset() {
    // Counts below min_riskset keep 0; the birth move does not read them.
    geometric(prior_nr_riskset, 1.0f - set.riskset_prior_p, set.min_riskset, max_riskset);
}

void Matrix::calc_prior_nr_active() { geometric(prior_nr_active, 1.0f - set.active_prior_p, 1, max_active); }

void Matrix::calc_prior_nr_active_dist() {
    for (int k = 1; k <= max_active; ++k) {
        float c = static_cast<float>(binom(nr_parameters, k));
        prior_nr_active_dist[static_cast<std::size_t>(k)] = 1.0f / c;
    }
}

float Matrix::prior_nr_active_ratio(int a, int b) const {
    const long double da = prior_nr_active_dist[static_cast<std::size_t>(a)];
    const long double db = prior_nr_active_dist[static_cast<std::size_t>(b)];
    const long double pa = prior_nr_active[static_cast<std::size_t>(a)];
    const long double pb = prior_nr_active[static_cast<std::size_t>(b)];
    return static_cast<float>((db / da) * (pb / pa));
}

}  // namespace tovik

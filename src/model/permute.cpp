// The trait of a permutation run: shuffled, recombined from a null fit, or drawn from one.
#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

void Matrix::perm_matrix() {
    std::int32_t seed = rg.IRandom(0, 1000000);
    std::vector<int> p(static_cast<std::size_t>(nr_individuals));
    perm_uniform(nr_individuals, seed, p.data());
    std::vector<float> c(static_cast<std::size_t>(nr_individuals));
    for (int i = 0; i < nr_individuals; ++i) c[static_cast<std::size_t>(i)] = data(i, trait_column);
    for (int i = 0; i < nr_individuals; ++i)
        set_data(i, trait_column, c[static_cast<std::size_t>(p[static_cast<std::size_t>(i)] - 1)]);
}

void Matrix::permute_residuals(const std::vector<double>& fitted, const std::vector<double>& residuals) {
    std::int32_t seed = rg.IRandom(0, 1000000);
    std::vector<int> p(static_cast<std::size_t>(nr_individuals));
    perm_uniform(nr_individuals, seed, p.data());
    for (int i = 0; i < nr_individuals; ++i) {
        const auto k = static_cast<std::size_t>(p[static_cast<std::size_t>(i)] - 1);
        set_data(i, trait_column, static_cast<float>(fitted[static_cast<std::size_t>(i)] + residuals[k]));
    }
}

void Matrix::draw_null_trait(const std::vector<double>& fitted, double sd) {
    for (int i = 0; i < nr_individuals; ++i) {
        const double f = fitted[static_cast<std::size_t>(i)];
        const float v = binary_trait != 0 ? (rg.Random() < f ? 1.0f : 0.0f) : static_cast<float>(random_normal(rg, f, sd));
        set_data(i, trait_column, v);
    }
    trait_priors_from(range_basis_column(), false);
}

}  // namespace tovik

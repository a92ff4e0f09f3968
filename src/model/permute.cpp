// Shuffling the trait column for a permutation run.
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

}  // namespace tovik

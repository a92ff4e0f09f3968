// The trait of a permutation run: shuffled, recombined from a null fit, or drawn from one.
#include "model/permute.hpp"

#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

namespace {
// Takes a single number from the run's generator whatever n is. The entries count from 1, so
// callers subtract 1 before indexing.
std::vector<int> permutation_of(Rng& rg, int n) {
    std::int32_t seed = rg.IRandom(0, 1000000);
    std::vector<int> p(static_cast<std::size_t>(n));
    perm_uniform(n, seed, p.data());
    return p;
}
}  // namespace

// For a trait of 5, 7, 9 and the permutation 3, 1, 2 the result is 9, 5, 7.
std::vector<float> shuffled_trait(Rng& rg, const float* trait, int n) {
    const std::vector<int> p = permutation_of(rg, n);
    std::vector<float> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i)] = trait[p[static_cast<std::size_t>(i)] - 1];
    return c;
}

// Each fitted value stays with its individual and only the residuals move, so both vectors need
// the same length. Fitted 1, 2 with residuals 0.5, -0.5 swapped gives 0.5, 2.5.
std::vector<float> shuffled_residuals(Rng& rg, const std::vector<double>& fitted,
                                      const std::vector<double>& residuals) {
    const int n = static_cast<int>(fitted.size());
    const std::vector<int> p = permutation_of(rg, n);
    std::vector<float> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(p[static_cast<std::size_t>(i)] - 1);
        c[static_cast<std::size_t>(i)] = static_cast<float>(fitted[static_cast<std::size_t>(i)] + residuals[k]);
    }
    return c;
}

// Only the trait moves, so each individual keeps its genotypes and factors together. The shuffle
// is finished in a separate vector before the column it reads from is overwritten.
void Matrix::perm_matrix() {
    const std::vector<float> c = shuffled_trait(rg, column(trait_column), nr_individuals);
    for (int i = 0; i < nr_individuals; ++i) set_data(i, trait_column, c[static_cast<std::size_t>(i)]);
}

void Matrix::permute_residuals(const std::vector<double>& fitted, const std::vector<double>& residuals) {
    const std::vector<float> c = shuffled_residuals(rg, fitted, residuals);
    for (int i = 0; i < nr_individuals; ++i) set_data(i, trait_column, c[static_cast<std::size_t>(i)]);
}

std::vector<float> null_trait_draw(Rng& rg, const std::vector<double>& fitted, double sd, bool binary) {
    std::vector<float> y(fitted.size());
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        const double f = fitted[i];
        // With f = 0.3 a draw of 0.12 gives 1 and one of 0.8 gives 0; `sd` plays no part for a
        // binary trait.
        y[i] = binary ? (rg.Random() < f ? 1.0f : 0.0f) : static_cast<float>(random_normal(rg, f, sd));
    }
    return y;
}

void Matrix::draw_null_trait(const std::vector<double>& fitted, double residual_sd) {
    const std::vector<float> y = null_trait_draw(rg, fitted, residual_sd, binary_trait != 0);
    for (int i = 0; i < nr_individuals; ++i) set_data(i, trait_column, y[static_cast<std::size_t>(i)]);
    // The drawn values are not a reordering of the old ones, so the priors are set again, once the
    // whole column is in place.
    trait_priors_from(range_basis_column(), false);
}

}  // namespace tovik

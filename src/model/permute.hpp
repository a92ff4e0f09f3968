// The trait of a permutation run, drawn from the run's generator: one seed
// IRandom(0, 1000000), then perm_uniform's permutation of the individuals.
#pragma once
#include <vector>

#include "util/rng.hpp"

namespace tovik {

// The trait values in a random order.
std::vector<float> shuffled_trait(Rng& rg, const float* trait, int n);

// fitted + residuals, the residuals in a random order.
std::vector<float> shuffled_residuals(Rng& rg, const std::vector<double>& fitted, const std::vector<double>& residuals);

// A draw from a null fit: 0/1 with the fitted probabilities (`binary`), or
// fitted + sd e with e standard normal.
std::vector<float> null_trait_draw(Rng& rg, const std::vector<double>& fitted, double sd, bool binary);

}  // namespace tovik

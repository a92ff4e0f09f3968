/*
 * Turns counts of permutation runs into p-values by plain division.
 */
#include "stats/permutation_p.hpp"

namespace tovik {

// With 4 of 99 runs reaching the value: 5 / 100 = 0.05.
double permutation_p(int at_least, int permutations) { return (1.0 + at_least) / (1.0 + permutations); }

double permutation_p_floor(int permutations) { return 1.0 / (1.0 + permutations); }

float legacy_permutation_p(int above, int permutations) {
    return static_cast<float>(above) / static_cast<float>(permutations);
}

}  // namespace tovik

// The permutation p-values of P(at least one risk set), from K permutation
// runs of which `at_least` reach run 0's value (ties counted against the
// hypothesis) and `above` exceed it.
#pragma once

namespace tovik {

// (1 + at_least) / (1 + K): never 0.
double permutation_p(int at_least, int permutations);
// The smallest value permutation_p can take: 1 / (1 + K).
double permutation_p_floor(int permutations);
// The legacy value above / K, in float as standard output prints it.
float legacy_permutation_p(int above, int permutations);

}  // namespace tovik

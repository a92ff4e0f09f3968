// Tempered replicas of a fast chain: R - 1 more chains of the same study at
// likelihood powers 1 > β_1 > ... > β_(R-1) (halving), each swept with the
// chain, then neighbours offered a swap of their states, the even pairs on
// one sweep and the odd ones on the next (the non-reversible scheme). A swap
// of the states at β_i and β_(i+1) is accepted with
// min(1, exp((β_i - β_(i+1)) (L_(i+1) - L_i))), so the chain at power 1
// keeps its posterior; only it is read. The replicas' generators are seeded
// from the chain's own, so a run's bytes do not depend on threads or ranks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "util/rng.hpp"

namespace tovik::fast {

class Chain;

struct Replicas {
    std::vector<std::unique_ptr<Rng>> rngs;
    std::vector<std::unique_ptr<Chain>> chains;  // powers beta[1] ...
    std::vector<double> beta;                    // beta[0] = 1: the chain itself
    int parity = 0;
    std::vector<std::int64_t> tried, swapped;  // per pair (i, i + 1)
};

// The ladder of R powers: 1, 1/2, 1/4, ...
std::vector<double> tempering_ladder(int replicas);

}  // namespace tovik::fast

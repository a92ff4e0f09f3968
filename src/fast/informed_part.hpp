// The state of a chain's informed proposals (informed_moves.hpp,
// informed_factors.hpp): a part that a chain with them owns and a chain
// without them does not have.
#pragma once
#include <cstdint>
#include <vector>

#include "fast/informed_factors.hpp"
#include "fast/informed_moves.hpp"

namespace tovik::fast {

struct InformedPart {
    InformedWeights snps;
    FactorWeights factors;
    std::vector<std::uint64_t> others;    // members of a set's other conditions
    std::vector<std::uint8_t> factor_ok;  // the factors a set may take
    int pool = InformedWeights::kPool;    // the most SNPs of the weighted draws
    // Births, deaths and the informed condition moves per sweep: 2 where the
    // exact means make the rest of a sweep cheap (quantitative trait), else 1.
    int structure_repeats = 1;
    // The birth weights computed in this birth or death: 1 SNPs', 2 factors', 0 none.
    int birth_weights_of = 0;
};

}  // namespace tovik::fast

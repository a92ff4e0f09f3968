// The overlap of two sets of individuals held as bits, by which the
// credible tally groups risk sets into signals.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tovik {

// The Jaccard overlap of two bit sets of `words` words with `a` and `b`
// members; 0 when both are empty.
double jaccard(const std::uint64_t* x, const std::uint64_t* y, std::size_t words, std::int64_t a, std::int64_t b);

}  // namespace tovik

// The individuals of a factor condition as a bitset, fast: a condition keeps
// a prefix or a suffix of the factor's order, so the sets of a few prefixes
// are kept, and a range's set is the nearest kept one with the few ranks
// between set or cleared one by one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik::fast {

struct Study;

class FactorRanks {
public:
    // The kept prefixes of every factor (allocates; not in a sweep), at most
    // `most_words` words in all (none kept where they would not fit).
    void prepare(const Study& st, std::size_t most_words = std::size_t{1} << 20);
    // The individuals of ranks [from, to) of factor e's order into `out`
    // (words_for(n) words); one of from = 0 and to = the order's size.
    void range(const Study& st, int e, std::size_t from, std::size_t to, std::uint64_t* out) const;

private:
    std::size_t words_ = 0;
    std::vector<std::size_t> step_;                   // per factor; 0: none kept
    std::vector<std::vector<std::uint64_t>> prefix_;  // per factor: the prefixes of ranks 0, step, 2 step, ..., and all
};

}  // namespace tovik::fast

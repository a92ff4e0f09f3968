// Kept prefixes of the factors' orders, and a range's set from them.
#include "fast/factor_ranks.hpp"

#include <algorithm>

#include "fast/bitset.hpp"
#include "fast/study.hpp"

namespace tovik::fast {

namespace {
constexpr std::size_t kPrefixes = 32;
}

void FactorRanks::prepare(const Study& st, std::size_t most_words) {
    words_ = words_for(st.n);
    const auto E = static_cast<std::size_t>(st.nr_env);
    step_.assign(E, 0);
    prefix_.assign(E, {});
    if (E == 0 || words_ == 0 || E * (kPrefixes + 2) * words_ > most_words) return;
    for (std::size_t e = 0; e < E; ++e) {
        const auto& order = st.factor_order[e];
        const std::size_t size = order.size(), step = std::max<std::size_t>(1, (size + kPrefixes - 1) / kPrefixes);
        const std::size_t kept = size / step + 2;  // ranks 0, step, ..., and the whole order
        std::vector<std::uint64_t>& p = prefix_[e];
        p.assign(kept * words_, 0);
        for (std::size_t j = 1; j < kept; ++j) {
            std::uint64_t* at = p.data() + j * words_;
            std::copy_n(at - words_, words_, at);
            const std::size_t lo = (j - 1) * step, hi = j + 1 == kept ? size : std::min(size, j * step);
            for (std::size_t r = lo; r < hi; ++r) set_bit(at, order[r]);
        }
        step_[e] = step;
    }
}

void FactorRanks::range(const Study& st, int e, std::size_t from, std::size_t to, std::uint64_t* out) const {
    const auto E = static_cast<std::size_t>(e);
    const auto& order = st.factor_order[E];
    const std::size_t step = step_[E];
    if (step == 0) {
        std::fill_n(out, words_, 0);
        for (std::size_t r = from; r < to; ++r) set_bit(out, order[r]);
        return;
    }
    const std::uint64_t* p = prefix_[E].data();
    const std::size_t last = prefix_[E].size() / words_ - 1;  // the whole order
    if (from == 0) {
        // Ranks [0, to): the kept prefix below, then the ranks up to `to`.
        const std::size_t j = to == order.size() ? last : to / step;
        std::copy_n(p + j * words_, words_, out);
        for (std::size_t r = j == last ? to : j * step; r < to; ++r) set_bit(out, order[r]);
        return;
    }
    // Ranks [from, size): the whole order less the kept prefix of ranks
    // [0, j step), less the ranks from j step up to `from`.
    const std::size_t j = from / step;
    const std::uint64_t* all = p + last * words_;
    const std::uint64_t* below = p + j * words_;
    for (std::size_t w = 0; w < words_; ++w) out[w] = all[w] & ~below[w];
    for (std::size_t r = j * step; r < from; ++r) clear_bit(out, order[r]);
}

}  // namespace tovik::fast

// The kept prefixes of a factor's order give a condition's individuals:
// every prefix and every suffix of the order against the bits of its ranks
// set one by one, with prefixes kept and without.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "fast/bitset.hpp"
#include "fast/factor_ranks.hpp"
#include "fast/study.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

TEST(FactorRanks, EveryPrefixAndSuffixOfTheOrder) {
    // 75 individuals (a step of 3 ranks, a last word of 11), factor 0 in a
    // scrambled order with ties, factor 1 constant.
    const int n = 75;
    Harness h;
    h.set = small_settings(n, 1, 2);
    std::ostringstream data;
    for (int i = 0; i < n; ++i) data << i + 1 << " 1 " << (i * 37) % 29 << " 5\n";
    auto m = make_record(h, data.str());
    const fast::Study st(*m);
    const std::size_t words = fast::words_for(n);
    for (std::size_t most : {std::size_t{1} << 20, std::size_t{1}}) {  // kept, and none fits
        fast::FactorRanks ranks;
        ranks.prepare(st, most);
        for (int e = 0; e < 2; ++e) {
            const auto& order = st.factor_order[static_cast<std::size_t>(e)];
            ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
            for (std::size_t cut = 0; cut <= order.size(); ++cut)
                for (const bool prefix : {true, false}) {
                    const std::size_t from = prefix ? 0 : cut, to = prefix ? cut : order.size();
                    std::vector<std::uint64_t> want(words, 0), got(words, ~std::uint64_t{0});
                    for (std::size_t r = from; r < to; ++r) fast::set_bit(want.data(), order[r]);
                    ranks.range(st, e, from, to, got.data());
                    ASSERT_EQ(got, want) << "factor " << e << ", ranks " << from << " to " << to << ", most words "
                                         << most;
                }
        }
    }
}

}  // namespace
}  // namespace tovik::testing

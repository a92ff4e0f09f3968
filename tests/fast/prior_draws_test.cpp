// Independent draws of the prior against inclusion shares computed by hand
// on a study of one SNP whose genotype 3 nobody has: a mask-3 condition
// meets nobody, so its set does not count. At most one risk set (slots
// 1 .. 2 with P(slots = j) ∝ 0.5^j: 2/3 none, 1/3 one).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "fast/prior_draws.hpp"
#include "fast/study.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

TEST(PriorDraws, InclusionSharesByHand) {
    struct Case {
        const char* what;
        int allow_four, max_active, min_slots;
        double one_set, with_members;  // P(one risk set), P(it has members | one)
    };
    const Case cases[] = {
        // Six masks, one of them empty.
        {"masks 1-3, 5-7", 0, 1, 1, 1.0 / 3, 5.0 / 6},
        // Mask 4 (every genotype) too.
        {"mask 4 allowed", 1, 1, 1, 1.0 / 3, 6.0 / 7},
        // Up to 3 conditions, P(k) = 4/7, 2/7, 1/7, of which only k = 1 fits
        // one parameter: a set has weight 4/7, so P(one) = (1/4 · 4/7) /
        // (1/2 + 1/4 · 4/7) = 2/9.
        {"more conditions than parameters", 0, 3, 1, 2.0 / 9, 5.0 / 6},
        // At least one risk set.
        {"a minimum of one risk set", 0, 1, 2, 1.0, 5.0 / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.set = small_settings(12, 1, 0);
        h.set.max_riskset = 2;
        h.set.min_riskset = c.min_slots;
        h.set.the_max_active = c.max_active;
        std::ostringstream data;
        for (int i = 0; i < 12; ++i) data << 0.1 * i << ' ' << 1 + i % 2 << '\n';
        const auto record = make_record(h, data.str(), c.allow_four);
        const fast::Study st(*record);
        fast::PriorDraws prior(st);
        EXPECT_NEAR(prior.slot_law()[2], c.one_set, 1e-12);
        Rng rg(7);
        const int N = 200000;
        int in = 0, sets = 0;
        for (int t = 0; t < N; ++t) {
            in += static_cast<int>(prior.draw(rg).size());
            sets += prior.sets_with_members();
        }
        const double p = c.one_set * c.with_members;
        const double se = std::sqrt(p * (1 - p) / N);
        EXPECT_NEAR(static_cast<double>(in) / N, p, 5 * se);
        EXPECT_EQ(sets, in);
    }
}

}  // namespace
}  // namespace tovik::testing

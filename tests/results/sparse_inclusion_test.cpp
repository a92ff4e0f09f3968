// The convergence collector keeps inclusion series only for parameters ever
// included: a parameter first included late still has its zeros before,
// and one never included gets the row of an all-zero series.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "convergence/diagnostics.hpp"
#include "results/convergence_table.hpp"

namespace tovik::testing {
namespace {

TEST(SparseInclusion, RowsAreThoseOfTheDenseSeries) {
    // Two chains of 40 draws over 3 parameters; one risk set holding all
    // four individuals, its one condition parameter q(chain, draw) or none.
    const int draws = 40;
    auto included = [](int chain, int d) {        // -1: no risk set
        if (chain == 0) return d >= 25 ? 1 : -1;  // parameter 1 only late
        return d % 3 == 0 ? 1 : (d % 5 == 0 ? 0 : -1);
    };
    ConvergenceCollector conv({{"a", "b", "c"}}, 2, draws);
    const std::uint8_t slots[4] = {1, 1, 1, 1};
    const float means[2] = {0.0f, 1.0f};
    int param = 0;
    const float value = 1.0f;
    for (int chain = 0; chain < 2; ++chain) {
        SampleObserver* o = conv.chain_observer(StreamKey{0, 0, chain});
        ASSERT_NE(o, nullptr);
        for (int d = 0; d < draws; ++d) {
            ChainSample s;
            s.nr_individuals = 4;
            s.nr_snp = 3;
            s.max_active = 1;
            s.mean = means;
            s.riskset = slots;
            s.like = static_cast<float>(d % 7);
            s.sd = 1.0f + static_cast<float>(d % 4);
            const int q = included(chain, d);
            s.nr_riskset = q < 0 ? 1 : 2;
            param = q;
            if (q >= 0) s.conditions[1] = {1, &param, &value};
            static const std::uint8_t none[4] = {0, 0, 0, 0};
            if (q < 0) s.riskset = none;
            o->sample(s, d, true);
        }
    }
    Draws dense[3];
    for (int q = 0; q < 3; ++q)
        for (int chain = 0; chain < 2; ++chain) {
            std::vector<double> v;
            for (int d = 0; d < draws; ++d) v.push_back(included(chain, d) == q ? 1.0 : 0.0);
            dense[q].push_back(v);
        }
    int seen = 0;
    for (const ConvergenceRow& r : conv.rows()) {
        const char* names[3] = {"inclusion_a", "inclusion_b", "inclusion_c"};
        for (int q = 0; q < 3; ++q) {
            if (r.quantity != names[q]) continue;
            ++seen;
            const Convergence want = convergence(dense[q]);
            auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
            EXPECT_TRUE(same(r.rhat, want.rhat)) << r.quantity << " " << r.rhat << " " << want.rhat;
            EXPECT_TRUE(same(r.ess_bulk, want.ess_bulk)) << r.quantity;
            EXPECT_TRUE(same(r.mcse, mcse_mean(dense[q]))) << r.quantity;
        }
    }
    EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace tovik::testing

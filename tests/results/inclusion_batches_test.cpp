// The batches of a chain's inclusion counts, fed by the samples of a
// record, and the Monte Carlo error they give.
#include <gtest/gtest.h>

#include <cmath>

#include "results/inclusion_batches.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

TEST(InclusionBatches, BatchMeansOfTheIndicator) {
    // 8 counted samples in 4 batches of 2 of a record whose one risk set
    // (never empty) holds snp1 in samples 0, 1, 2 and 5 only: batch shares
    // 1, 0.5, 0.5, 0; mean 0.5, sample variance 1/6, error sqrt(1/6 / 4).
    Harness h;
    h.set = small_settings(8, 2, 1);
    auto m = make_record(h, kSmallStudy);
    InclusionBatches b(8, 4);
    for (int t = 0; t < 8; ++t) {
        const bool in = t <= 2 || t == 5;
        m->nr_riskset = 2;
        m->nr_active[1] = 1;
        m->active_risk_parameters[m->lk(0, 1)] = 0;
        m->active[m->pq(0, 1)] = in ? 1 : 0;
        SlotCounts members{};
        members[1] = 3;
        MatrixSampleView view;
        b.add(view.of(*m), members);
    }
    EXPECT_NEAR(b.mcse(0), std::sqrt(1.0 / 6 / 4), 1e-12);
    EXPECT_TRUE(std::isnan(b.mcse(1)) || b.mcse(1) == 0.0);
    InclusionBatches one(8, 1);
    EXPECT_TRUE(std::isnan(one.mcse(0)));
}

}  // namespace
}  // namespace tovik::testing

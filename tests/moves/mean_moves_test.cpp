// Mean, deviation and adjustment moves: draws and fall-backs, the ranking
// test, the log-ratio of the fall-back, and what is copied back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "move_support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::find_rng;
using testing::same_stream;
using testing::small_settings;

// Trait 0 .. 4 (mean 1.8125), SNP 0 never genotype 1 (a set on "SNP 0 = 1"
// is empty), factor 1 .. 8 (a set on "factor >= 1" holds everyone).
const char* const kStudy =
    "0 2 1 1\n"
    "1 3 2 2\n"
    "2 2 3 3\n"
    "3 3 1 4\n"
    "4 2 2 5\n"
    "1.5 3 3 6\n"
    "2.5 2 1 7\n"
    "0.5 3 2 8\n";

// kappa_multi 2 puts the prior's deviation at twice the trait range.
Settings mean_settings(float kappa_multi = 2.0f, int higher_mean = 0) {
    Settings s = small_settings(8, 2, 1);
    s.kappa_multi = kappa_multi;
    s.higher_mean = higher_mean;
    return s;
}

// A current log-likelihood far below (above) that of any proposal makes the
// acceptance step accept (reject) without a draw.
void force(Matrix& m, bool accept) { m.like = accept ? -1e7f : 1e7f; }

struct MeanDraw {
    float value = 0;
    int attempts = 0;
    bool fell_back = false;
};

// The expected draws of a risk-set mean; `driver` is the chosen = -1 form.
MeanDraw replay_risk_mean(Rng& c, const Matrix& m, bool driver) {
    const float centre = m.set.use_midrange ? m.midrange : m.average_mean;
    const float s = 1.0f / m.kappa;
    MeanDraw d;
    for (;;) {
        d.value = static_cast<float>(random_normal(c, centre, s));
        ++d.attempts;
        if (d.attempts == 10 && driver) {
            d.value = FRandom(c, m.p_mean[0], m.trait_max);
            d.fell_back = true;
        }
        if (d.value < m.trait_min || d.value > m.trait_max || (m.higher_mean && m.p_mean[0] > d.value)) continue;
        return d;
    }
}

// The expected draws of the baseline mean in the driver form.
MeanDraw replay_baseline(Rng& c, const Matrix& m) {
    const float centre = m.set.use_midrange ? m.midrange : m.average_mean;
    const float s = 1.0f / m.kappa;
    MeanDraw d;
    for (;;) {
        d.value = static_cast<float>(random_normal(c, centre, s));
        ++d.attempts;
        bool bad = d.value < m.trait_min || d.value > m.trait_max;
        for (int j = 1; j < m.p_nr_riskset; ++j) bad = bad || (m.higher_mean && d.value > m.p_mean[j]);
        if (d.attempts == 10) {
            float u = m.trait_max;
            for (int j = 1; j < m.p_nr_riskset; ++j)
                if (m.higher_mean) u = std::min(u, m.p_mean[j]);
            d.value = FRandom(c, m.trait_min, u);
            d.fell_back = true;
            return d;
        }
        if (!bad) return d;
    }
}

class MeanMoves : public testing::MoveTest {
protected:
    using MoveTest::build;
    void build(const Settings& s) { MoveTest::build(s, kStudy); }
    // The slot's other values stay as they were.
    void add_set(const testing::Conditions& conds, float mean) { MoveTest::add_set(conds, mean, false); }
    void set_baseline(float mean) {
        m->mean[0] = m->p_mean[0] = mean;
        settle();
    }
};

TEST_F(MeanMoves, OneSlotAlwaysMovesTheBaseline) {
    build(mean_settings(1.0f));
    int fell = 0, drawn = 0;
    for (int t = 0; t < 40; ++t) {
        Rng c = h.rg;
        ASSERT_EQ(c.IRandom(0, 0), 0);
        const MeanDraw d = replay_baseline(c, *m);
        (d.fell_back ? fell : drawn) += 1;
        force(*m, true);
        m->update_mean_normal(-1);
        ASSERT_TRUE(same_stream(c, h.rg)) << "move " << t;
        EXPECT_EQ(m->mean[0], d.value);
        EXPECT_EQ(m->p_mean[0], d.value);
        EXPECT_EQ(m->nr_riskset, 1);
    }
    EXPECT_GT(fell, 0);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(h.out.str(), "");
}

// The mean of an empty set does not enter the likelihood, so the
// acceptance step sees the fall-back's log prior ratio alone.
TEST_F(MeanMoves, RiskSetFallBackIsUniformAndPassesItsPriorRatio) {
    build(mean_settings());
    set_baseline(0.5f);
    add_set({{0, 1.0f}}, 2.0f);
    h.rg = find_rng([&](Rng c) { return c.IRandom(0, 1) == 1 && replay_risk_mean(c, *m, true).fell_back; });
    Rng c = h.rg;
    c.IRandom(0, 1);
    const MeanDraw d = replay_risk_mean(c, *m, true);
    ASSERT_EQ(d.attempts, 10);

    const double centre = m->average_mean, s = 1.0f / m->kappa;
    const double r = ((2.0 - centre) * (2.0 - centre) - (d.value - centre) * (d.value - centre)) / (2 * s * s);
    auto move = [](Matrix& x) { x.update_mean_normal(-1); };
    auto own_draws = [&](Rng& g) { g = c; };  // the replay above
    EXPECT_EQ(test_draws(move, own_draws, static_cast<float>(r - 1e-5)), 0) << r;
    EXPECT_EQ(test_draws(move, own_draws, static_cast<float>(r + 1e-5)), 1) << r;

    force(*m, true);
    m->update_mean_normal(-1);
    EXPECT_TRUE(same_stream(c, h.rg));
    EXPECT_EQ(m->mean[1], d.value);
    EXPECT_GE(d.value, 0.5f);
}

TEST_F(MeanMoves, ExplicitSlotDrawsUntilAdmissibleWithoutFallBackOrTest) {
    build(mean_settings());
    add_set({{0, 1.0f}}, 2.0f);
    m->p_nr_riskset = 3;  // as in a birth into slot 2
    h.rg = find_rng([&](Rng c) { return replay_risk_mean(c, *m, false).attempts > 12; });
    Rng c = h.rg;
    const MeanDraw d = replay_risk_mean(c, *m, false);
    const Matrix before(*m);
    m->update_mean_normal(2);
    EXPECT_TRUE(same_stream(c, h.rg));
    EXPECT_EQ(m->p_mean[2], d.value);
    EXPECT_EQ(m->mean, before.mean);
    EXPECT_EQ(m->like, before.like);
    EXPECT_EQ(m->p_like, before.p_like);
    EXPECT_EQ(m->riskset, before.riskset);
    EXPECT_EQ(h.out.str(), "");
}

// The baseline's fall-back stays below every risk-set mean under
// higher_mean, and uses the whole range otherwise.
TEST_F(MeanMoves, BaselineFallBackUpperEnd) {
    for (int higher : {0, 1}) {
        SCOPED_TRACE(higher);
        build(mean_settings(2.0f, higher));
        set_baseline(0.2f);
        add_set({{0, 1.0f}}, 0.8f);
        add_set({{1, 2.0f}}, 3.5f);
        const float upper = higher ? 0.8f : 4.0f;
        int checked = 0;
        for (std::uint32_t seed = 1; checked < 5 && seed < 50000; ++seed) {
            Rng c(seed);
            if (c.IRandom(0, 2) != 0) continue;
            Rng probe = c;
            if (!replay_baseline(probe, *m).fell_back) continue;
            // Nine rejected draws, the tenth replaced by the fall-back.
            for (int n = 0; n < 10; ++n) random_normal(c, m->average_mean, 1.0f / m->kappa);
            const float want = FRandom(c, m->trait_min, upper);
            ++checked;
            h.rg = Rng(seed);
            const Matrix saved(*m);
            force(*m, true);
            m->update_mean_normal(-1);
            EXPECT_TRUE(same_stream(c, h.rg));
            EXPECT_EQ(m->mean[0], want);
            if (higher) {
                EXPECT_LE(m->mean[0], 0.8f);
            }
            // Back to the state the search was made on.
            m = std::make_unique<Matrix>(saved);
        }
        EXPECT_EQ(checked, 5);
    }
}

struct OrderCase {
    const char* name;
    int higher_mean, k, p_nr_riskset;
    std::vector<float> mean, p_mean;
    int changed;
};

class MeanOrder : public MeanMoves, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(MeanOrder, TellsWhetherTheRankingMayHaveChanged) {
    const OrderCase& oc = GetParam();
    build(mean_settings(2.0f, oc.higher_mean));
    for (std::size_t s = 0; s < oc.mean.size(); ++s) {
        m->mean[s] = oc.mean[s];
        m->p_mean[s] = oc.p_mean[s];
    }
    m->nr_riskset = m->p_nr_riskset = oc.p_nr_riskset;
    EXPECT_EQ(m->order(oc.k), oc.changed);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeanOrder,
                         ::testing::Values(OrderCase{"HigherBaseline", 1, 0, 3, {1, 2, 3}, {0.5f, 2, 3}, 0},
                                           OrderCase{"HigherPassesUp", 1, 1, 3, {0, 1, 2}, {0, 2.5f, 2}, 1},
                                           OrderCase{"HigherPassesDown", 1, 2, 3, {0, 1, 2}, {0, 1, 0.5f}, 1},
                                           OrderCase{"HigherStays", 1, 1, 3, {0, 1, 3}, {0, 2, 3}, 0},
                                           OrderCase{"HigherTieWithOldValue", 1, 1, 3, {0, 3, 3}, {0, 4, 3}, 1},
                                           OrderCase{"HigherTieWithNewValue", 1, 1, 3, {0, 1, 3}, {0, 3, 3}, 0},
                                           OrderCase{"HigherLeavesATieDownwards", 1, 1, 3, {0, 3, 3}, {0, 2, 3}, 1},
                                           OrderCase{"HigherOnlySlotsInUse", 1, 1, 2, {0, 1, 2}, {0, 2.5f, 2}, 0},
                                           OrderCase{"DistanceBaseline", 0, 0, 3, {1, 2, 3}, {1, 2, 3}, 1},
                                           OrderCase{"DistancePasses", 0, 1, 3, {0, 1, 2}, {0, 3, 2}, 1},
                                           OrderCase{"DistanceSignFlipSameDistance", 0, 1, 3, {0, 1, 2}, {0, -1, 2}, 0},
                                           OrderCase{"DistanceStays", 0, 2, 3, {0, 1, 2}, {0, 1, -2.5f}, 0},
                                           OrderCase{"DistanceTieWithOldValue", 0, 1, 3, {0, 2, 2}, {0, -3, 2}, 1},
                                           OrderCase{"DistanceLeavesTheBaseline", 0, 1, 3, {0, 0, 5}, {0, 1, 5}, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A stale assignment shows whether the mean move recomputed it: with two
// slots never, with three after a baseline move (higher_mean clear).
TEST_F(MeanMoves, AssignmentIsRecomputedOnlyFromThreeSlots) {
    for (int slots : {2, 3}) {
        SCOPED_TRACE(slots);
        build(mean_settings());
        add_set({{1, 2.0f}}, 3.0f);
        if (slots == 3) add_set({{1, 3.0f}}, 1.0f);
        const auto fresh = m->riskset;
        std::fill(m->riskset.begin(), m->riskset.end(), 0);
        m->p_riskset = m->riskset;
        h.rg = find_rng([&](Rng c) { return c.IRandom(0, slots - 1) == 0; });
        force(*m, true);
        m->update_mean_normal(-1);
        if (slots == 2) {
            EXPECT_EQ(m->riskset, std::vector<std::uint8_t>(8, 0));
        } else {
            EXPECT_EQ(m->riskset, fresh);
        }
    }
}

TEST_F(MeanMoves, EmptyAdmissibleRegionIsAUserError) {
    struct Case {
        const char* name;
        int higher_mean, chosen;
        float baseline, trait_min;
    };
    for (const Case& cs :
         {Case{"baseline above the range, birth", 1, 1, 5.0f, 0.0f},
          Case{"baseline above the range, driver", 1, -1, 5.0f, 0.0f}, Case{"range reversed", 0, 1, 2.0f, 5.0f}}) {
        SCOPED_TRACE(cs.name);
        build(mean_settings(2.0f, cs.higher_mean));
        add_set({{0, 1.0f}}, 4.0f);
        m->mean[0] = m->p_mean[0] = cs.baseline;
        m->trait_min = cs.trait_min;
        h.rg = find_rng([](Rng c) { return c.IRandom(0, 1) == 1; });
        EXPECT_THROW(m->update_mean_normal(cs.chosen), UserError);
    }
}

// One mean move draws at most 20,000,000 times and checks every draw, the
// last one too, before it gives up.
TEST_F(MeanMoves, GivesUpAfterCheckingTheTwentyMillionthDraw) {
    constexpr int kLimit = 20000000;
    build(mean_settings());
    add_set({{0, 1.0f}}, 2.0f);
    m->p_nr_riskset = 3;  // as in a birth into slot 2
    m->kappa = 1.0f;      // prior N(0, 1)
    m->average_mean = 0.0f;
    const Rng start(11);
    Rng after = start;  // the generator after the draws of a whole move
    float last = 0.0f;
    for (int n = 0; n < kLimit; ++n) last = static_cast<float>(random_normal(after, 0.0, 1.0));

    // Only the last draw is admissible (no earlier one equals it: the move
    // would stop there and leave the generator elsewhere).
    m->trait_min = m->trait_max = last;
    h.rg = start;
    m->update_mean_normal(2);
    EXPECT_EQ(m->p_mean[2], last);
    EXPECT_TRUE(same_stream(after, h.rg));
    EXPECT_EQ(h.out.str(), " stuck in update mean normal\nmean0 1.8125\nrisk set nr 2\nchosen=2\n");

    // None admissible: the error comes after exactly as many draws.
    m->trait_min = m->trait_max = 100.0f;
    h.rg = start;
    EXPECT_THROW(m->update_mean_normal(2), UserError);
    EXPECT_TRUE(same_stream(after, h.rg));
}

// Under higher_mean a baseline mean at or just below the top of the range
// leaves a region that random draws from the prior hardly ever hit: after
// the limit the born set's mean comes from the prior cut to that region.
TEST_F(MeanMoves, NarrowRegionAboveTheBaselineIsDrawnFromTheCutPrior) {
    struct Case {
        const char* name;
        int ulps_below_top;  // of the baseline mean
    };
    for (const Case& cs : {Case{"baseline at the top", 0}, Case{"baseline four floats below the top", 4}}) {
        SCOPED_TRACE(cs.name);
        build(mean_settings(2.0f, 1));
        add_set({{0, 1.0f}}, 4.0f);
        m->p_nr_riskset = 3;  // as in a birth into slot 2
        m->kappa = 1.0f;      // prior N(0, 1): a mass near 1e-10 in the region
        m->average_mean = 0.0f;
        float baseline = m->trait_max;
        for (int u = 0; u < cs.ulps_below_top; ++u) baseline = std::nextafter(baseline, 0.0f);
        m->mean[0] = m->p_mean[0] = baseline;
        h.rg = Rng(11);
        ASSERT_NO_THROW(m->update_mean_normal(2));
        EXPECT_GE(m->p_mean[2], baseline);
        EXPECT_LE(m->p_mean[2], m->trait_max);
        EXPECT_NE(h.out.str().find(" stuck in update mean normal\n"), std::string::npos);
    }
}

// The expected proposal of update_varians with the nested step-0.2 moves
// for proposals above the maximum; returns the final proposal.
float replay_sd(Rng& c, float sd, float step, float max, int* depth = nullptr) {
    float p = FRandom(c, sd - step, sd + step);
    if (sd < 0.0f) p = -sd;
    int n = 0;
    while (p > max) {
        ++n;
        p = FRandom(c, sd - 0.2f, sd + 0.2f);
        if (sd < 0.0f) p = -sd;
    }
    if (depth) *depth = n;
    return p;
}

TEST_F(MeanMoves, BinaryTraitAcceptsEveryDeviation) {
    Settings s = mean_settings();
    s.binary_trait = 1;
    s.the_max_varians = 1.05f;
    build(s, "0 2 1 1\n1 3 2 2\n1 2 3 3\n0 3 1 4\n1 2 2 5\n0 3 3 6\n1 2 1 7\n0 3 2 8\n");
    int deepest = 0;
    for (float start : {1.04f, 0.5f, -0.3f, 1.0f}) {
        for (int t = 0; t < 15; ++t) {
            m->sd = m->p_sd = start;
            Rng c = h.rg;
            int depth = 0;
            const float want = replay_sd(c, start, 0.05f, 1.05f, &depth);
            deepest = std::max(deepest, depth);
            m->update_varians(0.05f);
            ASSERT_TRUE(same_stream(c, h.rg)) << start;
            EXPECT_EQ(m->sd, want);
            EXPECT_EQ(m->p_sd, want);
            EXPECT_LE(m->sd, 1.05f);
        }
    }
    EXPECT_GE(deepest, 2);
    EXPECT_EQ(h.out.str(), "");
}

TEST_F(MeanMoves, DeviationCommitsOrRestores) {
    for (bool accept : {true, false}) {
        for (float start : {1.0f, 9.98f}) {
            SCOPED_TRACE(::testing::Message() << accept << " " << start);
            build(mean_settings());
            for (int t = 0; t < 10; ++t) {
                m->sd = m->p_sd = start;
                settle();
                Rng c = h.rg;
                const float want = replay_sd(c, start, 0.05f, 10.0f);
                force(*m, accept);
                m->update_varians(0.05f);
                ASSERT_TRUE(same_stream(c, h.rg));
                EXPECT_EQ(m->sd, accept ? want : start);
                EXPECT_EQ(m->p_sd, m->sd);
            }
        }
    }
}

TEST_F(MeanMoves, NonPositiveDeviationIsRejectedWithoutADraw) {
    build(mean_settings());
    m->sd = m->p_sd = 0.01f;
    settle();
    const float like = m->like;
    int seen = 0;
    for (std::uint32_t seed = 1; seen < 5 && seed < 1000; ++seed) {
        Rng c(seed);
        if (replay_sd(c, 0.01f, 0.05f, 10.0f) > 0.0f) continue;
        ++seen;
        h.rg = Rng(seed);
        m->update_varians(0.05f);
        EXPECT_TRUE(same_stream(c, h.rg));
        EXPECT_EQ(m->sd, 0.01f);
        EXPECT_EQ(m->p_sd, 0.01f);
        EXPECT_EQ(m->like, like);
        EXPECT_EQ(m->p_like, like);
    }
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(h.out.str(), "");
    EXPECT_EQ(h.pauses, 0);
}

TEST_F(MeanMoves, AdjustmentWithoutCovariatesDoesNothing) {
    build(mean_settings());
    const Rng start = h.rg;
    m->p_like = 123.0f;  // a test would overwrite it
    m->update_adjust(0.2f);
    EXPECT_TRUE(same_stream(start, h.rg));
    EXPECT_EQ(m->p_like, 123.0f);
}

TEST_F(MeanMoves, AdjustmentCommitsOrRestoresOneCoefficient) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        build(small_settings(8, 2, 1, 2),
              "0 2 1 1 0.5 1\n1 3 2 2 1 -1\n2 2 3 3 0 2\n3 3 1 4 -0.5 0\n"
              "4 2 2 5 1 1\n1.5 3 3 6 2 -2\n2.5 2 1 7 0 0.5\n0.5 3 2 8 -1 1\n");
        const std::vector<float> start = {0.3f, -0.2f};
        int picked[2] = {0, 0};
        for (int t = 0; t < 16; ++t) {
            m->adjust = m->p_adjust = start;
            settle();
            Rng c = h.rg;
            const int j = c.IRandom(0, 1);
            const auto J = static_cast<std::size_t>(j);
            const float v = FRandom(c, start[J] - 0.2f, start[J] + 0.2f);
            ++picked[J];
            force(*m, accept);
            m->update_adjust(0.2f);
            ASSERT_TRUE(same_stream(c, h.rg));
            EXPECT_EQ(m->adjust[J], accept ? v : start[J]);
            EXPECT_EQ(m->adjust[1 - J], start[1 - J]);
            EXPECT_EQ(m->p_adjust, m->adjust);
        }
        EXPECT_GT(picked[0], 0);
        EXPECT_GT(picked[1], 0);
    }
}

}  // namespace
}  // namespace tovik

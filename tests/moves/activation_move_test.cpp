// The activation move: which draws it makes, the lists it proposes and the
// log-ratio it hands to the acceptance step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "move_support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::Conditions;
using testing::flat_study;
using testing::same_stream;

// The flat study (no move changes the likelihood, so the acceptance step
// sees exactly the move's log-ratio) with these activation priors.
Settings flat_settings(int individuals, int snps, int envs, int max_active, float active_prior_p) {
    Settings s = testing::flat_settings(individuals, snps, envs);
    s.the_max_active = max_active;
    s.active_prior_p = active_prior_p;
    return s;
}

class ActivationMove : public testing::MoveTest {
protected:
    // At the baseline mean; the slot's other values stay as they were.
    void add_set(const Conditions& conds) { MoveTest::add_set(conds, m->mean[0], false); }
    std::vector<int> list(int s) const {
        std::vector<int> l;
        for (int c = 0; c < m->nr_active[s]; ++c) l.push_back(m->active_risk_parameters[m->lk(c, s)]);
        return l;
    }

    // The move's own draws on `c` (slot, direction, position or parameter,
    // value), without the acceptance step's. Returns false for a dropped
    // direction.
    bool replay(Rng& c) const {
        const Matrix& r = *m;
        const int s = c.IRandom(1, r.nr_riskset - 1);
        const int dir = c.IRandom(0, 1);
        const int k = r.nr_active[s];
        if (dir == 1 && (k >= r.max_active || k >= r.nr_parameters)) return false;
        if (dir == 0 && k == 1) return false;
        if (dir == 0) {
            c.IRandom(0, k - 1);
            return true;
        }
        int q;
        do q = c.IRandom(0, r.nr_parameters - 1);
        while (r.active[r.pq(q, s)] == 1);
        if (q < r.nr_snp) {
            c.IRandom(1, 6);
        } else {
            c.IRandom(0, 1);
            FRandom(c, r.env_min[q - r.nr_snp], r.env_max[q - r.nr_snp]);
        }
        return true;
    }
    // Uniform draws of the acceptance step when the move runs on a copy of
    // the record whose current log-likelihood is raised by `shift`: 0 when
    // r >= shift, 1 when r < shift. -1 when the draws match neither.
    int test_draws(float shift) {
        return MoveTest::test_draws([](Matrix& x) { x.update_active_risk_parameters(); }, [this](Rng& c) { replay(c); },
                                    shift);
    }
    // The log-ratio passed to the acceptance step lies within 1e-4 of r.
    void expect_log_ratio(double r) {
        MoveTest::expect_log_ratio([](Matrix& x) { x.update_active_risk_parameters(); }, [this](Rng& c) { replay(c); },
                                   r);
    }
    // Sets the generator to one whose first move on this state proposes
    // `dir` and picks list position j (deactivation) or parameter j
    // (activation) first.
    void steer(int dir, int j) {
        const int n = m->nr_riskset;
        h.rg = testing::find_rng([&](Rng c) {
            if (c.IRandom(1, n - 1) != n - 1 || c.IRandom(0, 1) != dir) return false;
            if (dir == 0) return c.IRandom(0, m->nr_active[n - 1] - 1) == j;
            return c.IRandom(0, m->nr_parameters - 1) == j;
        });
    }
};

TEST_F(ActivationMove, NothingIsDrawnWithoutRiskSetOrWithOneConditionAllowed) {
    build(flat_settings(6, 3, 2, 2, 0.5f), flat_study(3, 2));
    Rng before = h.rg;
    m->update_active_risk_parameters();
    EXPECT_TRUE(same_stream(before, h.rg)) << "no risk set";

    build(flat_settings(6, 3, 2, 1, 0.5f), flat_study(3, 2));
    add_set({{1, 2.0f}});
    before = h.rg;
    for (int t = 0; t < 5; ++t) m->update_active_risk_parameters();
    EXPECT_TRUE(same_stream(before, h.rg)) << "max_active 1";
    EXPECT_EQ(list(1), std::vector<int>{1});
    EXPECT_EQ(h.out.str(), "");
}

// A set at either end of its range drops the impossible direction after
// drawing it, and makes the possible one.
TEST_F(ActivationMove, ImpossibleDirectionIsDroppedNotTurned) {
    struct Case {
        Conditions conds;
        int dropped;
    };
    for (const Case& cs : {Case{{{0, 1.0f}, {3, 2.0f}, {1, 6.0f}}, 1}, Case{{{4, -3.0f}}, 0}}) {
        const std::size_t count = cs.conds.size();
        int dropped = 0, made = 0;
        for (int t = 0; t < 30; ++t) {
            build(flat_settings(6, 3, 2, 3, 0.0f), flat_study(3, 2));
            h.rg = Rng(static_cast<std::uint32_t>(100 + t));
            add_set(cs.conds);
            Rng c = h.rg;
            c.IRandom(1, 1);
            const int dir = c.IRandom(0, 1);
            Rng own = h.rg;
            const bool proposes = replay(own);
            m->update_active_risk_parameters();
            if (dir == cs.dropped) {
                ++dropped;
                EXPECT_FALSE(proposes);
                EXPECT_TRUE(same_stream(c, h.rg));
                EXPECT_EQ(m->nr_active[1], static_cast<int>(count));
            } else {
                ++made;
                EXPECT_EQ(m->nr_active[1], static_cast<int>(count) + (dir == 1 ? 1 : -1));
            }
        }
        EXPECT_GT(dropped, 0);
        EXPECT_GT(made, 0);
    }
}

// Activation passes log(q) and deactivation log(1/q), q = 1 - active_prior_p,
// whatever the count and the number of parameters.
struct RatioCase {
    int snps, envs, count, dir;
    float p;
};

class ActivationRatio : public ActivationMove, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(ActivationRatio, LogRatioMatchesThePriors) {
    const RatioCase rc = GetParam();
    const int P = rc.snps + rc.envs;
    build(flat_settings(6, rc.snps, rc.envs, 4, rc.p), flat_study(rc.snps, rc.envs));
    Conditions conds;
    for (int q = 0; q < rc.count; ++q) conds.push_back({P - 1 - q, q < rc.envs ? 1.0f : 2.0f});
    add_set(conds);
    steer(rc.dir, 0);
    const double q = 1.0 - static_cast<double>(rc.p);
    expect_log_ratio(rc.dir == 1 ? std::log(q) : -std::log(q));
}

INSTANTIATE_TEST_SUITE_P(Counts, ActivationRatio,
                         ::testing::Values(RatioCase{3, 2, 1, 1, 0.5f}, RatioCase{3, 2, 2, 1, 0.5f},
                                           RatioCase{3, 2, 3, 1, 0.2f}, RatioCase{3, 2, 2, 0, 0.5f},
                                           RatioCase{3, 2, 4, 0, 0.2f}, RatioCase{5, 3, 3, 0, 0.7f}));

// With a flat count prior both ratios are 1 up to float rounding: the
// deactivation's tiny remainder is cut to 0 (no uniform drawn), the
// activation's is kept.
TEST_F(ActivationMove, OnlyTheDeactivationRoundsATinyRatioToZero) {
    build(flat_settings(6, 5, 3, 4, 0.0f), flat_study(5, 3));
    // The unrounded values of this study (P = 8) are tiny and negative.
    const double deact = std::log(static_cast<double>(2.0L * m->prior_nr_active_ratio(2, 1) / 7));
    const double act = std::log(static_cast<double>(5.0L * m->prior_nr_active_ratio(3, 4) / 4));
    ASSERT_LT(deact, 0.0);
    ASSERT_GT(deact, -1e-6);
    ASSERT_LT(static_cast<float>(act), 0.0f);

    add_set({{0, 1.0f}, {6, 2.0f}});
    steer(0, 1);
    EXPECT_EQ(test_draws(0.0f), 0) << "deactivation from 2 of 8";

    build(flat_settings(6, 5, 3, 4, 0.0f), flat_study(5, 3));
    add_set({{0, 1.0f}, {6, 2.0f}, {2, 3.0f}});
    steer(1, 4);
    EXPECT_EQ(test_draws(0.0f), 1) << "activation from 3 of 8";
}

TEST_F(ActivationMove, DeactivationClosesTheListAndActivationAppends) {
    build(flat_settings(6, 3, 2, 4, 0.0f), flat_study(3, 2));
    add_set({{0, 1.0f}, {3, 2.0f}, {2, 6.0f}});  // (a, b, c)
    steer(0, 0);
    m->update_active_risk_parameters();
    EXPECT_EQ(list(1), (std::vector<int>{3, 2}));
    EXPECT_EQ(m->active[m->pq(0, 1)], 0);
    EXPECT_EQ(m->risk_parameters[m->pq(3, 1)], 2.0f);
    EXPECT_EQ(m->risk_parameters[m->pq(2, 1)], 6.0f);

    steer(1, 1);  // d
    Rng c = h.rg;
    replay(c);
    m->update_active_risk_parameters();
    EXPECT_TRUE(same_stream(c, h.rg));
    EXPECT_EQ(list(1), (std::vector<int>{3, 2, 1}));
    const float mask = m->risk_parameters[m->pq(1, 1)];
    EXPECT_TRUE(mask == 1 || mask == 2 || mask == 3 || mask == 5 || mask == 6 || mask == 7) << mask;
    for (int q = 0; q < 5; ++q) EXPECT_EQ(m->active[m->pq(q, 1)], q == 0 || q == 4 ? 0 : 1) << q;
    EXPECT_EQ(m->p_nr_active[1], 3);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(m->p_active_risk_parameters[m->lk(j, 1)], m->active_risk_parameters[m->lk(j, 1)]);
    EXPECT_EQ(m->p_active, m->active);
    EXPECT_EQ(h.out.str(), "");
}

// Each move draws exactly what the replay draws, plus the acceptance step's
// uniform when its log-ratio is negative.
TEST_F(ActivationMove, DrawsMatchTheReplayOverManyMoves) {
    build(flat_settings(6, 3, 2, 3, 0.4f), flat_study(3, 2));
    add_set({{0, 1.0f}});
    add_set({{3, 2.0f}, {1, 2.0f}});
    add_set({{4, -3.0f}, {2, 3.0f}, {0, 6.0f}});
    int activations = 0, deactivations = 0;
    for (int t = 0; t < 200; ++t) {
        std::vector<int> before(4);
        for (int s = 1; s < 4; ++s) before[static_cast<std::size_t>(s)] = m->nr_active[s];
        Rng c = h.rg;
        const bool proposes = replay(c);
        m->update_active_risk_parameters();
        int change = 0;
        for (int s = 1; s < 4; ++s) change += m->nr_active[s] - before[static_cast<std::size_t>(s)];
        if (change == 1) ++activations;
        if (change == -1) ++deactivations;
        // log(0.6) < 0: an activation always draws the uniform; a
        // deactivation (log(1/0.6) > 0) never does.
        Rng probe = c;
        const bool drew = !same_stream(probe, h.rg);
        if (drew) probe.Random();
        ASSERT_TRUE(same_stream(probe, h.rg)) << "move " << t;
        if (change == -1) {
            EXPECT_FALSE(drew) << "move " << t;
        }
        if (change == 1) {
            EXPECT_TRUE(drew) << "move " << t;
        }
        if (!proposes) {
            EXPECT_EQ(change, 0);
        }
        for (int s = 1; s < 4; ++s) {
            EXPECT_EQ(m->p_nr_active[s], m->nr_active[s]);
            int flagged = 0;
            for (int q = 0; q < 5; ++q) flagged += m->active[m->pq(q, s)];
            EXPECT_EQ(flagged, m->nr_active[s]);
            for (int j = 0; j < m->nr_active[s]; ++j) {
                EXPECT_EQ(m->active[m->pq(m->active_risk_parameters[m->lk(j, s)], s)], 1);
                EXPECT_EQ(m->p_active_risk_parameters[m->lk(j, s)], m->active_risk_parameters[m->lk(j, s)]);
            }
        }
        EXPECT_EQ(m->p_active, m->active);
        EXPECT_EQ(m->p_risk_parameters, m->risk_parameters);
    }
    EXPECT_GT(activations, 10);
    EXPECT_GT(deactivations, 10);
    EXPECT_EQ(h.out.str(), "");
}

}  // namespace
}  // namespace tovik

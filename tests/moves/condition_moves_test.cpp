// Condition-value moves: genotype masks, thresholds, the value moves and the
// swap of one condition, checked draw by draw against a copy of the generator.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "move_support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::Conditions;
using testing::flat_settings;
using testing::flat_study;
using testing::same_stream;

// 8 individuals: trait, SNPs 0-2, factors 3 (0.5 .. 4.5) and 4 (1 .. 8).
const char* const kStudy =
    "1 1 2 3 0.5 1\n"
    "1 2 3 1 1.5 2\n"
    "1 3 1 2 2.5 3\n"
    "1 1 1 1 3.5 4\n"
    "1 2 2 2 4.5 5\n"
    "1 3 3 3 1 6\n"
    "1 2 1 3 2 7\n"
    "1 1 3 2 3 8\n";

// The mask a new condition gets, drawn from the replay generator.
float replay_mask(Rng& c, bool four) {
    // Both branches take exactly one integer from the generator, so the replay stays in step
    // whichever rule is in force. With `four` set, masks 1 to 7 are equally likely.
    if (four) return static_cast<float>(c.IRandom(1, 7));
    // Six equally likely integers are spread over the masks other than 4: 1 to 3 stand as they are
    // and the rest move up by one, so 4 gives 5 and 6 gives 7.
    int v = c.IRandom(1, 6);
    return static_cast<float>(v > 3 ? v + 1 : v);
}

// The sign is drawn before the magnitude; the other order would use the stream differently and
// break the comparison with the move.
float replay_threshold(Rng& c, const Matrix& m, int q) {
    const float sign = c.IRandom(0, 1) == 1 ? -1.0f : 1.0f;
    // Factor ranges are indexed from the first factor, not the first parameter: with three SNPs,
    // parameter 4 reads entry 1, the range 1 to 8.
    const auto e = static_cast<std::size_t>(q - m.nr_snp);
    return sign * FRandom(c, m.env_min[e], m.env_max[e]);
}

class ConditionMoves : public testing::MoveTest {
protected:
    // At mean 1, that of every trait value.
    void add_set(const Conditions& conds) { MoveTest::add_set(conds, 1.0f); }
    // Current and proposed condition tables of slot s agree.
    void expect_slot_settled(int s) {
        const Matrix& r = *m;
        EXPECT_EQ(r.nr_riskset, r.p_nr_riskset);
        EXPECT_EQ(r.nr_active[s], r.p_nr_active[s]);
        // Only the entries in use are compared; positions past the active count may differ without
        // failing the test.
        for (int c = 0; c < r.nr_active[s]; ++c)
            EXPECT_EQ(r.active_risk_parameters[r.lk(c, s)], r.p_active_risk_parameters[r.lk(c, s)]);
        // Values are compared for inactive parameters too, so a leftover proposal in an unused
        // entry is caught as well.
        for (int q = 0; q < r.nr_parameters; ++q) {
            EXPECT_EQ(r.active[r.pq(q, s)], r.p_active[r.pq(q, s)]) << "parameter " << q;
            EXPECT_EQ(r.risk_parameters[r.pq(q, s)], r.p_risk_parameters[r.pq(q, s)]) << "parameter " << q;
        }
        EXPECT_EQ(r.riskset, r.p_riskset);
        EXPECT_EQ(r.like, r.p_like);
    }
};

class MaskRule : public ConditionMoves, public ::testing::WithParamInterface<int> {};

TEST_P(MaskRule, NewSnpDrawsOneIntegerPerMask) {
    const int four = GetParam();
    build(flat_settings(8, 3, 2), kStudy, four);
    std::set<float> seen;
    for (int t = 0; t < 400; ++t) {
        // The generator is copied before the call. Replaying on the copy gives the expected value,
        // and comparing the two streams afterwards shows that the move drew neither more nor less.
        Rng c = h.rg;
        const float want = replay_mask(c, four != 0);
        m->new_snp(1, 2);
        const float got = m->p_risk_parameters[m->pq(2, 1)];
        ASSERT_EQ(got, want) << "call " << t;
        ASSERT_TRUE(same_stream(c, h.rg)) << "call " << t;
        seen.insert(got);
    }
    // The sets are compared for equality, so each permitted mask must turn up within the 400
    // calls, and 4 must be absent when it is not allowed.
    const std::set<float> masks = four ? std::set<float>{1, 2, 3, 4, 5, 6, 7} : std::set<float>{1, 2, 3, 5, 6, 7};
    EXPECT_EQ(seen, masks);
    EXPECT_EQ(h.out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(AllowFour, MaskRule, ::testing::Values(0, 1));

TEST_F(ConditionMoves, ThresholdDrawIsSignThenMagnitudeWithoutTest) {
    build(flat_settings(8, 3, 2), kStudy);
    add_set({{3, 2.0f}});
    // Kept to show after the loop that the proposed assignment was not recomputed for the new
    // thresholds.
    const auto riskset = m->riskset;
    bool negative = false, positive = false;
    for (int t = 0; t < 40; ++t) {
        Rng c = h.rg;
        const float want = replay_threshold(c, *m, 3);
        // Naming the slot and the parameter makes the move write just the proposed value. There is
        // no slot or order draw to replay, unlike the (0, -1) form used further down.
        m->update_env_one(1, 3);
        const float got = m->p_risk_parameters[m->pq(3, 1)];
        ASSERT_EQ(got, want);
        ASSERT_TRUE(same_stream(c, h.rg));
        EXPECT_GE(std::fabs(got), 0.5f);
        EXPECT_LE(std::fabs(got), 4.5f);
        (got < 0 ? negative : positive) = true;
    }
    EXPECT_TRUE(negative && positive);
    // Only the proposed value was written: no assignment, no test.
    EXPECT_EQ(m->risk_parameters[m->pq(3, 1)], 2.0f);
    EXPECT_EQ(m->p_riskset, riskset);
}

// The slot count is 1 here because slot 0, the baseline, is counted. The moves must notice that no
// other slot exists before they touch the generator.
TEST_F(ConditionMoves, NothingIsDrawnWithoutARiskSet) {
    build(flat_settings(8, 3, 2), kStudy);
    const Rng before = h.rg;
    m->update_snp_one();
    m->update_env_one(0, -1);
    m->move_active_risk_parameters();
    EXPECT_TRUE(same_stream(before, h.rg));
    EXPECT_EQ(m->nr_riskset, 1);
    EXPECT_EQ(h.out.str(), "");
}

// A risk set exists here, but the study has no factors at all, and the move stops before its first
// draw. This differs from a set that merely lacks a factor condition, where the slot and the seed
// are still drawn.
TEST_F(ConditionMoves, EnvMoveWithoutFactorsDrawsNothing) {
    build(flat_settings(8, 3, 0), "1 1 2 3\n1 2 3 1\n1 3 1 2\n1 1 1 1\n1 2 2 2\n1 3 3 3\n1 2 1 3\n1 1 3 2\n");
    add_set({{0, 1.0f}, {1, 5.0f}});
    const Rng before = h.rg;
    m->update_env_one(0, -1);
    EXPECT_TRUE(same_stream(before, h.rg));
    EXPECT_EQ(h.out.str(), "");
}

TEST_F(ConditionMoves, EnvMoveEntryCheckIsFatal) {
    build(flat_settings(8, 3, 2), kStudy);
    add_set({{3, 0.25f}});  // below the factor's minimum 0.5
    try {
        m->update_env_one(0, -1);
        FAIL() << "no fatal diagnostic";
    } catch (const Exit& e) {
        EXPECT_EQ(e.status, -1);
    }
    const std::string out = h.out.str();
    const std::string tail = "source/tovikclass   485:error in env 1\n";
    // Guards the subtraction below, which would wrap around on unsigned sizes if the output were
    // shorter than the expected ending.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// One value move on a set with the given conditions; the changed condition
// is the first of the visiting order that has the move's kind.
struct ValueCase {
    const char* name;
    bool env_move;
    Conditions conds;
};

class ValueMoves : public ConditionMoves, public ::testing::WithParamInterface<ValueCase> {};

// Replays a whole move on a copied generator: slot, visiting order, then the new value. No further
// draw is replayed for the acceptance step, yet the new value is expected to be committed.
TEST_P(ValueMoves, DrawsSlotOrderAndValueThenTestsOnce) {
    const ValueCase& vc = GetParam();
    build(flat_settings(8, 3, 2), kStudy);
    // Slot 1 holds one condition of each kind, so either move finds something to change there. The
    // case under test goes into slot 2.
    add_set({{0, 2.0f}, {4, -6.0f}});
    add_set(vc.conds);
    std::set<int> changed_seen;
    for (int t = 0; t < 30; ++t) {
        const std::vector<float> values = m->risk_parameters;
        Rng c = h.rg;
        // Slot 0 is left out of the draw, so with two sets added the range is 1 to 2.
        const int s = c.IRandom(1, m->nr_riskset - 1);
        const int count = m->nr_active[s];
        // Orders are 1-based. The initial 1 is already the right order for a single condition,
        // which is why the branch below can be skipped for the SNP move.
        std::vector<int> order(static_cast<std::size_t>(count), 1);
        // The SNP move takes a single condition without a seed; the factor
        // move always draws one.
        if (count > 1 || vc.env_move) {
            std::int32_t seed = c.IRandom(0, 1000000);
            perm_uniform(count, seed, order.data());
        }
        int changed = -1;
        float value = 0.0f;
        for (int e : order) {
            const int q = m->active_risk_parameters[m->lk(e - 1, s)];
            // Conditions of the other kind are passed over without a draw. If none fits, `changed`
            // stays -1 and every value is expected to remain as it was.
            if ((q >= m->nr_snp) != vc.env_move) continue;
            changed = q;
            value = vc.env_move ? replay_threshold(c, *m, q) : replay_mask(c, false);
            break;
        }
        if (vc.env_move) m->update_env_one(0, -1);
        else m->update_snp_one();
        ASSERT_TRUE(same_stream(c, h.rg)) << "move " << t;
        for (int q = 0; q < m->nr_parameters; ++q) {
            const float want = q == changed ? value : values[m->pq(q, s)];
            EXPECT_EQ(m->risk_parameters[m->pq(q, s)], want) << "move " << t << " parameter " << q;
        }
        expect_slot_settled(s);
        // Only slot 2 is recorded, since the conditions of slot 1 are the same in each case.
        if (s == 2) changed_seen.insert(changed);
    }
    // Every condition of the kind gets its turn.
    std::set<int> kind;
    for (auto [q, v] : vc.conds)
        if ((q >= 3) == vc.env_move) kind.insert(q);
    // Matches the -1 recorded when a move finds no condition of its kind.
    if (kind.empty()) kind.insert(-1);
    EXPECT_EQ(changed_seen, kind);
    EXPECT_EQ(h.out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Sets, ValueMoves,
                         ::testing::Values(ValueCase{"SnpSingle", false, {{1, 3.0f}}},
                                           ValueCase{"SnpMixed", false, {{3, 2.0f}, {1, 2.0f}, {0, 7.0f}}},
                                           ValueCase{"SnpNoneThere", false, {{3, 2.0f}, {4, -3.0f}}},
                                           ValueCase{"EnvSingle", true, {{3, 1.5f}}},
                                           ValueCase{"EnvMixed", true, {{0, 1.0f}, {4, 3.0f}, {3, -2.0f}}},
                                           ValueCase{"EnvNoneThere", true, {{0, 1.0f}, {2, 6.0f}}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConditionMoves, SwapReplacesOnePositionWithAFreshValue) {
    Settings s = flat_settings(8, 3, 2);
    s.the_max_active = 3;
    build(s, kStudy);
    add_set({{0, 1.0f}, {3, 2.0f}});
    bool snp = false, env = false;
    for (int t = 0; t < 40; ++t) {
        // Read before the move, which overwrites one of the two positions.
        const std::vector<int> list = {m->active_risk_parameters[m->lk(0, 1)], m->active_risk_parameters[m->lk(1, 1)]};
        const std::vector<float> values = m->risk_parameters;
        Rng c = h.rg;
        // With a single risk set the slot is still drawn from a range of one, and the replay has
        // to make that call too.
        ASSERT_EQ(c.IRandom(1, 1), 1);
        const int k = c.IRandom(0, 1);
        int q;
        // Active parameters are drawn again until an inactive one comes up. With 0 and 3 active,
        // for example, only 1, 2 and 4 end the loop.
        do q = c.IRandom(0, 4);
        while (q == list[0] || q == list[1]);
        const float value = q < 3 ? replay_mask(c, false) : replay_threshold(c, *m, q);
        (q < 3 ? snp : env) = true;

        m->move_active_risk_parameters();
        ASSERT_TRUE(same_stream(c, h.rg)) << "move " << t;
        EXPECT_EQ(m->nr_active[1], 2);
        EXPECT_EQ(m->active_risk_parameters[m->lk(k, 1)], q);
        EXPECT_EQ(m->active_risk_parameters[m->lk(1 - k, 1)], list[static_cast<std::size_t>(1 - k)]);
        for (int p = 0; p < 5; ++p) {
            const bool on = p == q || p == list[static_cast<std::size_t>(1 - k)];
            EXPECT_EQ(m->active[m->pq(p, 1)], on ? 1 : 0) << "parameter " << p;
        }
        EXPECT_EQ(m->risk_parameters[m->pq(q, 1)], value);
        // The value of the dropped parameter stays where it was.
        const int old = list[static_cast<std::size_t>(k)];
        EXPECT_EQ(m->risk_parameters[m->pq(old, 1)], values[m->pq(old, 1)]);
        expect_slot_settled(1);
    }
    EXPECT_TRUE(snp && env);
    EXPECT_EQ(h.out.str(), "");
}

// Four of the five parameters are active, leaving one to swap in. The move draws its slot and then
// gives up, so only that draw is replayed and the active flags stay unchanged.
TEST_F(ConditionMoves, SwapNeedsTwoInactiveParameters) {
    Settings s = flat_settings(8, 3, 2);
    s.the_max_active = 4;
    build(s, kStudy);
    add_set({{0, 1.0f}, {3, 2.0f}, {1, 5.0f}, {4, -2.0f}});  // P - 1 conditions
    const auto active = m->active;
    for (int t = 0; t < 10; ++t) {
        Rng c = h.rg;
        c.IRandom(1, 1);
        m->move_active_risk_parameters();
        ASSERT_TRUE(same_stream(c, h.rg));
    }
    EXPECT_EQ(m->active, active);
    EXPECT_EQ(m->p_active, active);
}

// A set with P - 2 conditions out of 400 parameters: the swap keeps drawing
// active parameters for long runs, and reports the 1000th failure once.
class SwapStuck : public ConditionMoves {
protected:
    static constexpr int kParams = 400;

    void SetUp() override {
        Settings s = flat_settings(4, kParams, 0);
        s.the_max_active = kParams - 2;
        build(s, flat_study(kParams, 0, 4));
        Conditions conds;
        // Leaves just two inactive parameters, so a draw succeeds with chance 2 in 400 and runs of
        // a thousand failures can be found by trying seeds.
        for (int q = 0; q < kParams - 2; ++q) conds.push_back({q, 5.0f});
        add_set(conds);
    }
    // Consecutive failed draws of the swap on generator `c`.
    int failures(Rng c) const {
        c.IRandom(1, 1);
        c.IRandom(0, kParams - 3);
        int n = 0;
        while (m->p_active[m->pq(c.IRandom(0, kParams - 1), 1)] == 1) ++n;
        return n;
    }
};

TEST_F(SwapStuck, ReportsOnceAtTheThousandthFailure) {
    struct Case {
        int lo, hi;
        bool reported;
    };
    // 999 failures must stay silent and 1000 must report. The run of at least 1400 shows that the
    // message is not repeated, because the whole output is compared.
    for (const Case& cs : {Case{999, 999, false}, Case{1000, 1000, true}, Case{1400, 100000, true}}) {
        SCOPED_TRACE(cs.lo);
        std::uint32_t seed = 1;
        // The search is repeated for each case because the preceding swap changed which parameters
        // are active. Exactly 999 failures occur for roughly one seed in 30,000, hence the
        // generous limit.
        for (; seed < 2000000; ++seed) {
            const int n = failures(Rng(seed));
            if (n >= cs.lo && n <= cs.hi) break;
        }
        ASSERT_LT(seed, 2000000u);
        // Clears the message of the preceding case, so that the comparison sees this move's output
        // alone.
        h.out.str("");
        h.rg = Rng(seed);
        m->move_active_risk_parameters();
        EXPECT_EQ(h.out.str(), cs.reported ? "stuck in move\n" : "");
        EXPECT_EQ(m->nr_active[1], kParams - 2);
        // Counting the flags separately checks that they still agree with the stored number of
        // conditions after a long run of failures.
        int flagged = 0;
        for (int q = 0; q < kParams; ++q) flagged += m->active[m->pq(q, 1)];
        EXPECT_EQ(flagged, kParams - 2);
    }
}

}  // namespace
}  // namespace tovik

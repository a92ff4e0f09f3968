// The Metropolis-Hastings decision, commit and roll-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// True when `after` is `before` advanced by exactly `draws` calls of Random().
::testing::AssertionResult drew(Rng before, Rng after, int draws) {
    // Both generators are taken by value, so replaying the draws here leaves the harness's own
    // stream where it was.
    for (int k = 0; k < draws; ++k) before.Random();
    // Equality of the generators is judged by their next four outputs, which catches a generator
    // one draw ahead or behind without looking at its internal state.
    for (int k = 0; k < 4; ++k)
        if (before.BRandom() != after.BRandom())
            return ::testing::AssertionFailure() << "the generator did not advance by " << draws << " draws";
    return ::testing::AssertionSuccess();
}

// Four individuals, one SNP and one factor; a settled state with one risk set
// (individuals 0 and 1). Individual 1 of the normal trait lies midway between
// the two means, so moving it leaves the likelihood unchanged.
std::unique_ptr<Matrix> settled(Harness& h, int binary = 0) {
    h.set = small_settings(4, 1, 1);
    h.set.binary_trait = binary;
    // Columns are trait, genotype and factor. The binary rows give trait 1 to individuals 0 and 1
    // and trait 0 to the others, which the table of impossible means below depends on.
    auto m = make_record(h, binary ? "1 1 2\n1 1 3\n0 2 4\n0 2 5\n" : "0.5 1 2\n0.75 1 3\n-1 2 4\n2 2 5\n");
    for (int i = 0; i < 4; ++i) m->trait[static_cast<std::size_t>(i)] = m->data(i, 0);
    // These limits match the factor column, 2 to 5, and reappear as minE and maxE in the commit
    // messages checked further down.
    m->env_min = {2};
    m->env_max = {5};
    // The count includes the baseline slot 0, so 2 means one real risk set, in slot 1. Both halves
    // are set alike, so a later difference can come only from the proposal.
    m->nr_riskset = m->p_nr_riskset = 2;
    m->nr_active[1] = m->p_nr_active[1] = 1;
    m->active[static_cast<std::size_t>(m->pq(0, 1))] = m->p_active[static_cast<std::size_t>(m->pq(0, 1))] = 1;
    m->risk_parameters[static_cast<std::size_t>(m->pq(0, 1))] = 1;
    m->p_risk_parameters[static_cast<std::size_t>(m->pq(0, 1))] = 1;
    // For the normal trait individual 1 has 0.75: its distance is 0.25 to either mean, and all
    // these values are exact in binary, so the squared residual is 0.0625 in both slots.
    m->mean[0] = m->p_mean[0] = binary ? 0.4f : 0.5f;
    m->mean[1] = m->p_mean[1] = binary ? 0.7f : 1.0f;
    m->sd = m->p_sd = 1;
    m->p_riskset = {1, 1, 0, 0};
    m->riskset = m->p_riskset;
    // The likelihood is computed on the proposed half and then copied, so an unchanged proposal
    // starts from a difference of zero.
    m->calc_p_likelihood();
    m->like = m->p_like;
    return m;
}

TEST(Test, DecisionAndDraws) {
    // The last two outcomes cannot be tabulated as a fixed ratio, because they depend on the next
    // random number; their r is computed in the loop and the 0 in the table is ignored.
    enum Outcome { kAccept, kReject, kJustAboveU, kJustBelowU };
    struct Case {
        const char* name;
        float r;
        Outcome outcome;
        int draws;
        std::string out;
    };
    // The next float above 10000 is only about 0.001 larger, which is lost at six significant
    // digits; that is why the expected message still reads 10000.
    const float above_limit = std::nextafter(10000.0f, 1e9f);
    // The cut is strict: -20 itself still uses a random number, while the very next float below it
    // is rejected without one.
    const float below_cut = std::nextafter(-20.0f, -1e9f);
    const std::vector<Case> cases = {
        {"d = 0 accepted without a draw", 0, kAccept, 0, ""},
        {"d > 0 accepted without a draw", 3, kAccept, 0, ""},
        {"|r| = 10000 gives no warning", 10000, kAccept, 0, ""},
        {"r just above 10000 warns", above_limit, kAccept, 0, "10000\nerror in test ratio\n"},
        {"r just below -10000 warns", -above_limit, kReject, 0, "-10000\nerror in test ratio\n"},
        {"d just below -20 rejected without a draw", below_cut, kReject, 0, ""},
        {"d = -20 draws once", -20, kReject, 1, ""},
        {"exp(d) rounding to 1 accepts after a draw", -1e-10f, kAccept, 1, ""},
        {"exp(d) above the draw accepts", 0, kJustAboveU, 1, ""},
        {"exp(d) below the draw rejects", 0, kJustBelowU, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = settled(h);
        float r = c.r;
        if (c.outcome == kJustAboveU || c.outcome == kJustBelowU) {
            // Drawing from a copy reveals the number the decision is going to use without
            // consuming it from the harness's stream.
            Rng probe = h.rg;
            const float u = static_cast<float>(probe.Random());
            // A shift of 0.01 in the logarithm puts exp(r) about one percent to either side of u:
            // for u = 0.5 it is 0.505 or 0.495. This needs u below about 0.99, since otherwise the
            // upper variant is positive and is accepted without a draw.
            r = std::log(u) + (c.outcome == kJustAboveU ? 0.01f : -0.01f);
        }
        // Individual 1 moves to the baseline: d = r exactly.
        const std::vector<std::uint8_t> proposed = {1, 0, 0, 0};
        m->p_riskset = proposed;
        const float like = m->like;
        const Rng before = h.rg;
        const bool accepted = m->test(r);
        const bool want = c.outcome == kAccept || c.outcome == kJustAboveU;
        EXPECT_EQ(accepted, want);
        EXPECT_TRUE(drew(before, h.rg, c.draws));
        EXPECT_EQ(h.out.str(), c.out);
        // A ratio out of range pauses once but does not change the decision: the large positive
        // one is still accepted and the large negative one still rejected.
        EXPECT_EQ(h.pauses, c.out.empty() ? 0 : 1);
        // After either outcome the two halves must agree, on the new placement if accepted and on
        // the settled one if rolled back.
        EXPECT_EQ(m->riskset, want ? proposed : std::vector<std::uint8_t>({1, 1, 0, 0}));
        EXPECT_EQ(m->p_riskset, m->riskset);
        EXPECT_EQ(m->p_like, m->like);
        if (!want) {
            EXPECT_EQ(m->like, like);
        }
    }
}

// Proposals whose likelihood is not a number or minus infinity are rejected
// without a draw and the current state survives.
TEST(Test, ImpossibleProposalsRejected) {
    struct Case {
        const char* name;
        int binary;
        float sd;
        float mean1;
        std::vector<std::uint8_t> slots;  // proposed placement
        int pauses;                       // the guard fires on minus infinity
    };
    // In the binary rows slot 1 holds traits 1,1 with mean 0, then traits 0,0 with mean 1; both
    // give the logarithm of zero and so minus infinity. The mixed row expects no pause, which
    // marks it as a likelihood that is not a number.
    const std::vector<Case> cases = {
        {"sd 0", 0, 0, 1, {1, 1, 0, 0}, 0},
        {"sd -1", 0, -1, 1, {1, 1, 0, 0}, 0},
        {"mean 0 on traits 1", 1, 1, 0, {1, 1, 0, 0}, 1},
        {"mean 1 on traits 0", 1, 1, 1, {0, 0, 1, 1}, 1},
        {"mean 0 on mixed traits", 1, 1, 0, {0, 1, 1, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = settled(h, c.binary);
        // A finite start is required, because a current likelihood that is not a number would
        // never compare equal after the roll-back.
        ASSERT_TRUE(std::isfinite(m->like));
        const auto riskset = m->riskset;
        const auto mean = m->mean;
        const auto risk_parameters = m->risk_parameters;
        const float like = m->like;

        m->p_sd = c.sd;
        m->p_mean[1] = c.mean1;
        m->p_riskset = c.slots;
        // The settled value is 1. Changing it to 3 gives the roll-back something to undo even in
        // the rows where mean and placement equal the settled ones.
        m->p_risk_parameters[static_cast<std::size_t>(m->pq(0, 1))] = 3;
        const Rng before = h.rg;
        // With r = 0 an unchanged likelihood would be accepted, so the rejection comes from the
        // likelihood alone. It is not computed beforehand here, so the decision has to evaluate
        // the changed state itself.
        EXPECT_FALSE(m->test(0));
        EXPECT_TRUE(drew(before, h.rg, 0));
        EXPECT_EQ(h.pauses, c.pauses);
        EXPECT_EQ(m->riskset, riskset);
        EXPECT_EQ(m->mean, mean);
        EXPECT_EQ(m->risk_parameters, risk_parameters);
        EXPECT_EQ(m->like, like);
        EXPECT_EQ(m->p_riskset, riskset);
        EXPECT_EQ(m->p_mean, mean);
        EXPECT_EQ(m->p_risk_parameters, risk_parameters);
        EXPECT_EQ(m->p_like, like);
        EXPECT_EQ(m->p_sd, c.sd);  // reconciled by its own move, not here
    }
}

// Every entry of both halves, to compare whole states.
struct Half {
    std::vector<float> risk_parameters;
    std::vector<int> active;
    std::vector<std::uint8_t> riskset;
    float like;
    std::vector<float> mean;
    std::vector<int> nr_active;
    // Holds the lists of active parameters, indexed by position and slot. The deviation and the
    // adjustment coefficients are left out of this struct because commit and roll-back must not
    // touch them.
    std::vector<int> lists;
    int nr_riskset;
    // Floats are compared exactly, which is right here because the values are copied and not
    // recomputed.
    bool operator==(const Half&) const = default;
};

Half current(const Matrix& m) {
    // The fields are filled by position, so this order has to follow the declaration order of the
    // struct; the same holds for the proposed half.
    return {m.risk_parameters,        m.active,    m.riskset, m.like, m.mean, m.nr_active,
            m.active_risk_parameters, m.nr_riskset};
}
Half proposed(const Matrix& m) {
    return {m.p_risk_parameters,        m.p_active,    m.p_riskset, m.p_like, m.p_mean, m.p_nr_active,
            m.p_active_risk_parameters, m.p_nr_riskset};
}

// `to` after copying `from` over the ranges given by from's slot count.
Half copied(const Matrix& m, Half to, const Half& from) {
    // The source's count sets the range. Accepting a death from 3 slots to 2 copies the conditions
    // of slot 1 only, and the old entries of slot 2 stay behind, beyond the new count.
    const int count = from.nr_riskset;
    for (int s = 1; s < count; ++s) {
        for (int q = 0; q < m.nr_parameters; ++q) {
            const auto k = static_cast<std::size_t>(m.pq(q, s));
            to.risk_parameters[k] = from.risk_parameters[k];
            to.active[k] = from.active[k];
        }
        to.nr_active[static_cast<std::size_t>(s)] = from.nr_active[static_cast<std::size_t>(s)];
        // Only the used part of a list is copied; whatever the target holds past that length must
        // survive unchanged.
        for (int c = 0; c < from.nr_active[static_cast<std::size_t>(s)]; ++c)
            to.lists[static_cast<std::size_t>(m.lk(c, s))] = from.lists[static_cast<std::size_t>(m.lk(c, s))];
    }
    // Means start at slot 0, unlike the conditions, since the baseline has a mean but no
    // conditions to copy.
    for (int s = 0; s < count; ++s) to.mean[static_cast<std::size_t>(s)] = from.mean[static_cast<std::size_t>(s)];
    to.riskset = from.riskset;
    to.like = from.like;
    to.nr_riskset = count;
    return to;
}

TEST(Commit, CopyRanges) {
    struct Case {
        const char* name;
        int nr, p_nr;
    };
    // A commit is bounded by the second number and a roll-back by the first. Rejecting from
    // "baseline only" therefore copies no conditions at all, just the baseline mean, the
    // placement, the likelihood and the count.
    const Case sizes[] = {{"birth", 3, 4}, {"death", 3, 2}, {"same size", 3, 3}, {"baseline only", 1, 2}};
    for (bool commit : {true, false}) {
        for (const auto& c : sizes) {
            SCOPED_TRACE(std::string(commit ? "accept " : "reject ") + c.name);
            Harness h;
            h.set = small_settings(5, 2, 1, 1);
            h.set.the_max_active = 3;
            auto m = make_record(h, "0 1 1 1 0\n1 1 2 2 0\n2 2 3 3 0\n3 3 1 4 0\n4 3 2 5 0\n");
            // Distinct values everywhere, thresholds far above the factor's minimum.
            for (std::size_t k = 0; k < m->risk_parameters.size(); ++k) {
                m->risk_parameters[k] = 100.0f + static_cast<float>(k);
                m->p_risk_parameters[k] = 500.0f + static_cast<float>(k);
                m->active[k] = 1000 + static_cast<int>(k);
                m->p_active[k] = 2000 + static_cast<int>(k);
            }
            for (std::size_t k = 0; k < m->active_risk_parameters.size(); ++k) {
                m->active_risk_parameters[k] = 3000 + static_cast<int>(k);
                m->p_active_risk_parameters[k] = 4000 + static_cast<int>(k);
            }
            for (int s = 0; s < Matrix::RISK_SET_CAPACITY; ++s) {
                const auto k = static_cast<std::size_t>(s);
                m->mean[k] = 10.0f + static_cast<float>(s);
                m->p_mean[k] = 20.0f + static_cast<float>(s);
                // Slot 2 has 3 conditions in the current half and 1 in the proposed, so taking the
                // list length from the wrong half would show up there.
                m->nr_active[k] = s % 3 + 1;
                m->p_nr_active[k] = 3 - s % 3;
            }
            // No individual is in a slot above 1, the smallest count in the table, so the
            // roll-back has no reason to warn.
            m->riskset = {0, 0, 1, 0, 1};
            m->p_riskset = {0, 1, 0, 1, 0};
            m->like = -5;
            m->p_like = -7;
            m->nr_riskset = c.nr;
            m->p_nr_riskset = c.p_nr;
            m->sd = 1.5f;
            m->p_sd = 2.5f;
            m->adjust = {0.25f};
            m->p_adjust = {0.75f};

            // Both halves are saved before the call, because the expected result is built from the
            // old contents of target and source.
            const Half cur = current(*m), prop = proposed(*m);
            if (commit) m->accept();
            else m->reject();
            if (commit) {
                EXPECT_EQ(current(*m), copied(*m, cur, prop));
                EXPECT_EQ(proposed(*m), prop);
            } else {
                EXPECT_EQ(proposed(*m), copied(*m, prop, cur));
                EXPECT_EQ(current(*m), cur);
            }
            // Deviation and coefficients differ between the halves on purpose, so that a copy in
            // either direction would be noticed.
            EXPECT_EQ(m->sd, 1.5f);
            EXPECT_EQ(m->p_sd, 2.5f);
            EXPECT_EQ(m->adjust, std::vector<float>({0.25f}));
            EXPECT_EQ(m->p_adjust, std::vector<float>({0.75f}));
            EXPECT_EQ(h.out.str(), "");
            EXPECT_EQ(h.pauses, 0);
        }
    }
}

// An inconsistent threshold entering the current state is located by the five
// checks of the commit; the commit completes all the same.
TEST(Commit, StageMessagesForAnInconsistentThreshold) {
    struct Case {
        const char* name;
        int p_nr;
        int bad_slot;
        float bad;
        std::string out;
    };
    const std::string p2 = "pENV0riskset2= 0.5 minE 2 maxE 5\n";
    const std::string c2 = "ENV0riskset2= 0.5 minE 2 maxE 5\n";
    const std::string p1 = "pENV0riskset1= -1 minE 2 maxE 5\n";
    const std::string c1 = "ENV0riskset1= -1 minE 2 maxE 5\n";
    // Each check looks at the current half first. For a birth, slot 2 stays beyond the current
    // count until the count itself is raised, so the proposed half is named up to stage 15 and the
    // current one only at stage 2. For an existing slot the count already covers it, so the
    // current half is named from stage 12 on.
    const std::vector<Case> cases = {
        {"new slot of a birth", 3, 2, 0.5f,
         p2 + "error in accept 1\n" + p2 + "error in accept 12\n" + p2 + "error in accept 14\n" + p2 +
             "error in accept 15\n" + c2 + "error in accept 2\n"},
        {"existing slot", 2, 1, -1,
         p1 + "error in accept 1\n" + c1 + "error in accept 12\n" + c1 + "error in accept 14\n" + c1 +
             "error in accept 15\n" + c1 + "error in accept 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = settled(h);
        const auto k = static_cast<std::size_t>(m->pq(1, c.bad_slot));
        m->p_nr_riskset = c.p_nr;
        m->p_active[k] = 1;
        m->p_risk_parameters[k] = c.bad;
        // The position is the old length and the length grows in the same step: in slot 1, which
        // already has one condition, the new one goes to position 1 and the length becomes 2.
        m->p_active_risk_parameters[static_cast<std::size_t>(
            m->lk(m->p_nr_active[static_cast<std::size_t>(c.bad_slot)]++, c.bad_slot))] = 1;
        m->accept();
        EXPECT_EQ(h.out.str(), c.out);
        EXPECT_EQ(h.pauses, 0);
        EXPECT_EQ(m->nr_riskset, c.p_nr);
        EXPECT_EQ(m->risk_parameters[k], c.bad);
        EXPECT_EQ(m->active[k], 1);
    }
}

TEST(Commit, RejectWarnsForSlotsAboveTheCount) {
    Harness h;
    h.set = small_settings(5, 1, 0);
    auto m = make_record(h, "0 1\n1 1\n2 1\n3 1\n4 1\n");
    m->nr_riskset = 2;
    m->riskset = {0, 1, 2, 3, 4};  // 3 and 4 are above the count, 2 is not
    // There is one message and one pause per individual placed too high, here individuals 3 and 4,
    // and the copy is carried out regardless.
    m->reject();
    EXPECT_EQ(h.out.str(), "fejl i reject\nfejl i reject\n");
    EXPECT_EQ(h.pauses, 2);
    EXPECT_EQ(m->p_riskset, m->riskset);
    EXPECT_EQ(m->p_nr_riskset, 2);
}

}  // namespace
}  // namespace tovik

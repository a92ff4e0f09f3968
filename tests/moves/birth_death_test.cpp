// Birth and death of risk sets: refusals, draws, log-ratios, the slot shift
// of a death, and long random runs of all moves that must keep the current
// and proposed halves in step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "move_support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::Conditions;
using testing::find_rng;
using testing::flat_study;
using testing::same_stream;
using testing::small_settings;

// Slot counts here include slot 0, the baseline, so max_riskset = 5 leaves room for four sets with
// conditions, and min_riskset = 1 lets all of them die.
struct Priors {
    int max_active = 3;
    float active_p = 0.5f;
    float riskset_p = 0.5f;
    int min_riskset = 1;
    int max_riskset = 5;
};

// The flat study (no birth or death changes the likelihood, so the
// acceptance step sees exactly the move's log-ratio) with these priors.
Settings flat_settings(int snps, int envs, const Priors& p) {
    Settings s = testing::flat_settings(6, snps, envs);
    s.the_max_active = p.max_active;
    s.active_prior_p = p.active_p;
    s.riskset_prior_p = p.riskset_p;
    s.min_riskset = p.min_riskset;
    s.max_riskset = p.max_riskset;
    return s;
}

// log(prior of k conditions * max_active * ratio of the slot-count priors),
// from the geometric priors written out.
double birth_log_ratio(const Priors& p, int n, int k) {
    // With q = 0.5 and max_active = 3 the sum is 0.5 + 0.25 + 0.125 = 0.875, so one condition has
    // prior 0.5 / 0.875 = 0.571. Times 3 and c = 0.5 that gives 0.857, a log-ratio of -0.154. For
    // active_p = 0 each power is 1 and k drops out.
    const double q = 1.0 - static_cast<double>(p.active_p);
    double sum = 0;
    for (int j = 1; j <= p.max_active; ++j) sum += std::pow(q, j);
    // n is the slot count before the birth. From n = 2 with a minimum of 3 the factor is 1; from n
    // = 3 it is 1 - riskset_p.
    const double c = n < p.min_riskset ? 1.0 : 1.0 - static_cast<double>(p.riskset_p);
    return std::log(std::pow(q, k) / sum * p.max_active * c);
}

// Every field in use agrees between the halves, and the state is one the
// moves may leave: consistent flags and lists, admissible values and means,
// the assignment and likelihood of the current conditions.
::testing::AssertionResult settled(const Matrix& m) {
    auto fail = [] { return ::testing::AssertionFailure(); };
    const int n = m.nr_riskset;
    if (m.p_nr_riskset != n) return fail() << "slot counts " << n << " / " << m.p_nr_riskset;
    if (n < 1 || n > m.max_riskset) return fail() << "slot count " << n;
    for (int s = 1; s < n; ++s) {
        const int k = m.nr_active[s];
        if (m.p_nr_active[s] != k) return fail() << "slot " << s << ": counts " << k << " / " << m.p_nr_active[s];
        if (k < 1 || k > m.max_active) return fail() << "slot " << s << ": count " << k;
        int flagged = 0;
        for (int q = 0; q < m.nr_parameters; ++q) {
            const auto e = static_cast<std::size_t>(m.pq(q, s));
            // Flags and values are compared for every parameter, active or not, so a stale value
            // left in one half fails even where no condition uses it.
            if (m.active[e] != m.p_active[e]) return fail() << "slot " << s << ": flag of " << q;
            if (m.risk_parameters[e] != m.p_risk_parameters[e]) return fail() << "slot " << s << ": value of " << q;
            flagged += m.active[e];
            if (m.active[e] != 1) continue;
            const float v = m.risk_parameters[e];
            if (q < m.nr_snp) {
                if (!(v == 1 || v == 2 || v == 3 || v == 5 || v == 6 || v == 7 || (m.allow_four && v == 4)))
                    return fail() << "slot " << s << ": mask " << v;
            } else {
                const auto f = static_cast<std::size_t>(q - m.nr_snp);
                if (std::fabs(v) < m.env_min[f] || std::fabs(v) > m.env_max[f])
                    return fail() << "slot " << s << ": threshold " << v;
            }
        }
        if (flagged != k) return fail() << "slot " << s << ": " << flagged << " flags for " << k << " conditions";
        std::set<int> listed;
        for (int c = 0; c < k; ++c) {
            const int q = m.active_risk_parameters[m.lk(c, s)];
            if (m.p_active_risk_parameters[m.lk(c, s)] != q) return fail() << "slot " << s << ": list position " << c;
            // The bounds are tested before q is used as an index. With k flags counted above, k
            // distinct listed parameters that are all flagged must be exactly the active ones, so
            // a duplicate cannot hide a missing entry.
            if (q < 0 || q >= m.nr_parameters || m.active[m.pq(q, s)] != 1 || !listed.insert(q).second)
                return fail() << "slot " << s << ": listed " << q;
        }
    }
    for (int s = 0; s < n; ++s) {
        const float mu = m.mean[s];
        if (m.p_mean[s] != mu) return fail() << "mean " << s << ": " << mu << " / " << m.p_mean[s];
        if (mu < m.trait_min || mu > m.trait_max) return fail() << "mean " << s << " = " << mu;
        if (m.higher_mean && m.mean[0] > mu) return fail() << "mean " << s << " below the baseline";
    }
    if (m.riskset != m.p_riskset) return fail() << "assignments differ";
    for (auto s : m.riskset)
        if (s >= n) return fail() << "assigned to slot " << int{s};
    if (m.like != m.p_like) return fail() << "likelihoods " << m.like << " / " << m.p_like;
    if (m.sd != m.p_sd) return fail() << "deviations " << m.sd << " / " << m.p_sd;
    if (m.adjust != m.p_adjust) return fail() << "adjustments differ";
    // The recomputation overwrites the proposed half, so it runs on a copy. The assignment must be
    // regenerated before the likelihood, which is then compared exactly: the moves have to store
    // the very float that a fresh calculation gives.
    Matrix fresh(m);
    if (fresh.check_env() != 0) return fail() << "check_env";
    fresh.generate_p_riskset_reference();
    if (fresh.p_riskset != m.riskset) return fail() << "assignment is not that of the conditions";
    fresh.calc_p_likelihood();
    if (fresh.p_like != m.like)
        return fail() << "likelihood " << m.like << " is not that of the state " << fresh.p_like;
    return ::testing::AssertionSuccess();
}

class BirthDeath : public testing::MoveTest {
protected:
    // Risk sets until n slots are in use, each with the first k SNPs.
    void fill_to(int n, int k) {
        // The count includes the baseline, so fill_to(3, 2) on a record with one slot appends two
        // sets, each with SNPs 0 and 1 at mask 2. The sets are identical, and k must not exceed
        // the number of SNPs, or a factor would receive 2 as its threshold.
        Conditions conds;
        for (int q = 0; q < k; ++q) conds.push_back({q, 2.0f});
        while (m->nr_riskset < n) add_set(conds, m->mean[0]);
    }
    struct Birth {
        int k = 0;
        std::vector<int> params;
        std::vector<float> values;
        float mean = 0;
    };
    // The birth's draws: count, parameter order, values, mean.
    Birth replay_birth(Rng& c) const {
        const Matrix& r = *m;
        Birth b;
        b.k = c.IRandom(1, r.max_active);
        // perm_uniform fills order with parameter numbers from 1, hence the - 1 below. A single
        // parameter needs no permutation and no draw: the initial 1 already stands for parameter
        // 0.
        std::vector<int> order(static_cast<std::size_t>(r.nr_parameters), 1);
        if (r.nr_parameters > 1) {
            // The shuffle works from this seed and not from c, so however many parameters there
            // are, c advances by one draw.
            std::int32_t seed = c.IRandom(0, 1000000);
            perm_uniform(r.nr_parameters, seed, order.data());
        }
        for (int j = 0; j < b.k; ++j) {
            const int q = order[static_cast<std::size_t>(j)] - 1;
            b.params.push_back(q);
            if (q < r.nr_snp) {
                const int v = c.IRandom(1, 6);
                // Draws 4, 5 and 6 become masks 5, 6 and 7, so the replay never yields mask 4.
                b.values.push_back(static_cast<float>(v > 3 ? v + 1 : v));
            } else {
                const float sign = c.IRandom(0, 1) == 1 ? -1.0f : 1.0f;
                const auto e = static_cast<std::size_t>(q - r.nr_snp);
                b.values.push_back(sign * FRandom(c, r.env_min[e], r.env_max[e]));
            }
        }
        const float centre = h.set.use_midrange ? r.midrange : r.average_mean;
        // Means outside the trait range are drawn again, so the number of draws varies and the
        // replay has to repeat the same loop with the same bounds.
        do b.mean = static_cast<float>(random_normal(c, centre, 1.0f / r.kappa));
        while (b.mean < r.trait_min || b.mean > r.trait_max);
        return b;
    }
};

// Moves that are refused draw nothing and change nothing.
TEST_F(BirthDeath, RefusedMovesDrawNothing) {
    // n is the slot count when the move is tried. Two cases start below min_riskset, where a death
    // must be refused just as at the minimum itself.
    struct Case {
        const char* name;
        int n, min_riskset, max_riskset;
        bool birth;
    };
    const Case cases[] = {
        {"birth at the maximum", 3, 1, 3, true},          {"death at the minimum", 2, 2, 4, false},
        {"death of the baseline", 1, 1, 4, false},        {"death below the minimum", 2, 3, 4, false},
        {"death at one slot, minimum 3", 1, 3, 4, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Priors p;
        p.min_riskset = cs.min_riskset;
        p.max_riskset = cs.max_riskset;
        build(flat_settings(3, 2, p), flat_study(3, 2));
        fill_to(cs.n, 2);
        const Matrix before(*m);
        const Rng start = h.rg;
        if (cs.birth) m->create_riskset();
        else m->delete_riskset();
        EXPECT_TRUE(same_stream(start, h.rg));
        EXPECT_EQ(m->nr_riskset, cs.n);
        EXPECT_EQ(m->p_nr_riskset, cs.n);
        EXPECT_EQ(m->p_active, before.p_active);
        EXPECT_EQ(m->p_active_risk_parameters, before.p_active_risk_parameters);
        EXPECT_EQ(m->p_mean, before.p_mean);
        EXPECT_TRUE(settled(*m));
    }
    // With the count pinned at both ends, the move draws its coin only.
    Priors p;
    p.min_riskset = p.max_riskset = 2;
    build(flat_settings(3, 2, p), flat_study(3, 2));
    fill_to(2, 1);
    // Both directions are blocked at two slots, so whichever way the coin falls nothing further
    // may be drawn; eight rounds give either side a chance to come up.
    for (int t = 0; t < 8; ++t) {
        Rng c = h.rg;
        c.IRandom(0, 1);
        m->update_riskset_nr();
        EXPECT_TRUE(same_stream(c, h.rg));
    }
    EXPECT_EQ(h.out.str(), "");
}

// A birth draws its count, the parameter order (not for one parameter),
// the values in list order and the mean, then tests with its log-ratio.
TEST_F(BirthDeath, BirthDrawsCountOrderValuesThenMean) {
    struct Case {
        int snps, envs, max_active;
    };
    for (const Case& cs : {Case{3, 2, 3}, Case{1, 0, 1}}) {
        SCOPED_TRACE(cs.snps + cs.envs);
        Priors p;
        p.max_active = cs.max_active;
        p.max_riskset = 4;
        build(flat_settings(cs.snps, cs.envs, p), flat_study(cs.snps, cs.envs));
        int accepted = 0, rejected = 0;
        std::set<int> counts;
        for (int t = 0; t < 40; ++t) {
            // At the maximum a birth is refused without draws and the replay would no longer
            // match, so the record is generated anew, as build does, and births go on from there.
            if (m->nr_riskset == p.max_riskset) m->generate_parameters(0);
            const int n = m->nr_riskset;
            Rng c = h.rg;
            const Birth b = replay_birth(c);
            const double r = birth_log_ratio(p, n, b.k);
            bool accept = r >= 0;
            if (!accept) {
                // The uniform is drawn only for a negative log-ratio, and both sides are compared
                // as floats to reach the same decision as the move. With these priors k = 1, 2 and
                // 3 are accepted with probability 0.857, 0.429 and 0.214, and the one-parameter
                // case with 0.5.
                const float e = std::exp(static_cast<float>(r));
                accept = e > static_cast<float>(c.Random());
            }
            m->create_riskset();
            ASSERT_TRUE(same_stream(c, h.rg)) << "birth " << t;
            ASSERT_EQ(m->nr_riskset, accept ? n + 1 : n) << "birth " << t;
            (accept ? accepted : rejected) += 1;
            counts.insert(b.k);
            // The proposal stays readable in the proposed half of slot n.
            EXPECT_EQ(m->p_nr_active[n], b.k);
            for (int j = 0; j < b.k; ++j) {
                const int q = b.params[static_cast<std::size_t>(j)];
                EXPECT_EQ(m->p_active_risk_parameters[m->lk(j, n)], q);
                EXPECT_EQ(m->p_risk_parameters[m->pq(q, n)], b.values[static_cast<std::size_t>(j)]);
            }
            // A rejected birth leaves its flags in the proposed slot, so the next one has to clear
            // them; leftovers would push this count above k.
            int flagged = 0;
            for (int q = 0; q < m->nr_parameters; ++q) flagged += m->p_active[m->pq(q, n)];
            EXPECT_EQ(flagged, b.k);
            if (accept) {
                EXPECT_EQ(m->mean[n], b.mean);
            }
            EXPECT_TRUE(settled(*m)) << "birth " << t;
        }
        EXPECT_GT(accepted, 0);
        EXPECT_GT(rejected, 0);
        EXPECT_EQ(static_cast<int>(counts.size()), cs.max_active);
    }
    EXPECT_EQ(h.out.str(), "");
}

// Birth from n slots with k conditions and the death of such a set from
// n + 1 slots pass opposite log-ratios; below the minimum the slot-count
// prior does not enter.
struct RatioCase {
    int n, min_riskset, k;
    float active_p, riskset_p;
};

class BirthDeathRatio : public BirthDeath, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(BirthDeathRatio, BirthAndDeathLogRatios) {
    const RatioCase rc = GetParam();
    Priors p;
    p.active_p = rc.active_p;
    p.riskset_p = rc.riskset_p;
    p.min_riskset = rc.min_riskset;
    build(flat_settings(3, 2, p), flat_study(3, 2));
    fill_to(rc.n, 2);
    // The count is the birth's first draw, so choosing a generator by it fixes k, and with it the
    // log-ratio, while the later draws stay free.
    h.rg = find_rng([&](Rng c) { return c.IRandom(1, p.max_active) == rc.k; });
    const double r = birth_log_ratio(p, rc.n, rc.k);
    expect_log_ratio([](Matrix& x) { x.create_riskset(); }, [&](Rng& c) { replay_birth(c); }, r);

    if (rc.n + 1 <= rc.min_riskset) return;  // the death is refused
    build(flat_settings(3, 2, p), flat_study(3, 2));
    // All sets get k conditions, so the log-ratio is the same whichever slot the death picks.
    fill_to(rc.n + 1, rc.k);
    expect_log_ratio([](Matrix& x) { x.delete_riskset(); }, [&](Rng& c) { c.IRandom(1, rc.n); }, -r);
}

// The fourth and fifth cases start below the minimum and leave out the death. In the fifth, q =
// 0.6 gives 0.6 / 1.176 * 3 = 1.53, a birth with a positive log-ratio. The last case sits exactly
// at the minimum, so its death from four slots is tested.
INSTANTIATE_TEST_SUITE_P(Counts, BirthDeathRatio,
                         ::testing::Values(RatioCase{1, 1, 1, 0.5f, 0.5f}, RatioCase{2, 1, 3, 0.3f, 0.2f},
                                           RatioCase{3, 2, 2, 0.6f, 0.7f}, RatioCase{1, 3, 2, 0.5f, 0.5f},
                                           RatioCase{2, 3, 1, 0.4f, 0.3f}, RatioCase{3, 3, 3, 0.5f, 0.4f}));

// Ten individuals; SNP 0 is never genotype 1, so a set on "SNP 0 = 1" is
// empty. Individuals with SNP 1 = 2 have trait 5.
const char* const kShiftStudy =
    "5 2 2 1 1\n"
    "0 3 1 3 2\n"
    "5 2 2 2 3\n"
    "3 3 3 3 4\n"
    "0 2 1 1 5\n"
    "3 3 3 3 6\n"
    "4 2 1 1 1\n"
    "0 3 3 2 2\n"
    "5 2 2 3 3\n"
    "4 3 1 1 4\n";

TEST_F(BirthDeath, DeathShiftsTheHigherSlotsDown) {
    struct Case {
        const char* name;
        Conditions first;
        bool accepted;
    };
    for (const Case& cs : {Case{"empty set removed", {{0, 1.0f}}, true}, Case{"fitted set kept", {{1, 2.0f}}, false}}) {
        SCOPED_TRACE(cs.name);
        Settings s = small_settings(10, 3, 1);
        // With active_prior_p = 0 each of the two counts has prior 1/2; times max_active = 2 and
        // the slot factor 0.5 a birth has ratio 0.5, and its death the inverse.
        s.the_max_active = 2;
        s.active_prior_p = 0.0f;  // the death's log-ratio is log 2
        s.riskset_prior_p = 0.5f;
        s.max_riskset = 4;
        s.start_varians = 0.1f;
        build(s, kShiftStudy);
        m->mean[0] = m->p_mean[0] = 0.0f;
        add_set(cs.first, 5.0f);
        add_set({{2, 3.0f}, {3, 2.0f}}, 3.0f);
        add_set({{2, 1.0f}}, 4.0f);
        ASSERT_TRUE(settled(*m));
        const Matrix before(*m);
        // The slot is the death's first draw. Taking slot 1 of 3 leaves two higher sets to move
        // down.
        h.rg = find_rng([](Rng c) { return c.IRandom(1, 3) == 1; });
        Rng c = h.rg;
        c.IRandom(1, 3);
        m->delete_riskset();
        // Removing the empty set leaves the likelihood alone, so the log-ratio log 2 is accepted
        // outright; removing the fitted set must cost so much likelihood that it is refused
        // without a draw.
        EXPECT_TRUE(same_stream(c, h.rg));  // no uniform either way
        EXPECT_TRUE(settled(*m));
        if (!cs.accepted) {
            EXPECT_EQ(m->nr_riskset, 4);
            EXPECT_EQ(m->active, before.active);
            EXPECT_EQ(m->risk_parameters, before.risk_parameters);
            EXPECT_EQ(m->riskset, before.riskset);
            EXPECT_EQ(m->mean, before.mean);
            for (int t = 1; t < 4; ++t) EXPECT_EQ(m->nr_active[t], before.nr_active[t]);
            continue;
        }
        ASSERT_EQ(m->nr_riskset, 3);
        // Slot 2 becomes slot 1 and slot 3 becomes slot 2, with list order, flags, values and
        // means carried along; values of inactive parameters move too.
        for (int t = 1; t < 3; ++t) {
            const int from = t + 1;
            EXPECT_EQ(m->nr_active[t], before.nr_active[from]);
            for (int j = 0; j < m->nr_active[t]; ++j)
                EXPECT_EQ(m->active_risk_parameters[m->lk(j, t)], before.active_risk_parameters[before.lk(j, from)]);
            for (int q = 0; q < m->nr_parameters; ++q) {
                EXPECT_EQ(m->active[m->pq(q, t)], before.active[before.pq(q, from)]);
                EXPECT_EQ(m->risk_parameters[m->pq(q, t)], before.risk_parameters[before.pq(q, from)]);
            }
            EXPECT_EQ(m->mean[t], before.mean[from]);
        }
        EXPECT_EQ(m->mean[0], 0.0f);
        for (int i = 0; i < m->nr_individuals; ++i) {
            // Nobody was in the empty slot 1, so assignments only get new numbers: 3 becomes 2, 2
            // becomes 1, and the baseline stays 0.
            const int old = before.riskset[i];
            EXPECT_NE(old, 1);
            EXPECT_EQ(m->riskset[i], old == 0 ? 0 : old - 1) << "individual " << i;
        }
        EXPECT_EQ(m->like, before.like);
    }
    EXPECT_EQ(h.out.str(), "");
}

// Long runs of every move in the order of a sweep: after each move the
// halves agree and no move has complained.
struct SweepCase {
    const char* name;
    // With min_riskset = 3 the run starts below the minimum, since a newly built record has one
    // slot, and births then pass without the slot-count prior.
    int higher_mean, four, adjust, min_riskset;
};

class Sweeps : public BirthDeath, public ::testing::WithParamInterface<SweepCase> {};

std::string sweep_study(int n, int adjust) {
    std::ostringstream d;
    std::uint32_t x = 12345;
    // The unsigned product wraps modulo 2^32, and the shift keeps the upper 16 bits, since the low
    // bits of such a generator repeat quickly.
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < n; ++i) {
        const int g0 = 1 + static_cast<int>(next() % 3), g1 = 1 + static_cast<int>(next() % 3),
                  g2 = 1 + static_cast<int>(next() % 3);
        const float e0 = 0.5f + static_cast<float>(next() % 90) / 10.0f;
        const float e1 = 1.0f + static_cast<float>(next() % 50) / 10.0f;
        // The value a is drawn even without adjustment, so the draws behind the other columns are
        // the same in both kinds of study.
        const float a = static_cast<float>(next() % 20) / 10.0f - 1.0f;
        float y = 1.0f + static_cast<float>(next() % 100) / 100.0f;
        // Planted effects give the births something to fit: a base of 1.25 with g0 = 2 and e0 =
        // 7.0 becomes 4.75.
        if (g0 == 2) y += 2.0f;
        if (e0 > 6.0f) y += 1.5f;
        if (adjust) y += 0.5f * a;
        d << y << ' ' << g0 << ' ' << g1 << ' ' << g2 << ' ' << e0 << ' ' << e1;
        if (adjust) d << ' ' << a;
        d << '\n';
    }
    return d.str();
}

TEST_P(Sweeps, HalvesAgreeAfterEveryMove) {
    const SweepCase sc = GetParam();
    Settings s = small_settings(40, 3, 2, sc.adjust);
    s.the_max_active = 3;
    s.riskset_prior_p = 0.2f;
    s.active_prior_p = 0.4f;
    s.min_riskset = sc.min_riskset;
    s.max_riskset = 4;
    s.higher_mean = sc.higher_mean;
    s.the_max_varians = 3.0f;
    s.kappa_multi = 0.5f;
    h.rg = Rng(20240607);
    build(s, sweep_study(40, sc.adjust), sc.four);
    ASSERT_TRUE(settled(*m));

    const std::pair<const char*, std::function<void(Matrix&)>> moves[] = {
        {"update_snp_one", [](Matrix& x) { x.update_snp_one(); }},
        {"update_adjust", [](Matrix& x) { x.update_adjust(0.2f); }},
        {"update_env_one", [](Matrix& x) { x.update_env_one(0, -1); }},
        {"update_mean_normal", [](Matrix& x) { x.update_mean_normal(-1); }},
        {"update_active_risk_parameters", [](Matrix& x) { x.update_active_risk_parameters(); }},
        {"move_active_risk_parameters", [](Matrix& x) { x.move_active_risk_parameters(); }},
        {"update_mean_normal", [](Matrix& x) { x.update_mean_normal(-1); }},
        {"test", [](Matrix& x) { x.test(0.0f); }},
        {"update_riskset_nr", [](Matrix& x) { x.update_riskset_nr(); }},
        {"update_varians", [&s](Matrix& x) { x.update_varians(s.var_change); }},
        {"update_mean_normal", [](Matrix& x) { x.update_mean_normal(-1); }},
    };
    int births = 0, deaths = 0, most = 1;
    for (int sweep = 0; sweep < 300; ++sweep) {
        for (const auto& [name, move] : moves) {
            const int n = m->nr_riskset;
            move(*m);
            // Checking after each move, not after each sweep, lets the failure name the move that
            // broke the state; later moves could otherwise cover it up.
            ASSERT_TRUE(settled(*m)) << "sweep " << sweep << ", " << name;
            births += m->nr_riskset > n;
            deaths += m->nr_riskset < n;
            most = std::max(most, m->nr_riskset);
        }
    }
    EXPECT_GT(births, 5);
    EXPECT_GT(deaths, 5);
    EXPECT_EQ(most, 4);
    // These words in the output, or a pause, count as a complaint from a move even if the state
    // still passes settled.
    const std::string out = h.out.str();
    for (const char* word : {"error", "fejl", "stuck"}) EXPECT_EQ(out.find(word), std::string::npos) << word;
    EXPECT_EQ(h.pauses, 0);
}

// The names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Studies, Sweeps,
                         ::testing::Values(SweepCase{"Plain", 0, 0, 0, 1}, SweepCase{"HigherMeanFour", 1, 1, 0, 1},
                                           SweepCase{"AdjustedFromBelowMinimum", 0, 0, 1, 3}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tovik

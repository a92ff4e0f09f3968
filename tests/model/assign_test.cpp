// Placement of individuals in the proposed risk sets (fast and literal form),
// and the consistency check of the environmental thresholds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// A condition of the proposed state: listed in `slot`, flag `flag`.
struct Cond {
    int slot;
    int q;
    // For a SNP this is a genotype code, for a factor a signed threshold: t > 0 means x >= t,
    // otherwise x <= -t.
    float value;
    // With flag 0 the condition stays in the slot's list but must have no effect on the placement.
    int flag = 1;
};

void add_condition(Matrix& m, const Cond& c) {
    const auto s = static_cast<std::size_t>(c.slot);
    // The current length is the free position, so it must be read before it is incremented.
    // Repeated calls append in order, and that order matters for the cases that count messages.
    m.p_active_risk_parameters[static_cast<std::size_t>(m.lk(m.p_nr_active[s], c.slot))] = c.q;
    ++m.p_nr_active[s];
    m.p_active[static_cast<std::size_t>(m.pq(c.q, c.slot))] = c.flag;
    m.p_risk_parameters[static_cast<std::size_t>(m.pq(c.q, c.slot))] = c.value;
}

using Placement = void (Matrix::*)();
// A pointer to the member function lets every case run through both forms with the same
// expectations.
struct Form {
    const char* name;
    Placement run;
};
const Form kForms[] = {{"fast", &Matrix::generate_p_riskset}, {"literal", &Matrix::generate_p_riskset_reference}};

// The hand-made cases expect slots 0 to 2 only, so a 13 left in the result shows an individual
// that was never written.
constexpr std::uint8_t kPrefill = 13;

// Columns: trait, g0 (q 0), g1 (q 1), x0 (q 2).
//   g0: 1 1 2 2 3 3      g1: 1 2 3 1 2 3      x0: 2.5 2.6 2.4 0 -0.1 -2.5
const char* const kSixRows =
    "1 1 1 2.5\n"
    "2 1 2 2.6\n"
    "3 2 3 2.4\n"
    "4 2 1 0\n"
    "5 3 2 -0.1\n"
    "6 3 3 -2.5\n";

struct PlacementCase {
    const char* name;
    int higher_mean;
    int allow_four;
    int nr_slots;
    // Entry s is the proposed mean of slot s. Together with higher_mean it decides the order in
    // which the sets are visited.
    std::vector<float> means;
    std::vector<Cond> conds;
    // Left empty for fatal cases, where the placement is not compared.
    std::vector<int> expected;
    std::string out = "";
    int pauses = 0;
    bool fatal = false;
};

// Messages come once per evaluation of a condition, so their number shows who was examined. If
// slot 2 has already taken two of the six individuals, a bad code in slot 1 is reported 4 times.
std::string times(int n, const std::string& line) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

const std::string kFour = "error in generate risksets - four not allowed\n";
const std::string kNine = "error in generate risk groups 9\n";

// Sets are visited from the highest mean down, or from the farthest from the baseline, and the
// first set whose conditions all hold takes the individual. With means 2 and 3, slot 2 goes first
// and takes individuals 0 and 1 (x0 >= 2.5); slot 1 accepts g1 of 1 or 2 and is left with 3 and 4;
// the others go to the baseline, giving 2 2 0 1 1 0.
const std::vector<PlacementCase>& placement_cases() {
    // Built on the first call, from inside a test, when the message strings above are already
    // initialised; later calls return the same table.
    static const std::vector<PlacementCase> cases = {
        {"one slot puts everyone in the baseline, slot 1 not evaluated",
         0,
         0,
         1,
         {0, 5},
         {{1, 0, 0.5f}},
         {0, 0, 0, 0, 0, 0}},
        {"no slots leaves the placement alone",
         0,
         0,
         0,
         {0, 5},
         {{1, 0, 1}},
         {kPrefill, kPrefill, kPrefill, kPrefill, kPrefill, kPrefill}},
        {"higher mean wins", 1, 0, 3, {0, 2, 3}, {{1, 1, 5}, {2, 2, 2.5f}}, {2, 2, 0, 1, 1, 0}},
        {"higher mean wins, means swapped", 1, 0, 3, {0, 3, 2}, {{1, 1, 5}, {2, 2, 2.5f}}, {1, 1, 0, 1, 1, 0}},
        {"farther from the baseline wins", 0, 0, 3, {1, 3, -2}, {{1, 1, 5}, {2, 2, 2.5f}}, {2, 2, 0, 1, 1, 0}},
        {"with higher_mean a set below the baseline comes last and is not visited",
         1,
         0,
         3,
         {1, 3, -2},
         {{1, 1, 5}, {2, 2, -2.5f}},
         {1, 1, 0, 1, 1, 0}},
        {"equal means: higher slot wins", 1, 0, 3, {0, 2, 2}, {{1, 1, 5}, {2, 2, 2.5f}}, {2, 2, 0, 1, 1, 0}},
        {"equal distances: higher slot wins", 0, 0, 3, {0, 2, -2}, {{1, 1, 5}, {2, 2, 2.5f}}, {2, 2, 0, 1, 1, 0}},
        {"equal distances, sets swapped", 0, 0, 3, {0, -2, 2}, {{2, 1, 5}, {1, 2, 2.5f}}, {2, 2, 0, 2, 2, 0}},
        {"threshold 2.5 is inclusive", 0, 0, 2, {0, 1}, {{1, 2, 2.5f}}, {1, 1, 0, 0, 0, 0}},
        {"threshold -2.5 means x <= 2.5", 0, 0, 2, {0, 1}, {{1, 2, -2.5f}}, {1, 0, 1, 1, 1, 1}},
        {"threshold 0 means x <= 0", 0, 0, 2, {0, 1}, {{1, 2, 0.0f}}, {0, 0, 0, 1, 1, 1}},
        {"mask 1", 0, 0, 2, {0, 1}, {{1, 1, 1}}, {1, 0, 0, 1, 0, 0}},
        {"mask 2", 0, 0, 2, {0, 1}, {{1, 1, 2}}, {0, 1, 0, 0, 1, 0}},
        {"mask 3", 0, 0, 2, {0, 1}, {{1, 1, 3}}, {0, 0, 1, 0, 0, 1}},
        {"mask 5 is 1 or 2", 0, 0, 2, {0, 1}, {{1, 1, 5}}, {1, 1, 0, 1, 1, 0}},
        {"mask 6 is 2 or 3", 0, 0, 2, {0, 1}, {{1, 1, 6}}, {0, 1, 1, 0, 1, 1}},
        {"mask 7 is 1 or 3", 0, 0, 2, {0, 1}, {{1, 1, 7}}, {1, 0, 1, 1, 0, 1}},
        {"mask 4 with allow_four", 0, 1, 2, {0, 1}, {{1, 1, 4}}, {1, 1, 1, 1, 1, 1}},
        {"mask 1.9 acts as 1", 0, 0, 2, {0, 1}, {{1, 1, 1.9f}}, {1, 0, 0, 1, 0, 0}},
        {"mask 6.5 acts as 6", 0, 0, 2, {0, 1}, {{1, 1, 6.5f}}, {0, 1, 1, 0, 1, 1}},
        {"SNP and factor conditions combine", 0, 0, 2, {0, 1}, {{1, 0, 5}, {1, 2, -2.5f}}, {1, 0, 1, 1, 0, 0}},
        {"mask 0.5 is fatal", 0, 0, 2, {0, 1}, {{1, 0, 0.5f}}, {}, "source/tovikclass  1446:missing error\n", 0, true},
        {"mask -0.5 truncates to 0 and is fatal",
         0,
         0,
         2,
         {0, 1},
         {{1, 0, -0.5f}},
         {},
         "source/tovikclass  1446:missing error\n",
         0,
         true},
        {"mask 4 without allow_four pauses per evaluation",
         0,
         0,
         2,
         {0, 1},
         {{1, 0, 4}},
         {1, 1, 1, 1, 1, 1},
         times(6, kFour),
         6},
        {"code 9 reports per evaluation and is met", 0, 0, 2, {0, 1}, {{1, 0, 9}}, {1, 1, 1, 1, 1, 1}, times(6, kNine)},
        {"code -1 reports per evaluation and is met",
         0,
         0,
         2,
         {0, 1},
         {{1, 0, -1.5f}},
         {1, 1, 1, 1, 1, 1},
         times(6, "error in generate risk groups -1\n")},
        {"a failed condition stops the evaluation",
         0,
         0,
         2,
         {0, 1},
         {{1, 0, 1}, {1, 1, 9}},
         {1, 1, 0, 0, 0, 0},
         times(2, kNine)},
        {"placed individuals are skipped",
         1,
         0,
         3,
         {0, 1, 2},
         {{2, 0, 1}, {1, 1, 9}},
         {2, 2, 1, 1, 1, 1},
         times(4, kNine)},
        {"SNP conditions before factor conditions",
         0,
         0,
         2,
         {0, 1},
         {{1, 2, 100}, {1, 0, 9}},
         {0, 0, 0, 0, 0, 0},
         times(6, kNine)},
        {"mask 4 behind a failed condition is not evaluated",
         0,
         0,
         2,
         {0, 1},
         {{1, 0, 2}, {1, 1, 4}},
         {0, 0, 1, 1, 0, 0},
         times(2, kFour),
         2},
        {"listed condition with flag 0 is ignored", 0, 0, 2, {0, 1}, {{1, 0, 0.5f, 0}, {1, 1, 1}}, {1, 0, 0, 1, 0, 0}},
        {"a set without active condition takes everyone unplaced", 1, 0, 3, {0, 1, 2}, {{2, 0, 1}}, {2, 2, 1, 1, 1, 1}},
        {"a set whose only condition is inactive takes everyone unplaced",
         1,
         0,
         3,
         {0, 1, 2},
         {{2, 0, 1}, {1, 1, 3, 0}},
         {2, 2, 1, 1, 1, 1}},
    };
    return cases;
}

TEST(Placement, HandMadeStates) {
    for (const auto& c : placement_cases()) {
        for (const auto& form : kForms) {
            SCOPED_TRACE(std::string(c.name) + " [" + form.name + "]");
            // A fresh harness and record for each form keep messages, pauses and conditions of one
            // run out of the next.
            Harness h;
            // Two SNPs and one factor make q 0 and q 1 genotype conditions and q 2 a threshold
            // condition, as the table assumes.
            h.set = small_settings(6, 2, 1);
            h.set.the_max_active = 3;
            h.set.higher_mean = c.higher_mean;
            auto m = make_record(h, kSixRows, c.allow_four);
            m->p_nr_riskset = c.nr_slots;
            for (std::size_t s = 0; s < c.means.size(); ++s) m->p_mean[s] = c.means[s];
            for (const auto& cond : c.conds) add_condition(*m, cond);
            // Prefilling is what makes the case without slots testable, as it expects the
            // placement to stay untouched.
            std::fill(m->p_riskset.begin(), m->p_riskset.end(), kPrefill);

            bool fatal = false;
            // A code that truncates to 0 ends the run by throwing Exit with status -1; it is
            // caught so that the message written before it can still be checked.
            try {
                ((*m).*form.run)();
            } catch (const Exit& e) {
                fatal = true;
                EXPECT_EQ(e.status, -1);
            }
            EXPECT_EQ(fatal, c.fatal);
            EXPECT_EQ(h.out.str(), c.out);
            EXPECT_EQ(h.pauses, c.pauses);
            // The exception leaves the placement unfinished, so there is nothing to compare after
            // a fatal case.
            if (!c.fatal) {
                std::vector<int> got(m->p_riskset.begin(), m->p_riskset.end());
                EXPECT_EQ(got, c.expected);
            }
        }
    }
}

// Values other than 1, 2, 3 in a genotype column fail masks 1-3 and meet 4-7.
TEST(Placement, OddGenotypeValues) {
    const float odd[] = {0.0f, 2.5f, -1.0f, 4.0f};
    const int codes[] = {1, 2, 3, 4, 5, 6, 7};
    for (const auto& form : kForms) {
        for (int code : codes) {
            SCOPED_TRACE(std::string(form.name) + " code " + std::to_string(code));
            Harness h;
            h.set = small_settings(4, 1, 0);
            // The rows hold the valid genotype 1 and the odd values are written into the table
            // afterwards. Code 4 is allowed, so it can be tried without messages.
            auto m = make_record(h, "0 1\n1 1\n2 1\n3 1\n", 1);
            for (int i = 0; i < 4; ++i) m->set_data(i, 1, odd[i]);
            m->p_nr_riskset = 2;
            m->p_mean[1] = 1;
            add_condition(*m, {1, 0, static_cast<float>(code)});
            ((*m).*form.run)();
            // This fits codes 5, 6 and 7 excluding just genotype 3, 1 and 2 respectively and code
            // 4 excluding none, whereas 1 to 3 demand an exact match.
            const int want = code >= 4 ? 1 : 0;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(m->p_riskset[static_cast<std::size_t>(i)], want) << i;
            EXPECT_EQ(h.out.str(), "");
        }
    }
}

// The fast form must place exactly like the literal one on any state whose
// conditions give no messages.
TEST(Placement, FastFormMatchesLiteralOnRandomStates) {
    constexpr int kN = 40, kSnp = 4, kEnv = 3, kP = kSnp + kEnv;
    // The fixed seed makes the run repeatable, so the trial number in a failure message is enough
    // to find the state again.
    std::mt19937 gen(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    // Used for the data and for the thresholds alike, so values exactly equal to a threshold occur
    // often and the inclusive comparison is exercised on both signs and at zero.
    const float kEnvValues[] = {-3, -2.5f, -1, -0.25f, 0, 0.25f, 1, 2, 2.5f, 3};

    for (int four = 0; four < 2; ++four) {
        Harness h;
        h.set = small_settings(kN, kSnp, kEnv);
        h.set.the_max_active = 5;
        std::string data;
        for (int i = 0; i < kN; ++i) {
            data += std::to_string(i);
            for (int s = 0; s < kSnp; ++s) (data += ' ') += std::to_string(pick(1, 3));
            for (int e = 0; e < kEnv; ++e) data += " 0";
            data += "\n";
        }
        auto m = make_record(h, data, four);
        for (int i = 0; i < kN; ++i) {
            // Replaces the zeros written in the text. Column 0 is the trait and the SNPs follow
            // it, so the factors start at 1 + kSnp.
            for (int e = 0; e < kEnv; ++e) m->set_data(i, 1 + kSnp + e, kEnvValues[pick(0, 9)]);
        }
        // Odd genotype values: missing (0) and values between codes.
        m->set_data(3, 1, 0.0f);
        m->set_data(7, 2, 2.5f);
        m->set_data(11, 3, 0.0f);
        m->set_data(15, 4, 1.5f);

        for (int trial = 0; trial < 1500; ++trial) {
            m->higher_mean = pick(0, 1);
            m->p_nr_riskset = pick(1, Matrix::RISK_SET_CAPACITY);
            // The record is reused by all trials, and conditions are appended at the current
            // length, so flags and lengths must be cleared first. Old list entries and values may
            // stay, since they lie beyond the new lengths or belong to inactive parameters.
            std::fill(m->p_active.begin(), m->p_active.end(), 0);
            std::fill(m->p_nr_active.begin(), m->p_nr_active.end(), 0);
            // Half of the trials draw whole means from -2 to 2, which makes ties between slots
            // frequent and tests the rule that the higher slot wins; the others use steps of 0.01.
            const bool few_means = pick(0, 1) == 1;
            for (int s = 0; s < m->p_nr_riskset; ++s) {
                m->p_mean[static_cast<std::size_t>(s)] =
                    few_means ? static_cast<float>(pick(-2, 2)) : static_cast<float>(pick(-400, 400)) / 100.0f;
            }
            for (int s = 1; s < m->p_nr_riskset; ++s) {
                int qs[kP];
                for (int q = 0; q < kP; ++q) qs[q] = q;
                // Taking the first entries of a shuffled list gives each slot distinct parameters,
                // in an order that mixes SNPs and factors.
                std::shuffle(qs, qs + kP, gen);
                // A count of 0 is wanted too: such a set takes everyone still unplaced when it is
                // visited.
                const int count = pick(0, m->max_active);
                for (int c = 0; c < count; ++c) {
                    const int q = qs[c];
                    float v;
                    if (q < kSnp) {
                        int code;
                        // Code 0 is never drawn because it is fatal, and 4 is drawn again where it
                        // is not allowed, because it would print and pause.
                        do code = pick(1, 7);
                        while (code == 4 && !four);
                        // A quarter of the codes get an added 0.5, which must be truncated away:
                        // 6.5 has to act as 6.
                        v = static_cast<float>(code) + (pick(0, 3) == 0 ? 0.5f : 0.0f);
                    } else {
                        v = kEnvValues[pick(0, 9)];
                    }
                    add_condition(*m, {s, q, v, pick(0, 5) == 0 ? 0 : 1});
                }
                // Flags of unlisted parameters are never read.
                m->p_active[static_cast<std::size_t>(m->pq(qs[kP - 1], s))] = pick(0, 1);
            }

            // Both runs start from the same prefill, so an individual skipped by the second form
            // cannot inherit a correct slot from the first.
            std::fill(m->p_riskset.begin(), m->p_riskset.end(), kPrefill);
            m->generate_p_riskset();
            // A copy is needed, because the literal form writes its result into the same vector.
            const std::vector<std::uint8_t> fast = m->p_riskset;
            std::fill(m->p_riskset.begin(), m->p_riskset.end(), kPrefill);
            m->generate_p_riskset_reference();
            ASSERT_EQ(fast, m->p_riskset) << "allow_four " << four << " trial " << trial;
        }
        EXPECT_EQ(h.out.str(), "");
        EXPECT_EQ(h.pauses, 0);
    }
}

// Records with one SNP (q 0) and two factors (q 1 and q 2), factor ranges
// 1 .. 9 and 2 .. 4.
struct EnvCase {
    const char* name;
    int nr_slots, p_nr_slots;
    // {current?, slot, q, value, flag}
    struct Entry {
        // Selects the half the entry is written to: true for the current state, false for the
        // proposed one.
        bool current;
        int slot, q;
        float value;
        int flag;
    };
    std::vector<Entry> entries;
    int result;
    // At most one line is expected, even with two violations in the state, because the check
    // returns at the first one it finds.
    std::string out;
};

TEST(CheckEnv, Violations) {
    // Several cases hold two violations to pin down the search order: factor by factor, within a
    // factor the current half before the proposed one, and within a half the lower slot first. A
    // proposed violation in factor 0 is thus reported ahead of a current one in factor 1.
    const std::vector<EnvCase> cases = {
        {"no active factor conditions",
         3,
         3,
         {{true, 1, 1, 0.5f, 0}, {false, 2, 2, 0.5f, 0}, {true, 1, 0, 0.1f, 1}, {false, 1, 0, 0.1f, 1}},
         0,
         ""},
        {"current threshold below the minimum", 3, 3, {{true, 2, 1, 0.5f, 1}}, 1, "ENV0riskset2= 0.5 minE 1 maxE 9\n"},
        {"proposed threshold below the minimum",
         3,
         3,
         {{false, 2, 1, 0.5f, 1}},
         1,
         "pENV0riskset2= 0.5 minE 1 maxE 9\n"},
        {"signed value is printed", 3, 3, {{false, 1, 2, -1.5f, 1}}, 1, "pENV1riskset1= -1.5 minE 2 maxE 4\n"},
        {"current before proposed of the same factor",
         3,
         3,
         {{false, 1, 1, -0.25f, 1}, {true, 2, 1, 0.5f, 1}},
         1,
         "ENV0riskset2= 0.5 minE 1 maxE 9\n"},
        {"lower slot first",
         3,
         3,
         {{true, 2, 1, 0.5f, 1}, {true, 1, 1, 0.25f, 1}},
         1,
         "ENV0riskset1= 0.25 minE 1 maxE 9\n"},
        {"factor order before halves",
         2,
         2,
         {{true, 1, 2, 1.5f, 1}, {false, 1, 1, -0.5f, 1}},
         1,
         "pENV0riskset1= -0.5 minE 1 maxE 9\n"},
        {"magnitude at the minimum passes, maximum not tested",
         3,
         3,
         {{true, 1, 1, -1, 1}, {false, 2, 2, 2, 1}, {true, 2, 1, 50, 1}},
         0,
         ""},
        {"baseline and slots beyond the count are not examined",
         3,
         2,
         {{true, 0, 1, 0.5f, 1}, {false, 0, 1, 0.5f, 1}, {true, 3, 1, 0.5f, 1}, {false, 2, 1, 0.5f, 1}},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(3, 1, 2);
        auto m = make_record(h, "0 1 1 2\n1 2 5 3\n2 3 9 4\n");
        // The limits equal the extremes of the two factor columns in the rows above. Thresholds
        // are compared by magnitude, so -1 passes a minimum of 1 while -0.5 does not.
        m->env_min = {1, 2};
        m->env_max = {9, 4};
        m->nr_riskset = c.nr_slots;
        m->p_nr_riskset = c.p_nr_slots;
        for (const auto& e : c.entries) {
            // Only flags and values are written, not the lists or their lengths, so the check has
            // to find its conditions through the flags.
            const auto k = static_cast<std::size_t>(m->pq(e.q, e.slot));
            (e.current ? m->active : m->p_active)[k] = e.flag;
            (e.current ? m->risk_parameters : m->p_risk_parameters)[k] = e.value;
        }
        EXPECT_EQ(m->check_env(), c.result);
        EXPECT_EQ(h.out.str(), c.out);
        EXPECT_EQ(h.pauses, 0);
    }
}

}  // namespace
}  // namespace tovik

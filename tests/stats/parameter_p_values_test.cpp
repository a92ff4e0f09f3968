// Per-parameter permutation p-values and their minP and maxT adjustments
// against hand counts and an independent reference of the maxT rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "stats/parameter_p_values.hpp"

namespace tovik::testing {
namespace {

TEST(ParameterPValues, HandCountsWithTies) {
    // Three parameters, run 0 and K = 4 permutation runs, 10 counted
    // samples each (run 3 has 20: its 4 of 20 ties run 0's 2 of 10).
    //            run:   0          1          2          3           4
    const std::vector<RunInclusion> runs = {
        {10, {8, 2, 0}}, {10, {3, 2, 1}}, {10, {8, 5, 0}}, {20, {4, 4, 0}}, {10, {9, 1, 0}}};
    const ParameterPValues p = parameter_p_values(runs, 3);
    ASSERT_EQ(p.permutations, 4);
    ASSERT_EQ(p.p.size(), 3u);
    // q0: I_0 = .8; runs at or above: 2 (.8, a tie) and 4 (.9): (1 + 2) / 5.
    // q1: I_0 = .2; at or above: 1 (.2), 2 (.5), 3 (.2): (1 + 3) / 5.
    // q2: I_0 = 0; every run: 5 / 5.
    EXPECT_DOUBLE_EQ(p.p[0], 3.0 / 5);
    EXPECT_DOUBLE_EQ(p.p[1], 4.0 / 5);
    EXPECT_DOUBLE_EQ(p.p[2], 1.0);
    // Each permutation run against the other four (count of runs at or
    // above it, itself included), smallest over the parameters:
    //   run 1: q0 .3 -> 5, q1 .2 -> 4, q2 .1 -> 1 (the only one above 0): 1
    //   run 2: q0 .8 -> 3, q1 .5 -> 1, q2 0 -> 5: 1
    //   run 3: q0 .2 -> 4, q1 .2 -> 4, q2 0 -> 5: 4
    //   run 4: q0 .9 -> 1, q1 .1 -> 5, q2 0 -> 5: 1
    // p_adj(q) = (1 + #{j : m_j <= count of q in run 0}) / 5, with run 0's
    // counts 3, 4, 5: q0 (1 + 3) / 5, q1 (1 + 4) / 5, q2 (1 + 4) / 5.
    EXPECT_DOUBLE_EQ(p.minp[0], 4.0 / 5);
    EXPECT_DOUBLE_EQ(p.minp[1], 1.0);
    EXPECT_DOUBLE_EQ(p.minp[2], 1.0);
}

TEST(ParameterPValues, TopOfRunZeroIsAdjustedByTheOtherRunsMinima) {
    // q0 in run 0 above every permutation run: p = 1 / (1 + K). Run 2's q1
    // (.75) is above all others too, so its minimum is as small and the
    // adjusted p of q0 is (1 + 1) / 4.
    //            run:  0          1          2          3
    const std::vector<RunInclusion> runs = {{4, {4, 1}}, {4, {1, 2}}, {4, {0, 3}}, {4, {2, 2}}};
    const ParameterPValues p = parameter_p_values(runs, 2);
    EXPECT_DOUBLE_EQ(p.p[0], 0.25);
    EXPECT_DOUBLE_EQ(p.p[1], 1.0);  // .25 is the lowest: all four at or above
    // Minima: run 1 min(3, 3) = 3, run 2 min(4, 1) = 1, run 3 min(2, 3) = 2.
    EXPECT_DOUBLE_EQ(p.minp[0], 2.0 / 4);
    EXPECT_DOUBLE_EQ(p.minp[1], 1.0);
}

TEST(ParameterPValues, UndefinedWithoutPermutationsOrSamples) {
    struct Case {
        const char* what;
        std::vector<RunInclusion> runs;
        int permutations;
    };
    for (const Case& c : {Case{"no permutation run", {{10, {3}}}, 0},
                          Case{"run 0 counted nothing", {{0, {0}}, {0, {0}}}, 1}, Case{"no run", {}, 0}}) {
        const ParameterPValues p = parameter_p_values(c.runs, 1);
        EXPECT_EQ(p.permutations, c.permutations) << c.what;
        EXPECT_TRUE(p.p.empty()) << c.what;
        EXPECT_TRUE(p.minp.empty()) << c.what;
        EXPECT_TRUE(p.maxt.empty()) << c.what;
    }
}

// An independent reference of the maxT adjustment in doubles, written from
// its definition: share (c + 1/2) / (N + 1), S = logit share - base, base
// the prior run's logit or the mean over every run.
std::vector<double> maxt_reference(const std::vector<RunInclusion>& runs, int parameters, const RunInclusion* prior) {
    const auto logit = [](std::int64_t c, std::int64_t n) {
        const double s = (static_cast<double>(c) + 0.5) / (static_cast<double>(n) + 1.0);
        return std::log(s / (1.0 - s));
    };
    const std::size_t R = runs.size();
    std::vector<std::vector<double>> S(R, std::vector<double>(static_cast<std::size_t>(parameters)));
    for (int q = 0; q < parameters; ++q) {
        double base = 0;
        if (prior) {
            base = logit(prior->included[q], prior->counted);
        } else {
            for (const RunInclusion& r : runs) base += logit(r.included[q], r.counted) / static_cast<double>(R);
        }
        for (std::size_t j = 0; j < R; ++j) S[j][q] = logit(runs[j].included[q], runs[j].counted) - base;
    }
    std::vector<double> p;
    for (int q = 0; q < parameters; ++q) {
        int at_least = 0;
        for (std::size_t j = 1; j < R; ++j)
            at_least += *std::max_element(S[j].begin(), S[j].end()) >= S[0][q] - 1e-9 ? 1 : 0;
        p.push_back((1.0 + at_least) / static_cast<double>(R));
    }
    return p;
}

TEST(ParameterPValues, MaxTByHandWithAPriorRun) {
    // Two parameters, 10 samples in every run. logit of (c + 1/2) / 11 is
    // log((2c + 1) / (21 - 2c)): c = 9 log(19/3) = 1.846, 8 log(17/5) =
    // 1.224, 5 0, 3 log(7/15) = -0.762, 2 -1.224, 1 -1.846, 10 log 21 = 3.045.
    // Prior: q0 5 of 10 (logit 0), q1 1 of 10 (-1.846), so S(q1) = L + 1.846.
    const RunInclusion prior{10, {5, 1}};
    //            run:   0            1           2           3           4
    const std::vector<RunInclusion> runs = {{10, {9, 3}}, {10, {5, 1}}, {10, {8, 2}}, {10, {3, 5}}, {10, {10, 0}}};
    // S_0: q0 1.846, q1 1.084. Run maxima M_j: 1 max(0, 0) = 0; 2 max(1.224,
    // 0.622) = 1.224; 3 max(-0.762, 1.846) = 1.846, a tie with S_0(q0) across
    // parameters; 4 max(3.045, -1.199) = 3.045.
    // q0: runs 3 (tie) and 4 at or above: 3/5; q1: runs 2, 3, 4: 4/5.
    const ParameterPValues p = parameter_p_values(runs, 2, &prior);
    ASSERT_EQ(p.maxt.size(), 2u);
    EXPECT_DOUBLE_EQ(p.maxt[0], 3.0 / 5);
    EXPECT_DOUBLE_EQ(p.maxt[1], 4.0 / 5);
    EXPECT_EQ(p.maxt, maxt_reference(runs, 2, &prior));
    // The unadjusted and minP values do not look at the prior run.
    const ParameterPValues without = parameter_p_values(runs, 2);
    EXPECT_EQ(p.p, without.p);
    EXPECT_EQ(p.minp, without.minp);
}

TEST(ParameterPValues, MaxTEdgeCases) {
    struct Case {
        const char* what;
        std::vector<RunInclusion> runs;
        std::optional<RunInclusion> prior;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        // S_0(q0) = log 21; run 1's q1 at 5 of 5 is log 11, below: with
        // shares c / N both would be infinite and tie.
        {"inclusion 1 in run 0 and in a run of fewer samples",
         {{10, {10, 0}}, {5, {0, 5}}},
         RunInclusion{10, {5, 5}},
         {1.0 / 2, 1.0}},
        // Run 1 is run 0 with the parameters swapped: its maximum equals
        // S_0(q0) and counts against it.
        {"tie at the maximum", {{10, {7, 2}}, {10, {2, 7}}}, RunInclusion{10, {5, 5}}, {1.0, 1.0}},
        // S_0(q0) = log(7/15) - log(3/19) and run 1's S(q1) = log(19/3) -
        // log(15/7) are both log(133/45), but round 1e-19 apart.
        {"tie across parameters", {{10, {3, 0}}, {10, {0, 9}}}, RunInclusion{10, {1, 7}}, {1.0, 1.0}},
        // Every run and the prior at 0: S = 0 everywhere, every run ties
        // (with shares c / N: -inf - -inf, not a number).
        {"inclusion 0 everywhere, prior run", {{10, {0}}, {10, {0}}, {10, {0}}}, RunInclusion{10, {0}}, {1.0}},
        {"inclusion 0 everywhere, centred", {{10, {0}}, {10, {0}}, {10, {0}}}, std::nullopt, {1.0}},
        // Prior 0 of 300 for q0: S_0(q0) = log(7/197) - log(1/601) = 3.06;
        // run 1: q0 at 0 gives log(601/201) = 1.10, q1 at 90 of 100
        // log(181/21) = 2.15 (prior 150 of 300: logit 0), below 3.06.
        {"inclusion 0 in the prior and a permutation run",
         {{100, {3, 50}}, {100, {0, 90}}},
         RunInclusion{300, {0, 150}},
         {1.0 / 2, 1.0}},
        // One parameter, N = 4, centred on the mean over the four runs of
        // log 1, log(3/7), log(7/3), log 1 (0): run 2 above run 0, run 3
        // the same counts (a tie): (1 + 2) / 4.
        {"one parameter, centred", {{4, {2}}, {4, {1}}, {4, {3}}, {4, {2}}}, std::nullopt, {3.0 / 4}},
        {"K = 0", {{10, {3}}}, RunInclusion{10, {5}}, {}},
    };
    for (const Case& c : cases) {
        const int parameters = static_cast<int>(c.runs[0].included.size());
        const RunInclusion* prior = c.prior ? &*c.prior : nullptr;
        const ParameterPValues p = parameter_p_values(c.runs, parameters, prior);
        EXPECT_EQ(p.maxt, c.want) << c.what;
        if (!c.want.empty()) {
            EXPECT_EQ(p.maxt, maxt_reference(c.runs, parameters, prior)) << c.what;
        }
    }
}

// Larger tables against the reference, with and without a prior run.
TEST(ParameterPValues, MaxTAgreesWithTheReference) {
    const std::vector<RunInclusion> runs = {{40, {31, 2, 0, 12, 40}}, {40, {8, 9, 1, 12, 39}},  {37, {5, 0, 0, 30, 37}},
                                            {40, {12, 2, 3, 4, 40}},  {45, {20, 1, 0, 11, 44}}, {40, {7, 5, 2, 9, 38}}};
    const RunInclusion prior{120, {10, 3, 0, 60, 119}};
    // The same values from a separate script: q0 alone reaches the top.
    const std::vector<double> with_prior = {1.0 / 6, 1, 1, 1, 1}, centred = {2.0 / 6, 1, 1, 1, 5.0 / 6};
    EXPECT_EQ(maxt_reference(runs, 5, &prior), with_prior);
    EXPECT_EQ(maxt_reference(runs, 5, nullptr), centred);
    EXPECT_EQ(parameter_p_values(runs, 5, &prior).maxt, with_prior);
    EXPECT_EQ(parameter_p_values(runs, 5).maxt, centred);
}

}  // namespace
}  // namespace tovik::testing

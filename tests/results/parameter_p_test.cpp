// Per-parameter permutation p-values and the minP adjustment against hand
// counts, and the same values whatever the number of threads.
#include <gtest/gtest.h>

#include <filesystem>

#include "results/model_tally.hpp"
#include "results/parameter_p_values.hpp"
#include "run/chain.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

TEST(ParameterPValues, HandCountsWithTies) {
    // Three parameters, run 0 and K = 4 permutation runs, 10 counted
    // samples each (run 3 has 20: its 4 of 20 ties run 0's 2 of 10).
    //            run:   0          1          2          3           4
    const std::vector<RunInclusion> runs = {{10, {8, 2, 0}}, {10, {3, 2, 1}}, {10, {8, 5, 0}},
                                            {20, {4, 4, 0}}, {10, {9, 1, 0}}};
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
    }
}

// What a run reports per parameter is the inclusion of the results tables:
// the chain's own count against the tally of the samples it was shown.
TEST(ParameterPValues, RunCountsAgreeWithTheTallyOfItsSamples) {
    struct Tally : SampleObserver {
        ModelTally model{ResultsLimits{}, 1};
        void sample(const ChainSample& m, int, bool counted) override {
            if (counted) model.add(m, count_members(m));
        }
    };
    Harness h;
    h.set = small_settings(8, 2, 1);
    h.set.runtime = 3000;
    h.set.das_burnin = 500;
    h.set.sample_rate = 5;
    auto m = make_record(h, kSmallStudy);
    m->generate_parameters(0);
    Tally seen;
    ChainOptions opt;
    opt.observer = &seen;
    RiskSetTally tally(h.set.max_riskset);
    run_chain(*m, h.set, h.con, opt, tally);
    ASSERT_EQ(tally.included.size(), 3u);
    ASSERT_EQ(seen.model.samples(), tally.counted);
    std::int64_t any = 0;
    for (std::size_t q = 0; q < 3; ++q) {
        EXPECT_EQ(tally.included[q], seen.model.parameters()[q].samples) << q;
        any += tally.included[q];
    }
    EXPECT_GT(any, 0);  // the chain did visit risk sets
}

TEST(ParameterPValues, InclusionTableIsTheSameForAnyNumberOfThreads) {
    TempDir dir;
    std::string first;
    for (const char* threads : {"1", "3"}) {
        const std::string prefix = dir.path() + "/t" + threads;
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(std::string(TOVIK_SOURCE_DIR) + "/examples");
        const RunResult r = run_in_process({"--seed", "5", "--threads", threads, "--chains", "2", "--set", "permutations=6",
                                "--set", "run_time=600", "--set", "burn_in=100", "--out", prefix, "-o", "options.txt",
                                "quantitative.dat"});
        std::filesystem::current_path(old);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string table = read_file(prefix + ".inclusion.tsv");
        // 6 permutation runs: floor 1/7, and every p a multiple of it.
        EXPECT_NE(table.find("\t6\t0.142857143\t"), std::string::npos) << table;
        if (first.empty()) first = table;
        else EXPECT_EQ(table, first);
    }
}

}  // namespace
}  // namespace tovik::testing

// Per-parameter permutation p-values from what the runs report: the counts
// of a run are the tally of its samples, and the inclusion table is the
// same whatever the number of threads (the values against hand counts are
// in tests/stats/parameter_p_values_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "results/model_tally.hpp"
#include "stats/parameter_p_values.hpp"
#include "run/chain.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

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
        const RunResult r = run_in_process({"--seed", "5", "--threads", threads, "--chains", "2", "--set",
                                            "permutations=6", "--set", "run_time=600", "--set", "burn_in=100", "--out",
                                            prefix, "-o", "options.txt", "quantitative.dat"});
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

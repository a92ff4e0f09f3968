// The run loop as the program prints it: which sweeps are samples, which are
// counted, the divisor of the posterior, the permutation lines and the
// p-values. With at most 0 risk sets besides the baseline every sample is the
// baseline alone, so the whole report can be written down by hand.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run/chain.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// The report after the run header, with each sample line cut to "# T" (its
// sweep): the rest of a sample line is the chain's own state.
std::string report(const std::string& out) {
    const std::string header_end = "# The mean are not assumed to be higher\n";
    const auto p = out.rfind(header_end);
    if (p == std::string::npos) return "(no header)\n" + out;
    static const std::regex sample("# ([0-9]+) like: [^\n]*");
    return std::regex_replace(out.substr(p + header_end.size()), sample, "# $1");
}

// An empty line and "# T" for each sample sweep T.
std::string samples(const std::vector<int>& sweeps) {
    std::string s;
    for (int t : sweeps) s += "\n# " + std::to_string(t) + "\n";
    return s;
}

// Options line 5 = 0: no risk set besides the baseline.
Settings baseline_only() {
    Settings s = small_settings(8, 2, 1);
    s.max_riskset = 1;
    s.min_riskset = 1;
    return s;
}

// tovik --seed 5 on kSmallStudy (named `files` times) with these settings.
RunResult run_study(const Settings& s, int files = 1) {
    TempDir dir;
    std::vector<std::string> args = {"--seed", "5", "-o", dir.write("opts.txt", options_text(s))};
    for (int k = 0; k < files; ++k) args.push_back(dir.write("study.dat", kSmallStudy));
    return run_in_process(args);
}

const std::string kPosterior = "# Posterior distribution with and without empty risk sets\n";

struct ScheduleCase {
    const char* name;
    int runtime, burnin, rate, permutations;
    std::string report;
};

TEST(RunSchedule, SamplesDivisorPermutationsAndPValues) {
    const std::vector<ScheduleCase> cases = {
        // Sample points 100 ... 1000; 500 is one but inside the burn-in.
        {"burn-in 500", 1000, 500, 100, 2,
         samples({600, 700, 800, 900, 1000}) + kPosterior +
             "# 0 riskset 1 1\n"
             "# P(nm>0)= 0 0\n"
             "permutation 1 # P(nm>0)= 0 0\n"
             "permutation 2 # P(nm>0)= 0 0\n"
             // Every permutation ties with the unpermuted run: none is larger.
             "unpermutated posterior=0\n"
             "simulated p-value=0\n"
             "simulated p-value=0 without empty risk sets\n"},
        // 599 / 100 = 5: the same five samples, divided by 5.
        {"burn-in 599", 1000, 599, 100, 1,
         samples({600, 700, 800, 900, 1000}) + kPosterior +
             "# 0 riskset 1 1\n"
             "# P(nm>0)= 0 0\n"
             "permutation 1 # P(nm>0)= 0 0\n"
             "unpermutated posterior=0\n"
             "simulated p-value=0\n"
             "simulated p-value=0 without empty risk sets\n"},
        {"burn-in 600", 1000, 600, 100, 0,
         samples({700, 800, 900, 1000}) + kPosterior +
             "# 0 riskset 1 1\n"
             "# P(nm>0)= 0 0\n"},
        // The run time need not be a multiple of the sample rate.
        {"one counted sample", 1050, 950, 100, 0,
         samples({1000}) + kPosterior +
             "# 0 riskset 1 1\n"
             "# P(nm>0)= 0 0\n"},
        {"burn-in 0, sample rate 300", 1000, 0, 300, 0,
         samples({300, 600, 900}) + kPosterior +
             "# 0 riskset 1 1\n"
             "# P(nm>0)= 0 0\n"},
        // Nothing counted: every fraction 0, so P(nm>0) = 1 in every run,
        // and ties again give the p-value 0.
        {"burn-in at the run time", 1000, 1000, 100, 2,
         kPosterior + "# P(nm>0)= 1 1\n"
                      "permutation 1 # P(nm>0)= 1 1\n"
                      "permutation 2 # P(nm>0)= 1 1\n"
                      "unpermutated posterior=1\n"
                      "simulated p-value=0\n"
                      "simulated p-value=0 without empty risk sets\n"},
        {"no run", 1000, 500, 100, -1, ""},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = baseline_only();
        s.print = 1;
        s.runtime = c.runtime;
        s.das_burnin = c.burnin;
        s.sample_rate = c.rate;
        s.nr_permutations = c.permutations;
        const RunResult r = run_study(s);
        EXPECT_EQ(r.status, 0) << r.err;
        // print 1 also prints the start deviation after the header.
        EXPECT_EQ(report(r.out), "# start SD 1\n" + c.report);
    }
}

// The p-value lines come once, after the last data file, from its runs.
TEST(RunSchedule, PValuesAfterTheLastFile) {
    Settings s = baseline_only();
    s.runtime = 200;
    s.das_burnin = 0;
    s.sample_rate = 100;
    s.nr_permutations = 1;
    const RunResult r = run_study(s, 2);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string file_report = kPosterior +
                                    "# 0 riskset 1 1\n"
                                    "# P(nm>0)= 0 0\n"
                                    "permutation 1 # P(nm>0)= 0 0\n";
    const auto p = r.out.rfind("# file: ");
    ASSERT_NE(p, std::string::npos) << r.out;
    ASSERT_GT(p, 0u) << r.out;
    EXPECT_EQ(report(r.out.substr(0, p)), file_report);
    EXPECT_EQ(report(r.out.substr(p)), file_report +
                                           "unpermutated posterior=0\n"
                                           "simulated p-value=0\n"
                                           "simulated p-value=0 without empty risk sets\n");
}

// A negative start deviation whose magnitude is within the maximum: the
// first deviation move reflects it, so the sampled states have a positive
// deviation and a finite likelihood instead of a chain frozen at the start.
TEST(RunSchedule, NegativeStartDeviationDoesNotFreezeTheChain) {
    Settings s = small_settings(8, 2, 1);
    s.start_varians = -1.0f;
    s.print = 1;
    s.runtime = 300;
    s.das_burnin = 0;
    s.sample_rate = 100;
    const RunResult r = run_study(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# start SD -1\n"), std::string::npos) << r.out;
    static const std::regex sample("\n# ([0-9]+) like: (-?[0-9.e+]+) SD: ([0-9.e+-]+) ");
    int seen = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), sample); it != std::sregex_iterator(); ++it) {
        ++seen;
        SCOPED_TRACE((*it)[0].str());
        EXPECT_GT(std::stof((*it)[3].str()), 0.0f);
    }
    EXPECT_EQ(seen, 3) << r.out;  // like: -inf or nan would not match
    EXPECT_EQ(r.out.find("fejl i calc likelihood"), std::string::npos);
}

// A long chain at sample rate 1 counts more than 2^24 samples, where a float
// sum of ones stops growing: the fractions are of the exact counts. Each case
// feeds the tally directly: how many samples held 0 and how many 1 risk set
// (none empty), and the lines printed for run 0.
TEST(RunSchedule, PosteriorFractionsStayExactPastTwoToTheTwentyFour) {
    struct Case {
        std::int64_t none, one;
        const char* printed;
    };
    constexpr std::int64_t k24 = std::int64_t{1} << 24;
    const Case cases[] = {
        // 2^25 samples, all with one risk set: a float sum would say 0.5.
        {0, 2 * k24, "# 1 riskset 1 1\n# P(nm>0)= 1 1\n"},
        // 3 x 2^24 with none, 2^24 with one: a float sum would say 0.25 and
        // 0.25, and P(nm>0) 0.75.
        {3 * k24, k24, "# 0 riskset 0.75 0.75\n# 1 riskset 0.25 0.25\n# P(nm>0)= 0.25 0.25\n"},
        // Below 2^24 the same as ever: 3 of 8.
        {5, 3, "# 0 riskset 0.625 0.625\n# 1 riskset 0.375 0.375\n# P(nm>0)= 0.375 0.375\n"},
    };
    for (const Case& c : cases) {
        Settings set;
        set.max_riskset = 2;
        RiskSetTally tally(set.max_riskset);
        for (std::int64_t i = 0; i < c.none; ++i) tally.count(0, 0);
        for (std::int64_t i = 0; i < c.one; ++i) tally.count(1, 1);
        std::ostringstream out, err;
        Console con{out, nullptr, err};
        print_posterior(con, set, 0, tally);
        EXPECT_EQ(out.str(), std::string("# Posterior distribution with and without empty risk sets\n") + c.printed)
            << c.none << " and " << c.one << " samples";
    }
}

}  // namespace
}  // namespace tovik::testing

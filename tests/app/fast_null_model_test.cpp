// --permute null-model with the fast and informed samplers from the command
// line: a quantitative trait runs, names the scheme, and gives the same
// bytes on one thread and on three; a 0/1 trait under the written Bernoulli
// model is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/planted_study.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using Args = std::vector<std::string>;

// The arguments of small_settings have to match those of planted_study in the tests below, as the
// options describe that data. Four permutations give three threads more runs than threads, and the
// first test looks for the fourth by number.
std::string options(int binary) {
    Settings s = small_settings(50, 3, 1, 1);
    s.binary_trait = binary;
    s.runtime = 300;
    s.das_burnin = 100;
    s.nr_permutations = 4;
    return options_text(s);
}

// The fixed seed leaves the thread count as the only difference between two calls with the same
// sampler and extras. Extras go in before -o, so the data file stays last. The file names are
// relative to dir, where the program is run.
RunResult run_in(const TempDir& dir, const std::string& sampler, const std::string& threads, const Args& more = {}) {
    Args args{"--sampler", sampler, "--permute", "null-model", "--threads", threads, "--seed", "5"};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"-o", "opts.txt", "study.dat"});
    return run_binary(args, dir.path());
}

TEST(FastNullModelRun, QuantitativeTraitRunsOnEveryThreadCount) {
    const Args adjusted{"--set", "range_basis=adjusted"};
    struct Case {
        const char* sampler;
        Args more;
    } cases[] = {{"fast", {}}, {"informed", {}}, {"fast", adjusted}, {"informed", adjusted}};
    TempDir dir;
    // Written once, as the cases differ only on the command line. The 0 here and the false below
    // both say that the trait is quantitative.
    dir.write("opts.txt", options(0));
    dir.write("study.dat", planted_study(50, 3, 1, 1, false, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sampler) + (c.more.empty() ? "" : ", adjusted"));
        const RunResult one = run_in(dir, c.sampler, "1", c.more);
        // Stops the test on failure: two failed runs could have equal output and pass the
        // comparison below.
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_NE(one.out.find("\n# permutations: every permutation run's trait is drawn from the trait's "
                               "least-squares fit on the covariates (null-model)\n"),
                  std::string::npos)
            << one.out;
        // The last of the four permutations, so the run got through all of them.
        EXPECT_NE(one.out.find("\npermutation 4 # P(nm>0)= "), std::string::npos) << one.out;
        const RunResult three = run_in(dir, c.sampler, "3", c.more);
        EXPECT_EQ(three.status, 0);
        // Equal bytes mean that neither the random draws nor the order of printing may depend on
        // which thread finishes first. Standard error is held to the same rule.
        EXPECT_EQ(three.out, one.out);
        EXPECT_EQ(three.err, one.err);
    }
}

TEST(FastNullModelRun, ZeroOneTraitNeedsTheLogisticModel) {
    TempDir dir;
    dir.write("opts.txt", options(1));
    dir.write("study.dat", planted_study(50, 3, 1, 1, true, 0));
    for (const char* sampler : {"fast", "informed"}) {
        SCOPED_TRACE(sampler);
        // No --model is given, so the default Bernoulli model is what gets refused.
        const RunResult r = run_in(dir, sampler, "1");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(
            r.err.find(std::string("tovik: --permute null-model of a 0/1 trait is not yet available with --sampler ") +
                       sampler + " and the written Bernoulli model: use --model logistic"),
            std::string::npos)
            << r.err;
    }
}

}  // namespace
}  // namespace tovik::testing

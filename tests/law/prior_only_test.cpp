// --prior-only from the command line: the header says so, per-run streams
// are implied, and the posterior of the number of risk sets becomes its
// prior even where the data speak clearly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support.hpp"

namespace tovik::testing {
namespace {

// P(nm>0) of the unpermuted run.
double posterior_any(const std::string& out) {
    const auto at = out.find("# P(nm>0)= ");
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + 11, nullptr);
}

TEST(PriorOnly, SamplesThePriorOfTheRiskSetsWhateverTheData) {
    TempDir dir;
    // SNP 0 genotype 3 carries a trait 4 SDs above the rest: the likelihood
    // wants a risk set, the prior alone gives P(nm>0) = 1 - 16/31.
    std::ostringstream data;
    for (int i = 0; i < 60; ++i)
        data << (i % 3 == 2 ? 5.0 : 1.0) + 0.25 * ((i * 7) % 5 - 2) << ' ' << 1 + i % 3 << ' ' << 1 + (i / 3) % 3 << ' '
             << (i * 3) % 10 << '\n';
    Settings s = small_settings(60, 2, 1);
    s.max_riskset = 5;
    s.runtime = 40000;
    s.das_burnin = 2000;
    s.mean_update_ratio = 2;
    const std::string opt = dir.write("o.opt", options_text(s));
    const std::string dat = dir.write("d.dat", data.str());

    const RunResult usual = run_in_process({"--seed", "7", "--threads", "1", "-o", opt, dat});
    const RunResult prior = run_in_process({"--seed", "7", "--prior-only", "-o", opt, dat});
    ASSERT_EQ(usual.status, 0) << usual.err;
    ASSERT_EQ(prior.status, 0) << prior.err;
    EXPECT_EQ(usual.out.find("# prior only"), std::string::npos);
    EXPECT_NE(prior.out.find("# streams: one per run and chain, from the seed (1 chain per run)\n"
                             "# prior only: the likelihood is held constant, so the chain samples the prior\n"),
              std::string::npos)
        << prior.out.substr(0, 2000);
    EXPECT_GT(posterior_any(usual.out), 0.99) << posterior_any(usual.out);
    std::printf("P(nm>0): usual %g, prior only %g\n", posterior_any(usual.out), posterior_any(prior.out));
    // 3800 samples of a chain whose number of risk sets mixes within a few
    // sweeps: the prior's 0.4839 within 0.08 (more than 5 standard errors).
    EXPECT_NEAR(posterior_any(prior.out), 1 - 16.0 / 31, 0.08) << prior.out.substr(prior.out.size() - 400);
}

}  // namespace
}  // namespace tovik::testing

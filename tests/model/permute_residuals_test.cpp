// Residual permutations against trait permutations, and where they are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "simulate/simulate.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

struct InDir {
    explicit InDir(const std::string& dir) : old(std::filesystem::current_path()) { std::filesystem::current_path(dir); }
    ~InDir() { std::filesystem::current_path(old); }
    std::filesystem::path old;
};

simulate::Study study(int covariates, bool binary) {
    simulate::Config c;
    c.individuals = 120;
    c.snps = 4;
    c.factors = 1;
    c.covariates = covariates;
    c.binary = binary;
    c.plant = "snp0=3";
    c.conditions = simulate::parse_plant(c.plant, c.snps, c.factors);
    c.runtime = 300;
    c.burnin = 100;
    c.sample_rate = 10;
    c.permutations = 4;
    c.seed = 5;
    return simulate::generate(c);
}

RunResult run(const TempDir& dir, const simulate::Study& s, const std::string& scheme) {
    dir.write("s.opt", s.options);
    dir.write("s.dat", s.data);
    InDir in(dir.path());
    return run_in_process({"--seed", "3", "--threads", "2", "--permute", scheme, "-o", "s.opt", "s.dat"});
}

TEST(PermuteResiduals, WithoutCovariatesTheShiftLeavesEveryRunAsTheTraitShuffle) {
    // With no covariate the fitted values are the mean: mean + (y - mean) is
    // y again, permuted by the same draws.
    TempDir dir;
    const simulate::Study s = study(0, false);
    const RunResult trait = run(dir, s, "trait");
    const RunResult residuals = run(dir, s, "residuals");
    ASSERT_EQ(trait.status, 0) << trait.err;
    EXPECT_EQ(trait.out, residuals.out);
    EXPECT_NE(trait.out.find("permutation 4 "), std::string::npos);
}

TEST(PermuteResiduals, CovariatesChangeThePermutationRunsOnly) {
    TempDir dir;
    const simulate::Study s = study(1, false);
    const RunResult trait = run(dir, s, "trait");
    const RunResult residuals = run(dir, s, "residuals");
    ASSERT_EQ(residuals.status, 0) << residuals.err;
    const auto first = [](const std::string& out) { return out.substr(0, out.find("permutation 1 ")); };
    EXPECT_EQ(first(trait.out), first(residuals.out));
    EXPECT_NE(trait.out, residuals.out);
}

TEST(PermuteResiduals, BinaryTraitIsRefusedAndWarnedAbout) {
    TempDir dir;
    const simulate::Study s = study(1, true);
    const RunResult residuals = run(dir, s, "residuals");
    EXPECT_EQ(residuals.status, 255);
    EXPECT_NE(residuals.err.find("a 0/1 trait has no residual to permute"), std::string::npos) << residuals.err;
    const RunResult trait = run(dir, s, "trait");
    EXPECT_EQ(trait.status, 0);
    EXPECT_NE(trait.err.find("tovik: warning: s.opt:23: the trait is binary"), std::string::npos) << trait.err;
}

}  // namespace
}  // namespace tovik::testing

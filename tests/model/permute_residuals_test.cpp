// Residual permutations and null-model draws against trait permutations, and
// where they are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "simulate/simulate.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// Runs the whole program in-process on small simulated studies and compares what it prints under
// different permutation schemes. The usual path is study, which generates options and data, then
// run, which writes both into a temporary directory, enters it and returns the status and the
// captured text. Seed and thread count stay fixed in the compared runs, so a difference in output
// comes from the scheme. The guard for the working directory has to be declared after its TempDir:
// it is destroyed first, so the process has left the directory before the TempDir goes.
struct InDir {
    // The old path is saved before the switch; if the switch throws, the destructor doesn't run
    // and there is nothing to restore.
    explicit InDir(const std::string& dir) : old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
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
    // Parsing the plant reads c.snps and c.factors, so both must be set before this line.
    c.plants = {{"snp0=3", simulate::parse_plant("snp0=3", c.snps, c.factors), 1.0}};
    c.runtime = 300;
    c.burnin = 100;
    c.sample_rate = 10;
    // Four permutation runs make "permutation 4 " the last marker a test can look for, and
    // "permutation 1 " the end of run 0's text.
    c.permutations = 4;
    c.seed = 5;
    return simulate::generate(c);
}

// Both files are written again on each call, so one directory can serve several schemes in turn.
// They are passed by bare name after the switch of directory, which keeps the temporary path out
// of messages and lets tests match text such as "s.opt:23".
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
    // Checked before the comparison, since two runs that failed alike could also print equal text.
    ASSERT_EQ(trait.status, 0) << trait.err;
    EXPECT_EQ(trait.out, residuals.out);
    // Shows that the equality above covers the permutation runs too and not just the part before
    // them.
    EXPECT_NE(trait.out.find("permutation 4 "), std::string::npos);
}

TEST(PermuteResiduals, CovariatesChangeThePermutationRunsOnly) {
    TempDir dir;
    const simulate::Study s = study(1, false);
    const RunResult trait = run(dir, s, "trait");
    const RunResult residuals = run(dir, s, "residuals");
    ASSERT_EQ(residuals.status, 0) << residuals.err;
    // Cuts the output before the first permutation run. Were the marker absent from both texts,
    // the cut would return them whole, and the equality and inequality below could not both hold.
    const auto first = [](const std::string& out) { return out.substr(0, out.find("permutation 1 ")); };
    EXPECT_EQ(first(trait.out), first(residuals.out));
    EXPECT_NE(trait.out, residuals.out);
}

// The same 0/1 study ends in an error under residuals, but completes under the trait shuffle with
// just a warning on the error stream.
TEST(PermuteResiduals, BinaryTraitIsRefusedAndWarnedAbout) {
    TempDir dir;
    const simulate::Study s = study(1, true);
    const RunResult residuals = run(dir, s, "residuals");
    EXPECT_EQ(residuals.status, 255);
    EXPECT_NE(residuals.err.find("a 0/1 trait has no residual to permute"), std::string::npos) << residuals.err;
    const RunResult trait = run(dir, s, "trait");
    EXPECT_EQ(trait.status, 0);
    // The 23 is a position in the generated options text, so a change to that layout moves it.
    EXPECT_NE(trait.err.find("tovik: warning: s.opt:23: the trait is binary"), std::string::npos) << trait.err;
}

// A file that can't be opened yields an empty string, so a caller's search for text in it fails
// instead of throwing.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// --permute null-model names itself in the header, the log and the summary,
// changes the permutation runs only, and keeps the binary model's warning.
TEST(PermuteNullModel, NamedEverywhereAndOnlyThePermutationRunsChange) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "quantitative");
        TempDir dir;
        const simulate::Study s = study(1, binary);
        const RunResult trait = run(dir, s, "trait");
        dir.write("s.opt", s.options);
        // Lives to the end of the loop body, because r.log and r.summary.tsv are read below by
        // relative name.
        InDir in(dir.path());
        // Called directly because run passes no --out, which the log and summary need.
        const RunResult drawn = run_in_process(
            {"--seed", "3", "--threads", "2", "--permute", "null-model", "--out", "r", "-o", "s.opt", "s.dat"});
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        // The text ends in its newline, so erasing it below removes the complete header line and
        // leaves the rest aligned with the trait shuffle's output.
        const std::string line =
            std::string("# permutations: every permutation run's trait is drawn from the trait's ") +
            (binary ? "logistic" : "least-squares") + " fit on the covariates (null-model)\n";
        EXPECT_NE(drawn.out.find(line), std::string::npos) << drawn.out.substr(0, 2000);
        // The header line aside, run 0 is the trait shuffle's.
        std::string without = drawn.out;
        without.erase(without.find(line), line.size());
        const auto first = [](const std::string& out) { return out.substr(0, out.find("permutation 1 ")); };
        EXPECT_EQ(first(trait.out), first(without));
        // Compared with the header line already removed, so the difference has to come from the
        // permutation runs.
        EXPECT_NE(trait.out, without);
        EXPECT_NE(read_file("r.log").find("permutation_scheme\tNA\tnull-model"), std::string::npos);
        EXPECT_NE(read_file("r.summary.tsv").find("\tnull-model\t"), std::string::npos);
        // Comparing the two bools tests both directions: the warning must be present for the
        // binary trait and absent for the quantitative one.
        EXPECT_EQ(drawn.err.find("tovik: warning: s.opt:23: the trait is binary") != std::string::npos, binary)
            << drawn.err;
    }
}

// A covariate that separates cases from controls, or is constant, has no
// null model to draw from: the error names the file and the covariate.
TEST(PermuteNullModel, SeparationAndCollinearityAreErrors) {
    const simulate::Study s = study(1, true);
    struct Case {
        const char* name;
        bool separate;  // the covariate is the trait's sign, else a constant
        const char* message;
    } cases[] = {
        {"separation", true,
         "tovik: s.dat: cannot draw from the null model: covariate 1 separates the cases from the controls"},
        {"constant", false,
         "tovik: s.dat: cannot draw from the null model: covariate 1 is collinear with the others (or constant)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(s.data);
        std::string data;
        for (std::string l; std::getline(in, l);) {
            // The trait is the text before the first space and is compared as text, so it must be
            // written exactly as "1" for a case.
            const std::string y = l.substr(0, l.find(' '));
            // Keeps everything up to and including the last space and replaces the covariate after
            // it: a case's "1 2 3 1 0.37" becomes "1 2 3 1 0.5" when separating and "1 2 3 1 2"
            // when constant.
            data += l.substr(0, l.rfind(' ') + 1) + (c.separate ? (y == "1" ? "0.5" : "-0.5") : "2") + "\n";
        }
        TempDir dir;
        dir.write("s.opt", s.options);
        dir.write("s.dat", data);
        InDir at(dir.path());
        const RunResult r =
            run_in_process({"--seed", "3", "--threads", "2", "--permute", "null-model", "-o", "s.opt", "s.dat"});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// With study inputs the error names the covariate's column too.
TEST(PermuteNullModel, StudyInputsNameTheCovariate) {
    simulate::Config c;
    c.format = simulate::Format::Plink;
    c.individuals = 120;
    c.snps = 4;
    c.factors = 1;
    c.covariates = 1;
    c.binary = true;
    const simulate::Study s = simulate::generate(c);
    TempDir dir;
    dir.write("s.bed", s.bed);
    dir.write("s.bim", s.bim);
    dir.write("s.fam", s.fam);
    dir.write("s.pheno", s.pheno);
    // pc1: +1 for the cases (coded 2), -1 for the controls.
    std::istringstream in(s.pheno);
    std::string covar = "FID IID pc1\n", line;
    // Skips the header, so the loop below reads three fields per individual from the first data
    // row on.
    std::getline(in, line);
    for (std::string fid, iid, y; in >> fid >> iid >> y;) covar += fid + " " + iid + (y == "2" ? " 1\n" : " -1\n");
    dir.write("s.covar", covar);
    InDir at(dir.path());
    // There is no options file here, so the run lengths and the number of permutations are given
    // through --set.
    const RunResult r =
        run_in_process({"--threads", "2", "--permute", "null-model", "--set", "permutations=2", "--set", "run_time=20",
                        "--set", "burn_in=10", "--bfile", "s", "--pheno", "s.pheno", "--covar", "s.covar"});
    EXPECT_EQ(r.status, 255);
    // The name in parentheses is the column heading written to s.covar above.
    EXPECT_NE(r.err.find("tovik: s.bed: cannot draw from the null model: covariate 1 (pc1) separates the cases from "
                         "the controls"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tovik::testing

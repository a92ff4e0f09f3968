// An options file given with --options or with study inputs is read
// strictly: a typo is an error before any sweep. Given as the classic -o
// argument it is read as it always was, with a warning for every such line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "simulate/simulate.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

std::string with_lines(const std::string& text, const std::map<int, std::string>& lines) {
    std::istringstream in(text);
    std::string out, line;
    for (int k = 1; std::getline(in, line); ++k) {
        const auto it = lines.find(k);
        out += (it == lines.end() ? line : it->second) + "\n";
    }
    return out;
}

class StrictOptions : public ::testing::Test {
protected:
    void SetUp() override {
        std::ostringstream out, err;
        ASSERT_EQ(simulate::run({"--format", "plink", "--individuals", "40", "--snps", "3", "--factors", "1",
                                 "--runtime", "200", "--burnin", "50", "--out", p},
                                out, err),
                  0)
            << err.str();
        opt = read_file(p + ".opt");
    }
    TempDir dir;
    const std::string p = dir.path() + "/s";
    std::string opt;
};

TEST_F(StrictOptions, ALineThatIsNotTheNumberItShouldBeIsAnError) {
    struct Case {
        std::map<int, std::string> lines;
        std::vector<std::string> errors;  // after "tovik: o.opt:"; none: the run goes on
    };
    const Case cases[] = {
        {{{16, "2O000 run time"}}, {"16:1: run_time: '2O000' is not a number"}},
        {{{26, "0,5 coverage"}}, {"26:1: range_coverage: '0,5' is not a number"}},
        {{{18, "2.5 sample rate"}}, {"18:1: sample_rate: '2.5' is not a whole number"}},
        {{{22, "-0.5"}}, {"22:1: higher_mean: '-0.5' is not a whole number"}},
        {{{19, ""}}, {"19:1: mean_update_ratio: the line holds no value"}},
        {{{5, "  three risk sets"}}, {"5:3: max_risk_sets: 'three' is not a number"}},
        {{{17, "50x"}, {20, "1.5"}},
         {"17:1: burn_in: '50x' is not a number", "20:1: binary_trait: '1.5' is not a whole number"}},
        // Whole numbers in any form, fractions where a float belongs, a tab
        // before the comment, anything on the unused line 4.
        {{{16, "3e2 run time"}, {9, "0.25"}, {12, "1.5"}, {18, "10\tsample rate"}, {4, "x"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors.empty() ? "accepted" : c.errors[0]);
        dir.write("o.opt", with_lines(opt, c.lines));
        std::string expected;
        for (const std::string& e : c.errors) expected += "tovik: " + dir.path() + "/o.opt:" + e + "\n";
        // --options, and -o, with study inputs.
        for (const char* how : {"--options", "-o"}) {
            SCOPED_TRACE(how);
            std::vector<std::string> args = {"--seed",  "1", "--set", "permutations=0",
                                             "--bfile", p,   "--env", p + ".env"};
            if (std::string(how) == "-o") args.insert(args.end(), {"-o", dir.path() + "/o.opt"});
            else args.insert(args.begin(), {"--options", dir.path() + "/o.opt"});
            const RunResult r = run_in_process(args);
            if (c.errors.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find("# the run time 300\n"), std::string::npos);
                continue;
            }
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, "");  // before the header and any sweep
            EXPECT_EQ(r.err, expected);
        }
    }
}

TEST_F(StrictOptions, ALineSetByNameIsNotTheFilesTypo) {
    dir.write("o.opt", with_lines(opt, {{16, "2O000"}}));
    const RunResult r = run_in_process({"--seed", "1", "--set", "run_time=300", "--set", "permutations=0", "--options",
                                        dir.path() + "/o.opt", "--bfile", p, "--env", p + ".env"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# the run time 300\n"), std::string::npos);
}

TEST(ClassicOptions, DataFilesReadTheOptionsFileByTheWrittenRuleOrStrictlyWithOptions) {
    TempDir dir;
    const std::string examples = std::string(TOVIK_SOURCE_DIR) + "/examples/";
    const std::string file = dir.write("o.txt", with_lines(read_file(examples + "options.txt"),
                                                           {{16, "2O0 run time"}, {17, "0,5"}, {18, "1"}, {21, "0"}}));
    const std::string data = examples + "quantitative.dat";
    // -o: atof, whatever long options are there; every such line named.
    const RunResult classic = run_in_process({"--seed", "1", "--chains", "2", "-o", file, data});
    EXPECT_EQ(classic.status, 0) << classic.err;
    EXPECT_NE(classic.out.find("# the run time 2\n"), std::string::npos);
    EXPECT_NE(classic.out.find("# the burnin 0\n"), std::string::npos);
    EXPECT_EQ(classic.err, "tovik: warning: " + file + ":16:1: '2O0' is not a number and is read as 2\n" +
                               "tovik: warning: " + file + ":17:1: '0,5' is not a number and is read as 0\n");
    // --options: the same file is an error.
    const RunResult strict = run_in_process({"--seed", "1", "--options", file, data});
    EXPECT_EQ(strict.status, 255);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, "tovik: " + file + ":16:1: run_time: '2O0' is not a number\ntovik: " + file +
                              ":17:1: burn_in: '0,5' is not a number\n");
    EXPECT_EQ(run_in_process({"--options", file, "-o", file, data}).status, 2);
}

}  // namespace
}  // namespace tovik::testing

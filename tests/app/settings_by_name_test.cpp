// Settings by name (--set, --list-settings, the defaults of study inputs)
// and the warnings about runs that cannot mean what they print.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_line.hpp"
#include "app/settings_by_name.hpp"
#include "simulate/simulate.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

const std::string kExamples = std::string(TOVIK_SOURCE_DIR) + "/examples/";

RunResult in_examples(const std::vector<std::string>& args) {
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(kExamples);
    RunResult r = run_in_process(args);
    std::filesystem::current_path(old);
    return r;
}

TEST(SettingsByName, SetOverridesAnOptionsLineByName) {
    // examples/options.txt: run time 2000, 2 permutations.
    const RunResult r = in_examples({"--seed", "1", "--set", "run_time=300", "--set", "permutations=1", "--set",
                                     "print_level=0", "-o", "options.txt", "quantitative.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# the run time 300\n"), std::string::npos);
    EXPECT_NE(r.out.find("permutation 1 "), std::string::npos);
    EXPECT_EQ(r.out.find("permutation 2 "), std::string::npos);
}

TEST(SettingsByName, BadOverridesAreCommandLineErrorsAtTheFirstBadItem) {
    struct Case {
        std::vector<std::string> sets;
        bool study_inputs;
        std::string message;  // empty: read without an error
    };
    const std::vector<Case> cases = {
        {{"no_such_setting=1"},
         false,
         "--set no_such_setting=1: no setting is called 'no_such_setting' (see --list-settings)"},
        {{"run_time="}, false, "--set run_time=: the value '' is not a number"},
        {{"run_time=ten"}, false, "--set run_time=ten: the value 'ten' is not a number"},
        {{"=5"}, false, "--set =5: no setting is called '' (see --list-settings)"},
        {{"range_basis=sideways"},
         false,
         "--set range_basis=sideways: range_basis takes one of trait or adjusted, not 'sideways'"},
        // The first bad item is named, whatever follows.
        {{"run_time=5", "burn_in=x", "nothing=1"}, false, "--set burn_in=x: the value 'x' is not a number"},
        // A count of the inputs: refused with study inputs only.
        {{"snps=5"},
         true,
         "--set snps=5: with --bfile or --vcf, snps is the count the study inputs hold and cannot be set (choose what "
         "is read with --extract, --snps, --env-name or --covar-name)"},
        {{"snps=5"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets.front());
        try {
            read_set_layer(c.sets, c.study_inputs);
            EXPECT_EQ(c.message, "");
        } catch (const UsageError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
    EXPECT_THROW(parse_command_line({"--set", "run_time"}), UsageError);
}

TEST(SettingsByName, TheLayerAppliesItsItemsInOrder) {
    const SetLayer layer = read_set_layer({"run_time=300", "range_basis=adjusted", "run_time=400.5"}, false);
    OptionLines lines = default_option_lines();
    apply_lines(layer, lines);
    // run_time is line 16; the last item wins, and the line says where it came from.
    EXPECT_EQ(lines.value[15], 400.5f);
    EXPECT_EQ(lines.origin[15], LineOrigin::Set);
    EXPECT_EQ(lines.origin[16], LineOrigin::Default);
    Settings set;
    apply_choices(layer, set);
    EXPECT_EQ(set.range_basis, RangeBasis::Adjusted);
    EXPECT_EQ(set.range_basis_from, "--set");
}

TEST(SettingsByName, DefaultsAreThoseOfARealStudy) {
    const OptionLines d = default_option_lines();
    EXPECT_EQ(d.count, 28);
    // run time, burn-in, sample rate, permutations (lines 16, 17, 18, 21).
    EXPECT_EQ(d.value[15], 20000.0f);
    EXPECT_EQ(d.value[16], 5000.0f);
    EXPECT_EQ(d.value[17], 10.0f);
    EXPECT_EQ(d.value[20], 100.0f);
    // Counts come from the inputs.
    for (int line : {1, 2, 3, 23}) EXPECT_EQ(d.value[static_cast<std::size_t>(line - 1)], 0.0f) << line;
}

TEST(SettingsByName, ListShowsEveryLine) {
    const RunResult r = run_in_process({"--list-settings"});
    EXPECT_EQ(r.status, 0);
    // A header, the 28 lines and range_basis.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 30);
    for (const char* name : {"run_time", "burn_in", "sample_rate", "permutations", "missing_threshold", "range_basis"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
}

TEST(RunWarnings, RunsThatCannotMeanWhatTheyPrint) {
    struct Case {
        std::vector<std::string> args;
        std::string warning;
    };
    const std::vector<Case> cases = {
        // Burn-in at the run time: no counted sample.
        {{"--set", "burn_in=2000", "-o", "options.txt", "quantitative.dat"}, "leaves no counted sample"},
        // No sample point (sweeps 1500 and 3000) after the burn-in 1900.
        {{"--set", "burn_in=1900", "--set", "sample_rate=1500", "-o", "options.txt", "quantitative.dat"},
         "--set sample_rate: the sample rate (1500) leaves no counted sample after the burn-in (1900) up to the run "
         "time (2000)"},
        // An option word that did not come first is a data-file name.
        {{"-o", "options.txt", "quantitative.dat", "-m", "missing.gtp"}, "'-m' is read as a data-file name"},
        // A missing-genotype file given while line 27 is 0.
        {{"-o", "options.txt", "-m", "missing.gtp", "quantitative.dat"}, "options line 27 is 0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--seed", "1", "--set", "run_time=2000", "--set", "permutations=0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = in_examples(args);
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.warning << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("tovik: warning: ", 0), 0u) << r.err;
    }
}

TEST(StudyInputs, CountsComeFromTheInputsAndAWrongCountIsNamed) {
    TempDir dir;
    const std::string p = dir.path() + "/s";
    std::ostringstream out, err;
    ASSERT_EQ(simulate::run({"--format", "plink", "--individuals", "60", "--snps", "3", "--factors", "1", "--runtime",
                             "200", "--burnin", "50", "--out", p},
                            out, err),
              0)
        << err.str();
    // The options file says 4 SNPs where the inputs hold 3.
    std::string options = read_file(p + ".opt");
    options.replace(options.find('\n') + 1, 1, "4");
    dir.write("s4.opt", options);
    const RunResult r = run_in_process({"--seed", "1", "--bfile", p, "--pheno", p + ".pheno", "--env", p + ".env",
                                        "--options", dir.path() + "/s4.opt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("s4.opt:2: snps is 4 here but 3 in the inputs"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("# SNPs 3\n"), std::string::npos);
    EXPECT_NE(r.out.find("# file: " + p + ".bed\n"), std::string::npos);

    // Without an options file: the defaults, with a shorter run set by name.
    const RunResult d = run_in_process({"--seed", "1", "--threads", "2", "--set", "run_time=300", "--set",
                                        "burn_in=100", "--set", "permutations=2", "--bfile", p, "--env", p + ".env"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find("# individuals 60\n"), std::string::npos);
    EXPECT_NE(d.out.find("# the sample rate 10\n"), std::string::npos);
    EXPECT_NE(d.out.find("permutation 2 "), std::string::npos);
    // The inputs' names reach the results tables.
    const std::string res = dir.path() + "/res";
    const RunResult named = run_in_process({"--seed", "1", "--set", "run_time=200", "--set", "burn_in=50", "--set",
                                            "permutations=0", "--out", res, "--bfile", p, "--env", p + ".env"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_NE(read_file(res + ".individuals.tsv").find("\t1\tfam1\tind1\t"), std::string::npos);
    EXPECT_NE(read_file(res + ".inclusion.tsv").find("\tenv0\tfactor\t"), std::string::npos);
    // Data files do not mix with study inputs.
    EXPECT_EQ(run_in_process({"--bfile", p, "x.dat"}).status, 2);
}

}  // namespace
}  // namespace tovik::testing

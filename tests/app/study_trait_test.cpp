// How the trait of study inputs is read (--trait, --binary, binary_trait,
// the values), the line that says so, and the messages about where a
// setting came from.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "app/command_line.hpp"
#include "app/settings_by_name.hpp"
#include "app/trait_choice.hpp"
#include "simulate/simulate.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// "@" in an expected text stands for the test's directory.
std::string at(const std::string& text, const std::string& dir) {
    // The text is searched from the front again after each replacement, so dir must not contain an
    // '@' of its own.
    std::string s = text;
    for (std::size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir);
    return s;
}

// Splits at newlines and drops them. A newline at the end of the text adds no empty line, so the
// size is the number of lines written, and line n of a file is at index n - 1.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Tests the choice by itself, with no study read: a parsed command line and a hand-made set of
// option lines go through trait_layers, and chosen_layer picks one. Auto is an answer too: it
// leaves the kind to the values.
TEST(TraitChoice, TheFirstLayerThatSaysAKindDecides) {
    struct Case {
        std::vector<std::string> args;  // long options
        float line20;
        LineOrigin origin;
        TraitKind kind;
        const char* source;
    };
    const LineOrigin F = LineOrigin::File, D = LineOrigin::Default, S = LineOrigin::Set;
    const TraitKind A = TraitKind::Auto, Q = TraitKind::Quantitative, B = TraitKind::Binary;
    // A layer decides only if it says something. binary_trait 0 says nothing, be it the default or
    // the file's, while "--trait auto" does say something and so hides both --binary and a
    // binary_trait of 1. The order of --trait and --binary on the command line makes no
    // difference: "--binary --trait=quantitative" gives quantitative as well.
    const Case cases[] = {
        // Nothing said: by the values.
        {{}, 0, D, A, "auto"},
        {{}, 0, F, A, "auto"},
        // binary_trait 1 of a file or of --set; 0 says nothing.
        {{}, 1, F, B, "o.opt:20 (binary_trait)"},
        {{}, 1, S, B, "--set binary_trait"},
        // --binary above the options lines.
        {{"--binary"}, 0, F, B, "--binary"},
        {{"--binary"}, 1, F, B, "--binary"},
        // --trait above everything, also when it says auto.
        {{"--trait", "quantitative"}, 1, F, Q, "--trait quantitative"},
        {{"--trait", "quantitative", "--binary"}, 1, F, Q, "--trait quantitative"},
        {{"--binary", "--trait=quantitative"}, 0, D, Q, "--trait quantitative"},
        {{"--trait", "auto", "--binary"}, 1, F, A, "--trait auto"},
        {{"--trait", "auto"}, 1, S, A, "--trait auto"},
        {{"--trait", "binary"}, 0, F, B, "--trait binary"},
        {{"--trait", "binary"}, 0, D, B, "--trait binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const CommandLine cl = parse_command_line(c.args);
        OptionLines lines = default_option_lines();
        lines.file = "o.opt";
        lines.value[19] = c.line20;
        lines.origin[19] = c.origin;
        const TraitLayer by = chosen_layer(trait_layers(cl, lines));
        // kind is optional and must be set even when nothing was said: that case gives Auto with
        // the source "auto", not an empty kind.
        ASSERT_TRUE(by.kind);
        EXPECT_EQ(*by.kind, c.kind);
        EXPECT_EQ(by.source, c.source);
    }
    EXPECT_THROW(parse_command_line({"--trait", "count"}), UsageError);
    EXPECT_THROW(parse_command_line({"--trait"}), UsageError);
}

// A PLINK study of 60 individuals (3 SNPs, 1 factor) whose .fam phenotype
// is pheno(i) for individual i = 0 .. 59.
class StudyTrait : public ::testing::Test {
protected:
    // The simulator writes the study's files under the prefix p; the tests use its .fam, .env,
    // .covar, .pheno and .opt among them. A failed ASSERT in SetUp keeps the test body from
    // running on an incomplete study.
    void SetUp() override {
        std::ostringstream out, err;
        ASSERT_EQ(simulate::run({"--format", "plink", "--individuals", "60", "--snps", "3", "--factors", "1",
                                 "--covariates", "1", "--runtime", "200", "--burnin", "50", "--out", p},
                                out, err),
                  0)
            << err.str();
    }
    // Replaces the last field of each .fam line and keeps what stands before it, the last space
    // included, so the IDs and their order stay as the simulator wrote them. pheno is called once
    // for each line, in file order. Only the .fam changes: the .pheno table keeps the simulated
    // trait.
    void phenotypes(const std::function<std::string(int)>& pheno) const {
        std::string fam;
        int i = 0;
        for (const std::string& line : lines_of(read_file(p + ".fam")))
            fam += line.substr(0, line.rfind(' ') + 1) + pheno(i++) + "\n";
        dir.write("s.fam", fam);
    }
    // The fixed seed lets tests compare the output of two runs exactly, and the short chain
    // without permutations keeps them quick. Since burn_in and permutations are given with --set,
    // a test about the defaults of these has to call run_in_process itself.
    RunResult run(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {"--seed",     "1",       "--set",          "run_time=200", "--set",
                                         "burn_in=50", "--set",   "permutations=0", "--bfile",      p,
                                         "--env",      p + ".env"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_in_process(args);
    }
    // dir has to be declared before p, since members are initialised in the order of their
    // declaration and p is built from dir.path().
    TempDir dir;
    const std::string p = dir.path() + "/s";
};

TEST_F(StudyTrait, TheReadingIsSaidWithItsCounts) {
    struct Case {
        const char* name;
        std::function<std::string(int)> pheno;
        std::vector<std::string> args;
        int status;
        const char* line;    // the whole line on standard error
        const char* header;  // "# individuals N" with a run
    };
    // The counts follow from i = 0 to 59. i % 3 gives 20 each of 0, 1 and 2: as case/control the
    // 0s are missing and 40 individuals stay, as numbers 60 do. i % 4 == 0 holds for 15. With -9
    // for the first 10, the other 50 split into 25 odd cases and 25 even controls. i / 2 is
    // integer division, so the values run from 0.5 to 29.5. i % 5 is 0 for 12, which leaves 48
    // cases.
    const Case cases[] = {
        {"a count 0/1/2 is PLINK's case/control",
         [](int i) { return std::to_string(i % 3); },
         {},
         0,
         "tovik: @/s.fam: trait read as case/control (1 = control, 2 = case, 0 and -9 missing): 20 cases, 20 "
         "controls, 20 missing; use --trait quantitative to read the numbers",
         "# individuals 40\n"},
        {"the same count read as numbers",
         [](int i) { return std::to_string(i % 3); },
         {"--trait", "quantitative"},
         0,
         "tovik: @/s.fam: trait read as quantitative (NA, . and -9 missing) as --trait quantitative says: 60 values "
         "from 0 to 2; use --trait binary to read them as case/control",
         "# individuals 60\n"},
        {"0/1",
         [](int i) { return i % 4 == 0 ? "1" : "0"; },
         {},
         0,
         "tovik: @/s.fam: trait read as 0/1 (0 = control, 1 = case, -9 missing): 15 cases, 45 controls; use --trait "
         "quantitative to read the numbers",
         "# individuals 60\n"},
        {"--binary, -9 missing",
         [](int i) { return i < 10  ? "-9"
                            : i % 2 ? "2"
                                    : "1"; },
         {"--binary"},
         0,
         "tovik: @/s.fam: trait read as case/control (1 = control, 2 = case, 0 and -9 missing) as --binary says: 25 "
         "cases, 25 controls, 10 missing; use --trait quantitative to read the numbers",
         "# individuals 50\n"},
        {"numbers",
         [](int i) { return std::to_string(i / 2) + ".5"; },
         {},
         0,
         "tovik: @/s.fam: trait read as quantitative (NA, . and -9 missing): 60 values from 0.5 to 29.5",
         "# individuals 60\n"},
        {"a table's column is named",
         [](int) { return "1"; },
         {"--pheno", "@/s.pheno"},
         0,
         "tovik: @/s.pheno: trait column trait read as quantitative (NA, . and -9 missing): 60 values from ",
         ""},
        // No controls, no cases: said as such, not as a trait range of zero width.
        {"every one a case",
         [](int i) { return i % 5 ? "2" : "0"; },
         {},
         255,
         "tovik: @/s.fam: the trait is read as case/control (1 = control, 2 = case), but there are no controls "
         "among the 48 individuals with a phenotype (all are cases)",
         ""},
        {"every one a control",
         [](int) { return "0"; },
         {"--trait", "binary"},
         255,
         "tovik: @/s.fam: the trait is read as 0/1 (0 = control, 1 = case), but there are no cases among the 60 "
         "individuals with a phenotype (all are controls)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the .fam of the same simulated study. The case with --pheno takes its
        // trait from the table instead, so the 1s written here are not what it reads.
        phenotypes(c.pheno);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(at(a, dir.path()));
        const RunResult r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string line = at(c.line, dir.path());
        bool found = false;
        // rfind at position 0 tests only the start of a line, so an expected text may stop early.
        // The table case needs this, as it ends before the range of the simulated trait.
        for (const std::string& l : lines_of(r.err)) found |= l.rfind(line, 0) == 0;
        EXPECT_TRUE(found) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find("zero width"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.header), std::string::npos) << r.out;
    }
}

// --quiet is expected to silence standard error and nothing else. The log is searched for the same
// reading and counts: 60 values of i % 3 give 20 cases, 20 controls and 20 missing.
TEST_F(StudyTrait, QuietHoldsTheLineBackButTheLogKeepsIt) {
    phenotypes([](int i) { return std::to_string(i % 3); });
    const std::string res = dir.path() + "/res";
    const RunResult r = run({"--quiet", "--out", res});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read_file(res + ".log")
                  .find("trait read as case/control (1 = control, 2 = case, 0 and -9 missing): 20 "
                        "cases, 20 controls, 20 missing"),
              std::string::npos);
}

TEST_F(StudyTrait, EachFileSaysItsAnswerAtTheEndUnlessQuiet) {
    phenotypes([](int i) { return std::to_string(i % 5); });
    const std::string res = dir.path() + "/res";
    // The text stops before the probability, whose value is not fixed by this test; its position
    // marks where the last line of the errors begins.
    const std::string said = "tovik: " + p + ".bed: P(at least one risk set) = ";
    const RunResult loud = run({"--out", res});
    ASSERT_EQ(loud.status, 0) << loud.err;
    const std::size_t at = loud.err.find(said);
    ASSERT_NE(at, std::string::npos) << loud.err;
    // permutations=0: no p-value; the line ends the errors.
    EXPECT_NE(loud.err.find(" (no permutation run); top: ", at), std::string::npos) << loud.err;
    EXPECT_EQ(loud.err.find('\n', at), loud.err.size() - 1);
    // This run has the same --out prefix as the one before, so the tables read further down are
    // the ones it left. Seed and settings are the same too, and so its standard output has to
    // equal the first run's.
    const RunResult quiet = run({"--quiet", "--out", res});
    EXPECT_EQ(quiet.err.find(said), std::string::npos);
    EXPECT_EQ(quiet.out, loud.out);
    // Without --out the same line, from the same samples.
    const RunResult bare = run({});
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, loud.out);
    const std::size_t from = bare.err.find(said);
    ASSERT_NE(from, std::string::npos) << bare.err;
    EXPECT_EQ(bare.err.substr(from), loud.err.substr(at));
    EXPECT_EQ(run({"--quiet"}).err.find(said), std::string::npos);
    // The prior side of the Bayes factors: 20 independent draws of the prior
    // per counted sample of run 0 (the fast sampler's); every parameter has
    // a factor, one read with its interval (~) or NA.
    const std::vector<std::string> rows = lines_of(read_file(res + ".inclusion.tsv"));
    ASSERT_EQ(rows.size(), 1u + 3 + 1);
    std::vector<std::string> head, cells;
    // getline gives no cell for an empty field at the end of a line, so the size check in the loop
    // below also catches a row whose last cell is blank.
    const auto split = [](const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string c; std::getline(in, c, '\t');) out.push_back(c);
        return out;
    };
    head = split(rows[0]);
    const auto col = [&](const char* name) {
        return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    // Index 1 is the first row below the header and index 6 its seventh column, so this lookup,
    // unlike those through col, depends on the order of the summary's columns.
    const std::string samples = split(lines_of(read_file(res + ".summary.tsv"))[1])[6];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        cells = split(rows[r]);
        ASSERT_EQ(cells.size(), head.size());
        EXPECT_EQ(cells[col("prior_samples")], std::to_string(20 * std::stoi(samples))) << rows[r];
        const std::string bound = cells[col("bayes_factor_bound")];
        EXPECT_TRUE(bound == "=" || bound == "~" || bound == "NA") << rows[r];
        EXPECT_EQ(cells[col("chr")] == "NA", r > 3) << rows[r];  // 3 SNPs, then the factor
    }
}

TEST_F(StudyTrait, AnOptionsFileThatSaysOtherwiseIsNamed) {
    struct Case {
        const char* binary_line;
        std::function<std::string(int)> pheno;
        std::vector<std::string> args;
        const char* warning;  // empty: none about line 20
    };
    const Case cases[] = {
        {"0 binary trait",
         [](int i) { return i % 2 ? "2" : "1"; },
         {},
         "tovik: warning: @/o.opt:20: binary_trait is 0 (quantitative), but @/s.fam is read as binary (by its "
         "values); the reading is used"},
        {"1 binary trait",
         [](int i) { return std::to_string(i % 3); },
         {"--trait", "quantitative"},
         "tovik: warning: @/o.opt:20: binary_trait is 1 (binary), but @/s.fam is read as quantitative (--trait "
         "quantitative); the reading is used"},
        {"1 binary trait", [](int i) { return i % 2 ? "2" : "1"; }, {}, ""},
        {"0 binary trait", [](int i) { return std::to_string(i); }, {}, ""},
    };
    std::vector<std::string> opt = lines_of(read_file(p + ".opt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary_line);
        opt[19] = c.binary_line;
        std::string text;
        for (const std::string& l : opt) text += l + "\n";
        dir.write("o.opt", text);
        phenotypes(c.pheno);
        std::vector<std::string> args = {"--options", dir.path() + "/o.opt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (*c.warning) EXPECT_NE(r.err.find(at(c.warning, dir.path()) + "\n"), std::string::npos) << r.err;
        else EXPECT_EQ(r.err.find("binary_trait is"), std::string::npos) << r.err;
    }
}

TEST_F(StudyTrait, WarningsNameWhereASettingCameFrom) {
    phenotypes([](int i) { return i % 2 ? "2" : "1"; });
    // Built-in burn-in 5000 above a run time of 300 (a refusal, since a run
    // would count no sample); the covariate count from the inputs (unused by
    // the classic sampler's Bernoulli model, which points to the one that
    // uses them); neither is a line of a file called "default settings".
    const std::vector<std::string> args = {"--seed",       "1",         "--sampler",      "classic", "--set",
                                           "run_time=300", "--set",     "permutations=0", "--bfile", p,
                                           "--covar",      p + ".covar"};
    const RunResult refused = run_in_process(args);
    EXPECT_EQ(refused.status, 255);
    EXPECT_NE(refused.err.find("tovik: burn_in 5000 (the built-in default of burn_in) is not below run_time 300 "
                               "(--set run_time): "),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("default settings"), std::string::npos) << refused.err;
    // With burn_in 100 below run_time 300 the same command runs, and gets as far as the warning
    // about the covariate.
    std::vector<std::string> shorter = args;
    shorter.insert(shorter.begin(), {"--set", "burn_in=100"});
    const RunResult r = run_in_process(shorter);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("tovik: warning: covariates from the inputs: the trait is binary (line 20), and the binary "
                         "model does not use the 1 covariate: their coefficients are sampled but never enter "
                         "the likelihood (the logistic model uses them: use --sampler informed)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("default settings"), std::string::npos) << r.err;
}

// A refusal that depends on the trait's kind names the layer that chose the
// kind, not line 20's default that the reading filled in.
TEST_F(StudyTrait, RefusalsNameWhatChoseTheTraitKind) {
    phenotypes([](int i) { return i % 2 ? "2" : "1"; });
    // Two requests that each need one kind of trait: residual permutation a quantitative one, the
    // logistic model a 0/1 one. The phenotypes are 1 and 2, so the first is refused even without a
    // trait option, while the second is refused only because --trait quantitative overrides the
    // values.
    const std::vector<std::string> residuals = {"--threads", "1", "--permute", "residuals"};
    const std::vector<std::string> logistic = {"--model", "logistic", "--sampler", "fast"};
    struct Case {
        std::vector<std::string> trait, asked;
        const char* err;
    };
    const Case cases[] = {
        {{}, residuals, "tovik: the trait read by its values: --permute residuals needs a quantitative trait"},
        {{"--trait", "binary"}, residuals, "tovik: --trait binary: --permute residuals needs a quantitative trait"},
        {{"--binary"}, residuals, "tovik: --binary: --permute residuals needs a quantitative trait"},
        {{"--set", "binary_trait=1"}, residuals, "tovik: --set binary_trait: --permute residuals needs"},
        {{"--trait", "quantitative"}, logistic, "tovik: --trait quantitative: --model logistic needs a 0/1 trait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = c.trait;
        args.insert(args.end(), c.asked.begin(), c.asked.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("built-in default"), std::string::npos) << r.err;
    }
}

TEST_F(StudyTrait, ClassicArgumentsAfterStudyInputsSayWhereOptionsGo) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const std::string kWhy =
        " is not read as an option: -o is recognised only as the first classic argument (the "
        "long options end at the first word without --); --options FILE works anywhere among "
        "the long options";
    // In the first two cases -o is the first classic argument and is read, so the word after its
    // file is what gets refused, even --env, which is valid among the long options. In the third
    // x.dat comes first, after --, and so -o itself is out of place.
    const Case cases[] = {
        {{"--bfile", "@/s", "-o", "@/s.opt", "--env", "@/s.env"}, "'--env' after '-o @/s.opt'"},
        {{"--bfile", "@/s", "-o", "@/s.opt", "-m", "m.gtp"}, "'-m' after '-o @/s.opt'"},
        {{"--bfile", "@/s", "--", "x.dat", "-o", "@/s.opt"}, "'-o' after 'x.dat'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(at(a, dir.path()));
        const RunResult r = run_in_process(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovik: " + at(c.error, dir.path()) + kWhy + "\n");
    }
    // A data file alone, and the options file twice.
    EXPECT_NE(run_in_process({"--bfile", p, "x.dat"}).err.find("data files and -m cannot be given"), std::string::npos);
    // --options and -o both give the options file, so using the two together is refused even when
    // they name the same file.
    const RunResult twice = run_in_process({"--options", p + ".opt", "--bfile", p, "-o", p + ".opt"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("the options file is given twice"), std::string::npos) << twice.err;
}

}  // namespace
}  // namespace tovik::testing

namespace tovik::testing {
namespace {

// --prior-only alone: no permutation run unless one is asked for, and a
// line about the prior (no permutation p, no effect size), with --out and
// without.
TEST_F(StudyTrait, PriorOnlyAloneSaysWhatThePriorGives) {
    phenotypes([](int i) { return std::to_string(i % 3); });
    std::vector<std::string> opt = lines_of(read_file(p + ".opt"));
    opt[20] = "2 permutations";
    std::string text;
    for (const std::string& l : opt) text += l + "\n";
    dir.write("o.opt", text);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* permutations;
    };
    const Case cases[] = {
        {"alone", {}, "0"},
        {"asked by --set", {"--set", "permutations=2"}, "2"},
        {"asked by the options file", {"--options", dir.path() + "/o.opt"}, "2"},
    };
    const std::string said = "tovik: " + p + ".bed: P(at least one risk set) = ";
    const std::string prior = " under the prior (--prior-only: the trait is not used)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are spelled out because run() gives --set permutations=0, which would
        // itself be a request and hide the 0 that --prior-only alone is expected to bring.
        std::vector<std::string> args = {"--seed",  "1", "--set", "run_time=200", "--set",       "burn_in=50",
                                         "--bfile", p,   "--env", p + ".env",     "--prior-only"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each case runs twice, since the last line must be the same in form with and without
        // --out. The summary table is read only after the run that was given --out.
        for (const bool out : {true, false}) {
            std::vector<std::string> with = args;
            if (out) with.insert(with.end(), {"--out", dir.path() + "/res"});
            const RunResult r = run_in_process(with);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::size_t at = r.err.find(said);
            ASSERT_NE(at, std::string::npos) << r.err;
            // "0.47": two decimals, then the words about the prior; the last line.
            EXPECT_EQ(r.err.substr(at + said.size() + 4), prior) << r.err;
            if (!out) continue;
            const std::vector<std::string> rows = lines_of(read_file(dir.path() + "/res.summary.tsv"));
            std::vector<std::string> head, cells;
            std::istringstream h(rows[0]), v(rows[1]);
            for (std::string x; std::getline(h, x, '\t');) head.push_back(x);
            for (std::string x; std::getline(v, x, '\t');) cells.push_back(x);
            const auto k = static_cast<std::size_t>(std::find(head.begin(), head.end(), "permutations") - head.begin());
            // If the header lacks the column, find gives its end and k is the number of names, one
            // past the last cell of a row of that width; the ASSERT then stops the test before the
            // lookup.
            ASSERT_LT(k, cells.size());
            EXPECT_EQ(cells[k], c.permutations);
        }
    }
}

// Under the classic chain the prior side makes 10 times run 0's counted
// samples (a sample every 10 sweeps of 200 after 50: 15, so 150).
TEST_F(StudyTrait, TheClassicChainsPriorSideIsTenRunsLong) {
    phenotypes([](int i) { return std::to_string(i % 3); });
    const std::string res = dir.path() + "/res";
    ASSERT_EQ(run({"--sampler", "classic", "--out", res}).status, 0);
    const std::vector<std::string> rows = lines_of(read_file(res + ".inclusion.tsv"));
    ASSERT_GT(rows.size(), 1u);
    std::vector<std::string> head, cells;
    std::istringstream h(rows[0]), v(rows[1]);
    for (std::string x; std::getline(h, x, '\t');) head.push_back(x);
    for (std::string x; std::getline(v, x, '\t');) cells.push_back(x);
    const auto k = static_cast<std::size_t>(std::find(head.begin(), head.end(), "prior_samples") - head.begin());
    ASSERT_LT(k, cells.size());
    // 15 counted samples times 10; the fast sampler's factor of 20 would give 300 here.
    EXPECT_EQ(cells[k], "150");
}

}  // namespace
}  // namespace tovik::testing

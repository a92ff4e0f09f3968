// The outputs of a job besides standard output: --out tables, diagnostics
// and their warnings, --report, --quiet; standard output never changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support.hpp"

namespace tovik::testing {
namespace {

// Runs the program in-process on the example inputs and compares its exit status, its two streams
// and the files it leaves under an --out prefix. A test makes a temporary directory, passes an
// absolute prefix inside it to run(), then reads the tables back as text and takes them apart by
// tabs and line ends. For the length of a call run() moves the process into the examples
// directory, so bare names such as options.txt resolve there, while whatever a test writes itself
// has to be passed with its full path. The current directory belongs to the whole process, so two
// of these calls must not overlap in threads.
const std::string kExamples = std::string(TOVIK_SOURCE_DIR) + "/examples/";

// Scope guard for the current directory. The old path is stored before the constructor body
// changes it, and the destructor puts it back even when the run ends in an exception.
struct InExamples {
    InExamples() : old(std::filesystem::current_path()) { std::filesystem::current_path(kExamples); }
    ~InExamples() { std::filesystem::current_path(old); }
    std::filesystem::path old;
};

// The guard lives until the result has been built, so the caller is back in its own directory
// before it opens an output file.
RunResult run(std::vector<std::string> args) {
    InExamples in;
    return run_in_process(args);
}

// Counts line ends, so a last line without one is not counted. The header is, which is why the
// expected values below start with 1 +.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Outputs, StandardOutputIsTheSameWithAndWithoutTables) {
    TempDir dir;
    const std::string prefix = dir.path() + "/res";
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--threads", "3", "--chains", "2"}}) {
        std::vector<std::string> plain = mode, with = mode;
        // Both argument lists grow side by side, so they differ in nothing but --out and --report;
        // the options file and the data file go last in each.
        for (auto* a : {&plain, &with}) a->insert(a->begin(), {"--seed", "1"});
        with.insert(with.end(), {"--out", prefix, "--report"});
        for (auto* a : {&plain, &with}) a->insert(a->end(), {"-o", "options.txt", "quantitative.dat"});
        const RunResult a = run(plain), b = run(with);
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out, b.out);
        for (const char* suffix : {".log", ".summary.tsv", ".posterior.tsv", ".inclusion.tsv", ".pairs.tsv",
                                   ".risksets.tsv", ".trace.tsv", ".diagnostics.tsv", ".html"})
            EXPECT_TRUE(std::filesystem::exists(prefix + suffix)) << suffix;
        // 2000 sweeps sampled every 10: 200 sample points per chain of run 0.
        const std::size_t chains = mode.empty() ? 1 : 2;
        // 201 lines for one chain, 401 for two. Both passes use the same prefix, so the second
        // count also requires the table of the first pass to have been replaced.
        EXPECT_EQ(lines(read_file(prefix + ".trace.tsv")), 1 + 200 * chains);
        // 7 quantities of the run plus 7 parameters (5 SNPs, 2 factors), and the header.
        EXPECT_EQ(lines(read_file(prefix + ".diagnostics.tsv")), 1 + 6 + 7u);
    }
}

TEST(Outputs, ShortChainsAreWarnedAboutAndQuietHoldsTheWarningBack) {
    TempDir dir;
    const std::string prefix = dir.path() + "/res";
    const RunResult loud =
        run({"--seed", "1", "--chains", "4", "--out", prefix, "-o", "options.txt", "quantitative.dat"});
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("tovik: warning: quantitative.dat: R-hat above 1.01"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("bulk effective sample size below 400"), std::string::npos) << loud.err;
    // The warning is in the log too.
    EXPECT_NE(read_file(prefix + ".log").find("R-hat above 1.01"), std::string::npos);

    const RunResult quiet =
        run({"--seed", "1", "--chains", "4", "--quiet", "--out", prefix, "-o", "options.txt", "quantitative.dat"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // Only the error stream may differ: --quiet leaves standard output, and the warning in the
    // log, as they were.
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_NE(read_file(prefix + ".log").find("R-hat above 1.01"), std::string::npos);

    // --quiet is heard wherever it stands among the long options.
    const RunResult late =
        run({"--seed", "1", "--chains", "4", "--out", prefix, "--quiet", "-o", "options.txt", "quantitative.dat"});
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.err, "");
}

// The prefix points into a directory that does not exist. The program has to report that and must
// not create the directory, with or without threads.
TEST(Outputs, AnUnwritablePrefixFailsBeforeTheFirstSweep) {
    TempDir dir;
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--threads", "2"}}) {
        std::vector<std::string> args = mode;
        args.insert(args.end(),
                    {"--seed", "1", "--out", dir.path() + "/absent/res", "-o", "options.txt", "quantitative.dat"});
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 255);
        // Empty standard output shows that the job stopped before it printed anything.
        EXPECT_EQ(r.out, "");
        // The closing dot asks for the name of an output file, prefix plus suffix, without fixing
        // which of the files is tried first.
        EXPECT_NE(r.err.find("tovik: " + dir.path() + "/absent/res."), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/absent"));
    }
}

TEST(Outputs, SummaryAndLogNameThePermutationScheme) {
    TempDir dir;
    const std::string prefix = dir.path() + "/res";
    const RunResult r = run({"--seed", "1", "--permute", "residuals", "--set", "run_time=200", "--out", prefix, "-o",
                             "options.txt", "quantitative.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tabs on both sides ask for a whole cell, not for the word inside a longer one.
    EXPECT_NE(read_file(prefix + ".summary.tsv").find("\tresiduals\t"), std::string::npos);
    EXPECT_NE(read_file(prefix + ".log").find("permutation_scheme\tNA\tresiduals"), std::string::npos);
}

// The same seed gives other bytes under another sampler: the summary's last
// columns say which made them (the ladder 1, 1/2, 1/4 of three replicas).
TEST(Outputs, SummaryNamesTheSamplerAndTheLadder) {
    // `powers` is the expected text of the last cell: the ladder joined by blanks, or NA without
    // tempering.
    struct Case {
        std::vector<std::string> options;
        std::string sampler, powers;
    };
    const std::vector<Case> cases = {{{}, "classic", "NA"},
                                     {{"--sampler", "fast"}, "fast", "NA"},
                                     {{"--sampler", "informed", "--tempering", "3"}, "informed", "1 0.5 0.25"}};
    TempDir dir;
    const std::string prefix = dir.path() + "/res";
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--seed", "1", "--set", "run_time=200", "--out", prefix};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", "options.txt", "quantitative.dat"});
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string summary = read_file(prefix + ".summary.tsv");
        const std::string header = summary.substr(0, summary.find('\n'));
        // Compares the end of the header instead of searching it, so a column added after these
        // two fails the test.
        EXPECT_EQ(header.substr(header.size() - std::string("\tsampler\ttempering_powers").size()),
                  "\tsampler\ttempering_powers");
        // The row starts one past the header's line end. With a header of 10 characters and the
        // next line end at 30, it starts at 11 and has 30 - 10 - 1 = 19 characters.
        const std::string row =
            summary.substr(header.size() + 1, summary.find('\n', header.size() + 1) - header.size() - 1);
        const std::string tail = "\t" + c.sampler + "\t" + c.powers;
        // Keeps the unsigned subtraction in the next check from wrapping round on a short row.
        ASSERT_GE(row.size(), tail.size()) << row;
        EXPECT_EQ(row.substr(row.size() - tail.size()), tail) << row;
    }
}

// The minimum is set to 0 along with the maximum, because a minimum above the maximum is refused
// when the options are checked.
TEST(Outputs, IndividualsTableNamesEveryoneAndCountsTheirRiskSets) {
    TempDir dir;
    const std::string prefix = dir.path() + "/res";
    // No risk set allowed (max_risk_sets 0): nobody is ever in one.
    const RunResult none = run({"--seed", "1", "--set", "max_risk_sets=0", "--set", "min_risk_sets=0", "--out", prefix,
                                "-o", "options.txt", "quantitative.dat"});
    ASSERT_EQ(none.status, 0) << none.err;
    const std::string table = read_file(prefix + ".individuals.tsv");
    EXPECT_EQ(lines(table), 1 + 80u);
    EXPECT_EQ(table.rfind("file_index\tfile\tindividual\tFID\tIID\tin_risk_set\n", 0), 0u);
    // The last of the 80 individuals. A plain data file has no family or individual IDs, so both
    // cells are NA.
    EXPECT_NE(table.find("1\tquantitative.dat\t80\tNA\tNA\t0\n"), std::string::npos) << table.substr(0, 200);
    // in_risk_set is the last column, so a 1 right before a line end would be somebody counted as
    // in a risk set.
    EXPECT_EQ(table.find("\t1\n"), std::string::npos);
}

TEST(Outputs, IndividualsTableJoinsToTheFamOnBothIds) {
    // IID "A" is in two families: a join on IID alone matches twice, one on
    // a single "FID IID" column not at all.
    TempDir dir;
    const std::string fixture = std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/io/tiny";
    std::filesystem::copy_file(fixture + ".bed", dir.path() + "/s.bed");
    std::filesystem::copy_file(fixture + ".bim", dir.path() + "/s.bim");
    // Replaces the fixture's own .fam. A .bed does not store the number of people and is read by
    // the number of .fam rows, so this list has to keep the length the copied .bed was made for.
    const std::vector<std::pair<std::string, std::string>> fam = {
        {"F1", "A"}, {"F1", "B"}, {"F2", "A"}, {"F3", "C"}, {"F3", "D"}};
    std::string text;
    // Gives lines such as "F1 A 0 0 1 1.5"; the traits run from 1.5 to 5.5, all different.
    for (std::size_t k = 0; k < fam.size(); ++k)
        text += fam[k].first + " " + fam[k].second + " 0 0 1 " + std::to_string(k + 1) + ".5\n";
    dir.write("s.fam", text);
    const std::string prefix = dir.path() + "/res";
    const RunResult r = run({"--seed", "1", "--set", "run_time=200", "--set", "burn_in=50", "--set", "permutations=0",
                             "--out", prefix, "--bfile", dir.path() + "/s"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream table(read_file(prefix + ".individuals.tsv"));
    std::string line;
    std::getline(table, line);
    EXPECT_EQ(line, "file_index\tfile\tindividual\tFID\tIID\tin_risk_set");
    std::size_t row = 0;
    while (std::getline(table, line)) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 6u) << line;
        // Collects all matches instead of stopping at the first, so a double match fails as well.
        // Row 2 (F2, A) must give {2}; by IID alone it would give {0, 2}.
        std::vector<std::size_t> matches;
        for (std::size_t k = 0; k < fam.size(); ++k)
            if (fam[k].first == cells[3] && fam[k].second == cells[4]) matches.push_back(k);
        EXPECT_EQ(matches, std::vector<std::size_t>{row}) << line;
        EXPECT_EQ(cells[2], std::to_string(row + 1));
        ++row;
    }
    // Without this a table that is cut short, or has only its header, would pass.
    EXPECT_EQ(row, fam.size());
}

TEST(Outputs, BinaryTraitReportsNoSdAndNoAdjustedMean) {
    // The Bernoulli likelihood uses neither the SD nor the coefficients.
    struct Case {
        const char* options;
        const char* data;
        bool binary;
    };
    for (const Case& c : {Case{"options.txt", "quantitative.dat", false}, Case{"binary.opt", "binary.dat", true}}) {
        SCOPED_TRACE(c.data);
        TempDir dir;
        const std::string prefix = dir.path() + "/res";
        const RunResult r = run({"--seed", "1", "--chains", "2", "--out", prefix, "-o", c.options, c.data});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string diagnostics = read_file(prefix + ".diagnostics.tsv");
        const std::string na_row = std::string("1\t") + c.data + "\tsd\tNA\tNA\tNA\tNA\n";
        // Compares two truths, so the NA row must be there for the 0/1 trait and must be absent
        // for the quantitative one.
        EXPECT_EQ(diagnostics.find(na_row) != std::string::npos, c.binary) << diagnostics;
        if (c.binary) {
            EXPECT_EQ(r.err.find("sd "), std::string::npos) << r.err;
        }
        std::istringstream sets(read_file(prefix + ".risksets.tsv"));
        std::string line;
        std::getline(sets, line);
        int rows = 0;
        while (std::getline(sets, line)) {
            std::vector<std::string> cells;
            std::istringstream split(line);
            for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
            // Has to stop the test on a short row, since the checks below index cells up to 31.
            ASSERT_EQ(cells.size(), 32u);
            for (int k = 11; k <= 13; ++k) EXPECT_EQ(cells[static_cast<std::size_t>(k)] == "NA", c.binary) << line;
            // The differences (17-22) for a quantitative trait, the odds
            // ratio and case fractions (23-31) for a 0/1 trait.
            for (int k = 17; k <= 22; ++k) EXPECT_EQ(cells[static_cast<std::size_t>(k)] == "NA", c.binary) << line;
            for (int k = 23; k <= 31; ++k) EXPECT_EQ(cells[static_cast<std::size_t>(k)] == "NA", !c.binary) << line;
            ++rows;
        }
        // The cell checks sit inside the loop and would prove nothing for a table without rows.
        EXPECT_GT(rows, 0);
    }
}

// Refused while the arguments are checked: status 2, where a job that cannot open its outputs
// gives 255.
TEST(Outputs, ReportNeedsOut) {
    const RunResult r = run({"--report", "-o", "options.txt", "quantitative.dat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--report needs --out"), std::string::npos);
}

TEST(Outputs, SummaryHasTheStandardPValueOfEveryFile) {
    TempDir dir;
    const std::string prefix = dir.path() + "/res";
    const RunResult r =
        run({"--seed", "7", "--out", prefix, "-o", std::string(TOVIK_SOURCE_DIR) + "/tests/e2e/cases/two-files.opt",
             "quantitative.dat", "missing.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string summary = read_file(prefix + ".summary.tsv");
    EXPECT_EQ(lines(summary), 3u);
    // Both files' rows carry a p-value (never NA with permutations).
    std::size_t start = summary.find('\n') + 1;
    for (int f = 0; f < 2; ++f) {
        const std::string row = summary.substr(start, summary.find('\n', start) - start);
        // Looks for two NA cells side by side with a tab after them, so the single NA that ends a
        // row without tempering does not trigger it.
        EXPECT_EQ(row.find("\tNA\tNA\t"), std::string::npos) << row;
        start = summary.find('\n', start) + 1;
    }
}

}  // namespace
}  // namespace tovik::testing

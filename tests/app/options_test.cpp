// The options file: reading the 28 lines, converting them, and the limits
// checked before any data file is opened.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/options.hpp"
#include "results/setting_names.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// 6 individuals, 2 SNPs and 1 factor; lines 5 and 6 hold 3 and 0.
Settings base_settings() { return small_settings(6, 2, 1); }

// Line ends are dropped, and a last line reads the same with or without one. Empty text gives no
// lines at all.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Puts an end of line after every line, the last included; tests that need an unfinished last line
// remove it with pop_back().
std::string join_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// A replacement for one whole line of the options file. Lines count from 1, as in the error
// messages.
struct LineText {
    int line;
    std::string text;
};

// The base options with whole lines replaced.
std::string options_with(const std::vector<LineText>& changes) {
    auto lines = split_lines(options_text(base_settings()));
    // at() throws for a number outside the file, so a wrong line in a test table cannot pass
    // unnoticed.
    for (const auto& c : changes) lines.at(static_cast<std::size_t>(c.line - 1)) = c.text;
    return join_lines(lines);
}

std::string describe(const std::vector<LineText>& changes) {
    std::ostringstream o;
    for (const auto& c : changes) o << " " << c.line << "='" << c.text << "'";
    return o.str();
}

struct Loaded {
    Settings set;
    OptionLines lines;
};

// Takes text through the two steps of reading: read_option_lines() collects the lines, then
// apply_option_lines() converts and checks them. An error from either leaves by exception; a load
// that succeeds must also have printed nothing on the console.
Loaded load(const TempDir& dir, const std::string& text) {
    std::ostringstream out;
    Console con(out, {});
    Loaded r;
    r.set.the_optionfile = dir.write("opts.txt", text);
    r.lines = read_option_lines(r.set.the_optionfile, con);
    apply_option_lines(r.lines, r.set);
    EXPECT_EQ(out.str(), "");
    return r;
}

// Gives the message of the UserError that load() throws. When nothing is thrown the stand-by text
// matches no expected position, so the caller's comparison fails. Other exceptions are not caught
// here.
std::string load_error(const TempDir& dir, const std::string& text) {
    try {
        load(dir, text);
    } catch (const UserError& e) {
        return e.message;
    }
    return "(no error)";
}

TEST(OptionsFile, BaseOptionsReadBack) {
    TempDir dir;
    const std::string text = options_text(base_settings());
    const Loaded r = load(dir, text);
    EXPECT_EQ(r.lines.count, 28);
    // Writing the loaded settings out again must give the same text, which covers all 28 lines
    // without naming their fields.
    EXPECT_EQ(options_text(r.set), text);
}

// get returns a double because one table covers integer, flag and float fields; a double holds
// each 32-bit integer and float exactly, so the values can be compared with ==.
struct Conversion {
    int line;
    std::string text;
    std::function<double(const Settings&)> get;
    double expected;
};

double print_of(const Settings& s) { return s.print; }

TEST(OptionsFile, LineConversions) {
    // 16777217 is 2^24 + 1, which a 32-bit float cannot hold, so it becomes 16777216 even on
    // integer lines. In "\t 7" the piece ends at the blank and only the tab is left, giving 0,
    // while "\t7" gives 7 because atof skips the tab. On the +1 lines truncation comes first:
    // "-0.5" becomes 0 and then 1, whereas adding first would give 0.5 and then 0.
    const std::vector<Conversion> cases = {
        // Integer lines: atof, 32-bit float, truncation toward zero.
        {15, "2.9", print_of, 2},
        {15, "-2.9", print_of, -2},
        {15, "-0.9", print_of, 0},
        {15, "word", print_of, 0},
        {15, "1e3", print_of, 1000},
        {15, "16777217", print_of, 16777216},
        {15, "-16777217", print_of, -16777216},
        {15, "-2147483648", print_of, -2147483648.0},
        {15, "+5", print_of, 5},
        {15, ".5e1", print_of, 5},
        {15, "5abc", print_of, 5},
        {16, "16777217 run time", [](const Settings& s) { return s.runtime; }, 16777216},
        {1, "1e3", [](const Settings& s) { return s.nr_individuals; }, 1000},
        // A comment after a blank, blanks before the value, empty lines.
        {15, "7 a comment with 9 in it", print_of, 7},
        {15, "   7", print_of, 7},
        {15, "", print_of, 0},
        {15, "    ", print_of, 0},
        // A tab is no separator: it stays inside the value piece.
        {15, "7\t8", print_of, 7},
        {15, "\t7", print_of, 7},
        {15, "\t 7", print_of, 0},
        {15, "x\t7", print_of, 0},
        // The +1 lines.
        {4, "2.9", [](const Settings& s) { return s.line4_plus_one; }, 3},
        {5, "3", [](const Settings& s) { return s.max_riskset; }, 4},
        {5, "14", [](const Settings& s) { return s.max_riskset; }, 15},
        {6, "1", [](const Settings& s) { return s.min_riskset; }, 2},
        {6, "-0.5", [](const Settings& s) { return s.min_riskset; }, 1},
        // Line 13: on when the float is not 0.
        {13, "0.5", [](const Settings& s) { return s.use_midrange; }, 1},
        {13, "-1", [](const Settings& s) { return s.use_midrange; }, 1},
        {13, "0", [](const Settings& s) { return s.use_midrange; }, 0},
        {13, "-0", [](const Settings& s) { return s.use_midrange; }, 0},
        {13, "word", [](const Settings& s) { return s.use_midrange; }, 0},
        {13, "1e-40", [](const Settings& s) { return s.use_midrange; }, 1},  // a subnormal float
        {13, "1e-50", [](const Settings& s) { return s.use_midrange; }, 0},  // 0 as a float
        // Line 27: truncated, then held as a float.
        {27, "0.5", [](const Settings& s) { return s.use_missing_file; }, 0},
        {27, "1.9", [](const Settings& s) { return s.use_missing_file; }, 1},
        {27, "-1", [](const Settings& s) { return s.use_missing_file; }, -1},
        // Float lines keep the 32-bit value.
        {9, "0.1", [](const Settings& s) { return s.active_prior_p; }, static_cast<double>(0.1f)},
        {11, "16777217", [](const Settings& s) { return s.the_max_varians; }, 16777216},
        {28, "0.95", [](const Settings& s) { return s.missing_threshold; }, static_cast<double>(0.95f)},
        {14, "0", [](const Settings& s) { return s.start_varians; }, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe({{c.line, c.text}}));
        // Only the line under test differs from the base options, so no other line can cause a
        // failure.
        const Loaded r = load(dir, options_with({{c.line, c.text}}));
        EXPECT_EQ(c.get(r.set), c.expected);
    }
}

TEST(OptionsFile, OnlyTheFirst28LinesCount) {
    TempDir dir;
    const std::string text = options_text(base_settings());
    const Loaded more = load(dir, text + "-5 line 29\nword\n0\n\n1e40\n");
    EXPECT_EQ(more.lines.count, 28);
    EXPECT_EQ(options_text(more.set), text);
}

TEST(OptionsFile, LastLineWithoutEndOfLine) {
    TempDir dir;
    // 0.75 is exact in a 32-bit float, so the comparison below needs no tolerance. pop_back()
    // takes away only the final end of line.
    std::string text = options_with({{28, "0.75"}});
    text.pop_back();
    const Loaded r = load(dir, text);
    EXPECT_EQ(r.lines.count, 28);
    EXPECT_EQ(r.set.missing_threshold, 0.75f);
}

TEST(OptionsFile, EmptyLastLineStillCounts) {
    // 27 lines and then an empty 28th line.
    TempDir dir;
    auto lines = split_lines(options_text(base_settings()));
    lines.pop_back();
    const Loaded r = load(dir, join_lines(lines) + "\n");
    EXPECT_EQ(r.lines.count, 28);
    EXPECT_EQ(r.set.missing_threshold, 0.0f);
}

TEST(OptionsFile, FewerThan28LinesIsAnError) {
    TempDir dir;
    const std::string path = dir.path() + "/opts.txt";
    auto lines = split_lines(options_text(base_settings()));
    lines.pop_back();
    EXPECT_EQ(load_error(dir, join_lines(lines)), path + ":28:1: the options file has 27 lines; 28 are needed");
    EXPECT_EQ(load_error(dir, ""), path + ":1:1: the options file has 0 lines; 28 are needed");
    // Without its end of line the 27th line is still one line.
    std::string no_eol = join_lines(lines);
    no_eol.pop_back();
    EXPECT_EQ(load_error(dir, no_eol), path + ":28:1: the options file has 27 lines; 28 are needed");
}

// A file that cannot be opened ends in Exit, not in the UserError of a bad line. The diagnostic
// has already gone to the console, so the exception carries no text of its own.
TEST(OptionsFile, MissingFileIsTheFatalDiagnostic) {
    TempDir dir;
    std::ostringstream out;
    Console con(out, {});
    try {
        read_option_lines(dir.path() + "/absent.txt", con);
        FAIL() << "no Exit";
    } catch (const Exit& e) {
        EXPECT_EQ(e.status, -1);
        EXPECT_EQ(e.text, "");
    }
    EXPECT_EQ(out.str(), "source/tovik    22:Error opening options file\n");
}

struct BadOptions {
    std::vector<LineText> changes;
    int line;    // the line the message names
    int column;  // the column of its value piece
};

TEST(OptionsFile, SettingsOutsideTheLimits) {
    const std::vector<BadOptions> cases = {
        {{{1, "0"}}, 1, 1},
        {{{1, "-3"}}, 1, 1},
        {{{1, "0.9"}}, 1, 1},
        {{{2, "-1"}}, 2, 1},
        {{{3, "-1"}}, 3, 1},
        {{{23, "-1"}}, 23, 1},
        {{{5, "15"}}, 5, 1},
        {{{5, "-1"}}, 5, 1},
        {{{6, "-1"}}, 6, 1},
        {{{6, "4"}}, 6, 1},  // 5 risk sets against a maximum of 4
        {{{5, "1"}, {6, "2"}}, 6, 1},
        {{{7, "0"}}, 7, 1},
        {{{7, "4"}}, 7, 1},               // above 2 SNPs + 1 factor
        {{{2, "100"}, {7, "50"}}, 7, 1},  // C(101, 50) sets of conditions
        {{{9, "1"}}, 9, 1},
        {{{10, "1.5"}}, 10, 1},
        {{{11, "0"}}, 11, 1},
        {{{11, "-2"}}, 11, 1},
        {{{12, "0"}}, 12, 1},
        {{{12, "-1"}}, 12, 1},
        {{{16, "-1"}}, 16, 1},
        {{{17, "-1"}}, 17, 1},
        {{{18, "0"}}, 18, 1},
        {{{18, "0.9"}}, 18, 1},
        {{{18, "-4"}}, 18, 1},
        {{{18, "   0 sample rate"}}, 18, 4},
        // Integer lines that do not fit 32 bits.
        {{{15, "3e9"}}, 15, 1},
        {{{15, "2147483647"}}, 15, 1},  // rounds to 2^31 as a float
        {{{19, "-3e9"}}, 19, 1},
        {{{20, "inf"}}, 20, 1},
        {{{21, "nan"}}, 21, 1},
        {{{16, "1e10"}}, 16, 1},
        {{{22, "  -1e20"}}, 22, 3},
        // A fixed trait range needs low below high.
        {{{24, "5"}, {25, "5"}}, 24, 1},
        {{{24, "5"}}, 24, 1},  // high stays 0
        {{{24, "-1"}, {25, "-2"}}, 24, 1},
        // Coverage in (0, 1] when no fixed range is given.
        {{{26, "0"}}, 26, 1},
        {{{26, "1.5"}}, 26, 1},
        {{{26, "-0.5"}}, 26, 1},
        {{{26, "nan"}}, 26, 1},
    };
    TempDir dir;
    const std::string path = dir.path() + "/opts.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.changes));
        const std::string msg = load_error(dir, options_with(c.changes));
        const std::string where = path + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
        EXPECT_EQ(msg.rfind(where, 0), 0u) << msg;
        EXPECT_GT(msg.size(), where.size()) << msg;
    }
}

TEST(OptionsFile, SettingsAtTheLimitsAreAccepted) {
    const std::vector<std::vector<LineText>> cases = {
        {{5, "14"}},
        {{5, "0"}, {6, "0"}},
        {{5, "2"}, {6, "2"}},
        {{7, "3"}},
        {{7, "1"}},
        {{2, "100"}, {7, "5"}},
        {{9, "0.999"}, {10, "0"}},
        {{16, "0"}, {17, "0"}, {18, "1"}},
        {{1, "1"}, {2, "0"}, {7, "1"}},
        {{26, "1"}},
        {{26, "1e-30"}},
        {{24, "0"}, {25, "5"}},
        {{24, "-5"}, {25, "0"}},
        {{24, "1"}, {25, "2"}, {26, "0"}},  // coverage unused with a fixed range
        {{15, "-7"}, {8, "-100"}},          // lines the chain does not depend on
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        EXPECT_NO_THROW(load(dir, options_with(c)));
    }
}

// The checks as the whole program shows them.
TEST(OptionsFile, ProgramReportsBadOptionsOnStandardError) {
    TempDir dir;
    const std::string opts = dir.write("opts.txt", options_with({{18, "0"}}));
    const std::string data = dir.write("study.dat", "1 1 2 0.5\n");
    const RunResult r = run_in_process({"-o", opts, data});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tovik: " + opts + ":18:1: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The first end of line is also the last character, so the error is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

const char* const kStudy = "1.5 1 3 0.25\n2 2 1 0.5\n0.5 3 2 1\n3 1 1 2\n1 2 2 0.1\n2.5 3 3 0.7\n";

TEST(OptionsFile, StartSdAboveTheMaximumWarnsAndStartsAtTheMaximum) {
    TempDir dir;
    // The two blanks before 20 put its value at column 3, the column the warning must name.
    dir.write("opts.txt", options_with({{11, "10"}, {14, "  20 start sd"}, {15, "2"}}));
    dir.write("study.dat", kStudy);
    // The program runs inside the directory and gets bare file names, so the warning begins with
    // "opts.txt" and not with a full path.
    const RunResult r = run_binary({"--seed", "3", "-o", "opts.txt", "study.dat"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("tovik: warning: opts.txt:14:3: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // The header repeats the 20 of the file, while the later "# start SD" line gives the 10 the
    // chain really starts from.
    EXPECT_NE(r.out.find("# the start varians 20\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n# seed used 3\n# The mean are not assumed to be higher\n# start SD 10\n"),
              std::string::npos)
        << r.out;
}

TEST(OptionsFile, StartSdAtTheMaximumIsNoWarning) {
    TempDir dir;
    // Equal values sit on the allowed side: 10 against a maximum of 10 is used as it is, and
    // standard error stays empty.
    dir.write("opts.txt", options_with({{11, "10"}, {14, "10"}, {15, "2"}}));
    dir.write("study.dat", kStudy);
    const RunResult r = run_binary({"-o", "opts.txt", "study.dat"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("# start SD 10\n"), std::string::npos) << r.out;
}

// The warning is written to the process's stderr directly, so a run through
// run_program does not show it on the error stream it was given.
TEST(OptionsFile, StartSdWarningGoesToTheGivenErrorStream) {
    TempDir dir;
    const std::string opts = dir.write("opts.txt", options_with({{11, "10"}, {14, "20"}}));
    const std::string data = dir.write("study.dat", kStudy);
    const RunResult r = run_in_process({"-o", opts, data});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("tovik: warning: " + opts + ":14:1: ", 0), 0u) << r.err;
}

// Line 4 has no effect: any value leaves the output as it is.
TEST(OptionsFile, LineFourChangesNothing) {
    TempDir dir;
    const std::string data = dir.write("study.dat", kStudy);
    const auto run = [&](const std::string& line4) {
        const std::string opts = dir.write("opts.txt", options_with({{4, line4}, {15, "3"}}));
        return run_in_process({"--seed", "11", "-o", opts, data});
    };
    const RunResult ref = run("0");
    // A failed reference would have nothing worth comparing the other runs with.
    ASSERT_EQ(ref.status, 0) << ref.err;
    for (const std::string v : {"7", "-5", "2.9", "word", "1e9", "-2147483648", "3e9", "-1e30", "inf", "nan"}) {
        SCOPED_TRACE(v);
        const RunResult r = run(v);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, ref.out);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace tovik::testing

namespace tovik::testing {
namespace {

// Every line a value of its own (within the limits), so that a row held in
// another line's field, or shown from one, reads back wrong.
TEST(OptionsFile, EveryLineReachesItsOwnField) {
    const std::string text =
        "6 individuals\n2 SNPs\n1 factors\n7 unused\n5 max risk sets\n4 min risk sets\n3 max active\n"
        "-1 min active\n0.25 active prior\n0.125 risk-set prior\n10.5 max sd\n1.5 kappa multiplier\n1 midrange\n"
        "2.5 start sd\n8 print\n900 run time\n100 burn-in\n9 sample rate\n11 mean update ratio\n12 binary\n"
        "13 permutations\n14 higher mean\n15 adjustment\n0.75 range low\n1.75 range high\n0.625 coverage\n"
        "16 missing file\n0.875 threshold\n";
    TempDir dir;
    const Loaded r = load(dir, text);
    EXPECT_EQ(options_text(r.set), text);
    // The value as --list-settings and the log show it: the line's first word.
    std::istringstream in(text);
    std::string word, rest;
    for (int line = 1; in >> word && std::getline(in, rest); ++line)
        EXPECT_EQ(setting_value(r.set, line), word) << "line " << line;
}

}  // namespace
}  // namespace tovik::testing

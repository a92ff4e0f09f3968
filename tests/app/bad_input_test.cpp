// The program on the files users really give it: every bad options, data or
// missing-genotype file ends in a status of 0, 1 or 255 with a message that
// says what to fix, never a signal or a hang.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"
#include "util/console.hpp"

namespace tovik::testing {
namespace {

using Args = std::vector<std::string>;

// Standard input /dev/null, output captured, killed by SIGALRM after 20
// seconds.
ChildIo batch() {
    // A pause meets the end of input at once instead of waiting for a key, and the timeout keeps a
    // run that does not end from holding up the whole suite.
    ChildIo io;
    io.in = ChildIo::In::Path;
    io.in_path = "/dev/null";
    io.timeout = 20;
    return io;
}

// Eight lines, one per individual: the trait, two SNP codes and one environmental value. The line
// numbers used by the cases below count from 1, while the program's individual and SNP numbers
// count from 0.
const char* const kData = kSmallStudy;

// The 8 individuals, 2 SNPs and 1 factor must match kData, and the expected messages depend on
// them: the limit 1 .. 3 on active parameters is 2 + 1, and 4 numbers per line is one more for the
// trait. The small run time, burn-in and sample rate keep each child process short.
Settings base_settings() {
    Settings s = small_settings(8, 2, 1);
    s.runtime = 20;
    s.das_burnin = 5;
    s.sample_rate = 5;
    return s;
}

// The base options with some lines (from 1) replaced by the given text.
std::string options_with(const std::map<int, std::string>& lines, Settings s = base_settings()) {
    // Lines are replaced after the settings have become text, so a case can hold words, blanks or
    // numbers that a Settings field could not. A key beyond the last line has no effect.
    std::istringstream in(options_text(s));
    std::string out, line;
    for (int k = 1; std::getline(in, line); ++k) {
        auto it = lines.find(k);
        // An empty replacement leaves a blank line rather than removing it, so the later options
        // keep their line numbers.
        out += (it == lines.end() ? line : it->second) + "\n";
    }
    return out;
}

// Expects text with line feeds alone; a carriage return already there would be kept and doubled.
// Text after the last line feed gets no line end.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string replace_line(const std::string& text, int k, const std::string& with) {
    std::istringstream in(text);
    std::string out, line;
    for (int j = 1; std::getline(in, line); ++j) out += (j == k ? with : line) + "\n";
    return out;
}

// A file is written unless its content is this; "<dir>" makes a directory.
constexpr const char* kNone = "<none>";
// Both markers are compared as plain text in place(), so a case cannot write a file that holds
// exactly one of them.
constexpr const char* kDir = "<dir>";

// The tables fill this by position, so a change in the order of the fields changes the meaning of
// every case: the three input files come first, then the status, then what each stream must
// contain.
struct Case {
    const char* name;
    std::string options;  // written as opts.txt
    std::string data;     // written as study.dat
    std::string missing;  // written as miss.gtp; -m miss.gtp is given unless kNone
    int status;
    std::string out;  // substring of standard output
    std::string err;  // substring of standard error; "" = nothing after a run, anything after a fatal
};

// Returns void because ASSERT_EQ leaves the function with a bare return. A failed mkdir therefore
// ends place() alone, and run_case still goes on to start the program.
void place(const TempDir& dir, const std::string& name, const std::string& content) {
    if (content == kNone) return;
    if (content == kDir) {
        // On Linux a directory can be opened for reading and fails at the first read, which is why
        // these cases expect "cannot read" and not "cannot open".
        ASSERT_EQ(mkdir((dir.path() + "/" + name).c_str(), 0700), 0);
        return;
    }
    dir.write(name, content);
}

// The files are named relative to the working directory, so the messages show "study.dat" and not
// a temporary path, and the expected texts can be written out in full. The fixed seed makes two
// runs on equal input comparable byte for byte.
RunResult run_case(const Case& c, const ChildIo& io = batch()) {
    TempDir dir;
    place(dir, "opts.txt", c.options);
    place(dir, "study.dat", c.data);
    place(dir, "miss.gtp", c.missing);
    Args args = {"--seed", "1", "-o", "opts.txt"};
    // Without a missing-genotype file the option goes too; a run that names an absent file has to
    // be set up by hand, as BadMissingFile does.
    if (c.missing != kNone) args.insert(args.end(), {"-m", "miss.gtp"});
    args.push_back("study.dat");
    return run_binary(args, dir.path(), io);
}

// Uses EXPECT throughout, so one failing case does not hide those after it, and the trace names
// the case at fault.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_case(c);
        // Kept apart from the exact comparison below: a status outside these three points to a
        // crash or a timeout rather than to a wrong verdict on the file.
        EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 255) << "status " << r.status;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // An empty expected text is found at position 0, so a case that leaves `out` or `err`
        // empty asks nothing of that stream here.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Covers fatal cases such as "too few lines", which list no standard error text. Without
        // this, a run that failed in silence could pass if the case named no output either.
        if (c.status == 255 && c.err.empty()) {
            // A fatal diagnostic, on standard output.
            EXPECT_NE(r.out.find("source/tovik"), std::string::npos) << r.out;
        }
        // Status 0 alone could also come from a run that stopped early, so the summary line is
        // required too. An empty `err` is strict here, unlike after a fatal: an unlisted warning
        // fails the case.
        if (c.status == 0) {
            EXPECT_NE(r.out.find("# P(nm>0)= "), std::string::npos) << r.out;
            if (c.err.empty()) {
                EXPECT_EQ(r.err, "");  // a clean run says nothing
            }
        }
    }
}

const std::string kOpts = options_with({});
const std::string kOptsMissing = options_with({{27, "1 missing file"}});
// Individual 1, SNP 0 and individual 4, SNP 1 are missing.
const std::string kDataMissing = replace_line(replace_line(kData, 2, "12.5 0 1 3.03"), 5, "8.08 2 0 3.17");
// One line for each of the two zeros in kDataMissing: the individual and the SNP, both from 0,
// then three genotype probabilities that add up to 1. Dropping a line brings the warning about a
// genotype without probabilities.
const std::string kMissing = "1 0 0.2 0.5 0.3\n4 1 0.1 0.1 0.8\n";

TEST(BadOptions, EveryCaseEndsWithAStatusAndAMessage) {
    check({
        {"missing", kNone, kData, kNone, 255, "source/tovik    22:Error opening options file\n",
         "tovik: opts.txt: cannot open the options file: No such file or directory\n"},
        {"directory", kDir, kData, kNone, 255, "", "tovik: opts.txt:1: cannot read the options file: Is a directory"},
        {"empty", "", kData, kNone, 255, "", "tovik: opts.txt:1:1: the options file has 0 lines; 28 are needed"},
        {"five lines", "8\n2\n1\n0\n3\n", kData, kNone, 255, "",
         "tovik: opts.txt:6:1: the options file has 5 lines; 28 are needed"},
        {"word read as 0", options_with({{17, "NA burn-in"}}), kData, kNone, 0, "# the burnin 0\n",
         "tovik: warning: opts.txt:17:1: 'NA' is not a number and is read as 0\n"},
        {"word as the number of individuals", options_with({{1, "eight individuals"}}), kData, kNone, 255, "",
         "opts.txt:1:1: the number of individuals 0 must be at least 1"},
        {"number with a unit", options_with({{16, "20s run time"}}), kData, kNone, 0, "# the run time 20\n",
         "tovik: warning: opts.txt:16:1: '20s' is not a number and is read as 20\n"},
        {"empty line", options_with({{17, ""}}), kData, kNone, 0, "# the burnin 0\n",
         "tovik: warning: opts.txt:17:1: the line holds no value and is read as 0\n"},
        {"tab before the comment", options_with({{16, "20\trun time"}}), kData, kNone, 0, "# the run time 20\n", ""},
        {"fifteen slots", options_with({{5, "15"}}), kData, kNone, 255, "",
         "opts.txt:5:1: the maximum number of risk sets 15 must lie in 0 .. 14"},
        {"sample rate 0", options_with({{18, "0"}}), kData, kNone, 255, "",
         "opts.txt:18:1: the sample rate 0 must be at least 1"},
        {"negative run time", options_with({{16, "-1"}}), kData, kNone, 255, "",
         "opts.txt:16:1: the run time -1 must not be negative"},
        {"max active above the parameters", options_with({{7, "4"}}), kData, kNone, 255, "",
         "opts.txt:7:1: the maximum number of active parameters 4 must lie in 1 .. 3"},
        {"active prior 1", options_with({{9, "1"}}), kData, kNone, 255, "",
         "opts.txt:9:1: the prior parameter 1 must be below 1"},
        {"risk-set prior 1.5", options_with({{10, "1.5"}}), kData, kNone, 255, "",
         "opts.txt:10:1: the prior parameter 1.5 must be below 1"},
        {"prior that overflows", options_with({{10, "-1e30"}}), kData, kNone, 255, "",
         "opts.txt:10:1: the prior parameter -1e+30 makes the prior on the number of risk sets overflow"},
        {"maximum sd below the start sd", options_with({{11, "0.5"}, {14, "2"}}), kData, kNone, 0,
         "# the maximum sd 0.5\n", "tovik: warning: opts.txt:14:1: the start sd 2 is above the maximum sd 0.5"},
        // The deviation move would reflect -3 to 3 above the maximum for ever.
        {"negative start sd beyond the maximum", options_with({{11, "2"}, {14, "-3"}}), kData, kNone, 255, "",
         "opts.txt:14:1: the start sd -3 is negative and its magnitude is above the maximum sd 2"},
        // The deviation move alone reflects a negative start; with none the
        // chain would stay at likelihood -inf.
        {"negative start sd without a deviation move", options_with({{14, "-1"}, {19, "0"}}), kData, kNone, 255, "",
         "opts.txt:14:1: the start sd -1 is negative and the mean update ratio 0 (line 19) gives no deviation move to "
         "leave it"},
        {"negative start sd within the maximum", options_with({{14, "-1"}}), kData, kNone, 0,
         "# the start varians -1\n", ""},
        {"not a number", options_with({{14, "nan"}}), kData, kNone, 255, "",
         "opts.txt:14:1: the value nan is not a finite number"},
        {"infinite", options_with({{12, "inf"}}), kData, kNone, 255, "",
         "opts.txt:12:1: the value inf is not a finite number"},
        // Tables of C(P, k) up to the maximum: C(40, 20) does not fit 32 bits.
        {"as many active as parameters", options_with({{2, "39"}, {7, "40"}}), kData, kNone, 255, "",
         "opts.txt:7:1: the maximum number of active parameters 40 gives more than 2^31 - 1 sets of 20 conditions"},
        // Found by fuzzing: checking these took a minute.
        {"a billion factors, all active", options_with({{3, "999999999"}, {7, "999999999"}}), kData, kNone, 255, "",
         "opts.txt:7:1: the maximum number of active parameters 1e+09 gives more than 2^31 - 1 sets of"},
        {"beyond 32 bits", options_with({{16, "1e10"}}), kData, kNone, 255, "",
         "opts.txt:16:1: the run time 1e+10 does not fit a 32-bit integer"},
    });
}

// A prior of the risk-set means that never draws an admissible mean keeps
// the mean move drawing for ever (the birth's draw has no fallback). Off
// until the mean move gives up with a message.
TEST(BadOptions, MeanPriorWithNoReachableMeanEndsWithAMessage) {
    for (const auto& [name, lines] : std::vector<std::pair<const char*, std::map<int, std::string>>>{
             {"fixed trait range far from the data", {{24, "100"}, {25, "101"}}},
             {"tiny kappa multiplier", {{12, "1e-9"}}},
         }) {
        SCOPED_TRACE(name);
        // run_case reads only the three file contents of the case. The status and texts in the
        // braces are not checked by it, so the expectations below do the judging.
        const RunResult r = run_case({name, options_with(lines), kData, kNone, 255, "", ""});
        EXPECT_EQ(r.status, 255);
        // rfind with position 0 tests the start of the text: some message must be there, but its
        // wording is left open.
        EXPECT_EQ(r.err.rfind("tovik: ", 0), 0u) << r.err;
    }
}

TEST(BadData, EveryCaseEndsWithAStatusAndAMessage) {
    // kData ends in a line feed, so the added text is a ninth line of its own.
    const std::string nine = std::string(kData) + "9.9 1 1 1.0\n";
    const std::string seven = replace_line(kData, 8, "");
    std::string tabs;
    for (char c : std::string(kData)) tabs += c == ' ' ? '\t' : c;
    // Words become 0 with a warning that counts the further cells, and "12,5" is read up to the
    // comma as 12. Values that are not finite are fatal: 1e39 fits a double but is above the float
    // limit of about 3.4e38. Columns count characters from 1, so in "8.78 3 2 -inf" the bad value
    // is at 10. Unknown genotype codes are kept with a warning.
    check({
        {"missing", kOpts, kNone, kNone, 255, "source/tovikclass   169:file is not open\n",
         "tovik: study.dat: cannot open the data file: No such file or directory\n"},
        {"directory", kOpts, kDir, kNone, 255, "", "tovik: study.dat:1: cannot read the data file: Is a directory"},
        {"empty", kOpts, "", kNone, 255,
         "specified number=8 read numbers=0\nsource/tovikclass   199:the number of individuals does not match "
         "the number of lines in the file\n",
         ""},
        {"five numbers on line 3", kOpts, replace_line(kData, 3, "11.9 3 1 0.96 7"), kNone, 255,
         "line 3 in the input file\nsource/tovikclass   185:The specified number of parameters does not match "
         "the number of colloms in the input file\n",
         ""},
        {"three numbers on line 3", kOpts, replace_line(kData, 3, "11.9 3 1"), kNone, 255,
         "specified number=8 read numbers=2\n",
         "tovik: study.dat:3:1: the data end at this line: it holds 3 numbers, 4 are needed\n"},
        {"too few lines", kOpts, seven, kNone, 255, "specified number=8 read numbers=7\n", ""},
        {"too many lines", kOpts, nine, kNone, 255, "specified number=8 read numbers=9\n",
         "tovik: study.dat: 9 complete lines, the options (line 1) give 8 individuals\n"},
        {"tabs", kOpts, tabs, kNone, 255, "specified number=8 read numbers=0\n",
         "tovik: study.dat:1:1: the data end at this line: it holds 1 number, 4 are needed (a tab does not "
         "separate numbers)\n"},
        {"empty line in the middle", kOpts, replace_line(kData, 5, ""), kNone, 255,
         "specified number=8 read numbers=4\n", ""},
        {"empty lines at the end", kOpts, std::string(kData) + "\n\n9 9 9 9\n", kNone, 0, "", ""},
        {"header line in place of the first individual", kOpts, replace_line(kData, 1, "trait snp1 snp2 env"), kNone, 0,
         "", "tovik: warning: study.dat:1:1: 'trait' is not a number and is read as 0 (and 3 more such cells)\n"},
        {"header line above the data", kOpts, "trait snp1 snp2 env\n" + std::string(kData), kNone, 255,
         "specified number=8 read numbers=9\n",
         "tovik: warning: study.dat:1:1: 'trait' is not a number and is read as 0 (and 3 more such cells)\n"},
        {"NA and a dash", kOpts, replace_line(replace_line(kData, 4, "NA 3 2 2.70"), 6, "9.38 3 - 3.71"), kNone, 0, "",
         "tovik: warning: study.dat:4:1: 'NA' is not a number and is read as 0 (and 1 more such cells)\n"},
        {"decimal comma", kOpts, replace_line(kData, 2, "12,5 1 1 3.03"), kNone, 0, "",
         "tovik: warning: study.dat:2:1: '12,5' is not a number and is read as 12\n"},
        {"nan", kOpts, replace_line(kData, 4, "nan 3 2 2.70"), kNone, 255, "",
         "tovik: study.dat:4:1: the value 'nan' is not a finite number"},
        {"infinite", kOpts, replace_line(kData, 4, "8.78 3 2 -inf"), kNone, 255, "",
         "tovik: study.dat:4:10: the value '-inf' is not a finite number"},
        {"beyond a float", kOpts, replace_line(kData, 4, "1e39 3 2 2.70"), kNone, 255, "",
         "tovik: study.dat:4:1: the value '1e39' is not a finite number"},
        {"genotype codes 5 and 1.5", kOpts, replace_line(replace_line(kData, 4, "8.78 5 2 2.70"), 7, "13.1 1 1.5 1.12"),
         kNone, 0, "",
         "tovik: warning: study.dat:4:6: '5' is not a genotype code 0-3 and is used as written (and 1 more such cells)\n"},
        {"one individual", options_with({{1, "1 individual"}}), "10.2 2 3 2.37\n", kNone, 255, "",
         "tovik: study.dat: the trait range 10.2 - 10.2 has zero width (all trait values in it are equal)"},
        {"all trait values equal", kOpts,
         "5 2 3 2.37\n5 1 1 3.03\n5 3 1 0.96\n5 3 2 2.70\n5 2 2 3.17\n5 3 2 3.71\n5 1 3 1.12\n5 2 1 4.40\n", kNone, 255,
         "", "tovik: study.dat: the trait range 5 - 5 has zero width (all trait values in it are equal)"},
    });
}

// A file that cannot be opened keeps its old diagnostic and status, and
// standard error names the file and the reason. A name through a regular
// file and a loop of links fail to open for root too.
TEST(BadFiles, UnopenableFileIsTheOpenDiagnosticWithItsReason) {
    // `role` picks which of the three file arguments gets the bad name and `how` picks that name,
    // so one loop body serves all the combinations.
    struct Unopenable {
        const char* name;
        const char* role;      // opts, data or missing
        const char* how;       // not-a-dir, loop or no-permission
        std::string out, err;  // legacy line on standard output, note on standard error
    };
    // The data file is tried in all three ways, the options and missing-genotype files in one
    // each. The reasons are the system's own error texts, so they depend on the platform's
    // wording.
    const std::vector<Unopenable> cases = {
        {"options file through a regular file", "opts", "not-a-dir", "source/tovik    22:Error opening options file\n",
         "tovik: plain/x: cannot open the options file: Not a directory\n"},
        {"data file in a loop of links", "data", "loop", "source/tovikclass   169:file is not open\n",
         "tovik: loop: cannot open the data file: Too many levels of symbolic links\n"},
        {"data file through a regular file", "data", "not-a-dir", "source/tovikclass   169:file is not open\n",
         "tovik: plain/x: cannot open the data file: Not a directory\n"},
        {"missing-genotype file in a loop of links", "missing", "loop",
         "source/tovikclass  1714:missingfile is not open\n",
         "tovik: loop: cannot open the missing-genotype file: Too many levels of symbolic links\n"},
        {"unreadable data file", "data", "no-permission", "source/tovikclass   169:file is not open\n",
         "tovik: locked: cannot open the data file: Permission denied\n"},
    };
    for (const Unopenable& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string how = c.how;
        // The skip is per case, so the other four still run as root.
        if (how == "no-permission" && geteuid() == 0) continue;  // root reads every file
        // All three files are valid and present, so the one substituted name is the sole reason
        // for a failure.
        TempDir dir;
        dir.write("opts.txt", kOptsMissing);
        dir.write("study.dat", kDataMissing);
        dir.write("miss.gtp", kMissing);
        dir.write("plain", "");
        // The link points to its own name, so following it does not end and the open fails.
        // "plain" is a regular file, so "plain/x" fails because a path cannot go through it.
        ASSERT_EQ(symlink("loop", (dir.path() + "/loop").c_str()), 0);
        // The mode is cleared after writing, as the file could not be filled otherwise. It holds
        // valid data, so the permission alone makes it fail.
        ASSERT_EQ(chmod(dir.write("locked", kDataMissing).c_str(), 0), 0);
        const std::string bad = how == "loop" ? "loop" : how == "not-a-dir" ? "plain/x" : "locked";
        const std::string role = c.role;
        // Exactly one of the three names is bad. No seed is needed, since the run stops at the
        // open and the output does not depend on any draw.
        const Args args = {"-o", role == "opts" ? bad : "opts.txt", "-m", role == "missing" ? bad : "miss.gtp",
                           role == "data" ? bad : "study.dat"};
        const RunResult r = run_binary(args, dir.path(), batch());
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // Compared whole, so a second message or a stray warning fails the case, while standard
        // output is searched for the old line.
        EXPECT_EQ(r.err, c.err);
    }
}

// With 8 individuals and 2 SNPs the indexes run 0 .. 7 and 0 .. 1, and one outside is fatal.
// Probabilities that are finite but odd are used with a warning: 0.2 three times adds up to 0.6,
// and the second line's 1.5 is merely counted as one more. A line broken by tabs ends the reading,
// yet the run goes on. check() looks for a substring, so further warnings may follow the one
// listed.
TEST(BadMissingFile, EveryCaseEndsWithAStatusAndAMessage) {
    check({
        {"as given", kOptsMissing, kDataMissing, kMissing, 0, "", ""},
        {"directory", kOptsMissing, kDataMissing, kDir, 255, "",
         "tovik: miss.gtp:1: cannot read the missing-genotype file: Is a directory"},
        {"individual beyond the study", kOptsMissing, kDataMissing, kMissing + "8 0 0.2 0.5 0.3\n", 255, "",
         "tovik: miss.gtp:3:1: individual 8 is outside 0 .. 7"},
        {"negative individual", kOptsMissing, kDataMissing, "-1 0 0.2 0.5 0.3\n", 255, "",
         "tovik: miss.gtp:1:1: individual -1 is outside 0 .. 7"},
        {"SNP beyond the study", kOptsMissing, kDataMissing, "1 2 0.2 0.5 0.3\n", 255, "",
         "tovik: miss.gtp:1:3: SNP 2 is outside 0 .. 1"},
        {"probabilities that do not add up", kOptsMissing, kDataMissing, "1 0 0.2 0.2 0.2\n4 1 0.5 0.5 0.5\n", 0, "",
         "tovik: warning: miss.gtp:1:5: the probabilities 0.2 0.2 0.2 add up to 0.6, not 1, and are used as "
         "written (and 1 more such lines)\n"},
        {"a negative probability", kOptsMissing, kDataMissing, "1 0 -0.5 0.5 1\n4 1 0.1 0.1 0.8\n", 0, "",
         "tovik: warning: miss.gtp:1:5: the probabilities -0.5 0.5 1 include a negative one and are used as written\n"},
        {"probability not a number", kOptsMissing, kDataMissing, "1 0 0.2 nan 0.3\n", 255, "",
         "tovik: miss.gtp:1:9: the probability 'nan' is not a finite number"},
        {"NA", kOptsMissing, kDataMissing, "1 0 0.2 0.5 NA\n4 1 0.1 0.1 0.8\n", 0, "",
         "tovik: warning: miss.gtp:1:13: 'NA' is not a number and is read as 0\n"},
        {"sixth number", kOptsMissing, kDataMissing, "1 0 0.2 0.5 0.3\n4 1 0.1 0.1 0.8 9\n", 255,
         "line 2 in the input file\nsource/tovikclass  1729:in missingfile\n", ""},
        {"tabs", kOptsMissing, kDataMissing, "1\t0\t0.2\t0.5\t0.3\n", 0, "",
         "tovik: warning: miss.gtp:1:1: the data end at this line: it holds 1 number, 5 are needed (a tab does "
         "not separate numbers)\n"},
        {"missing genotypes without a line", kOptsMissing, kDataMissing, "1 0 0.2 0.5 0.3\n", 0, "",
         "tovik: warning: miss.gtp: 1 missing genotype (the first: individual 4, SNP 1, counted from 0) has no "
         "probabilities here and is drawn from the allele frequency\n"},
    });
    // Run by hand because run_case drops -m when there is no file to write. Here the option must
    // stay and name a file that does not exist.
    Case absent{"absent", kOptsMissing, kDataMissing, kNone, 255, "", ""};
    TempDir dir;
    dir.write("opts.txt", absent.options);
    dir.write("study.dat", absent.data);
    const RunResult r = run_binary({"-o", "opts.txt", "-m", "miss.gtp", "study.dat"}, dir.path(), batch());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("source/tovikclass  1714:missingfile is not open\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "tovik: miss.gtp: cannot open the missing-genotype file: No such file or directory\n");
}

// Windows line ends change nothing: the same bytes as with line feeds alone.
TEST(BadInput, WindowsLineEndsReadAsLineFeeds) {
    // The line-feed run is the reference for the other two. Its files contain missing genotypes
    // and their probabilities, so the options, data and missing-genotype readers all take part.
    Case lf{"lf", options_with({{15, "3"}, {27, "1"}}), kDataMissing, kMissing, 0, "", ""};
    Case crlf = lf;
    crlf.options = with_crlf(lf.options);
    crlf.data = with_crlf(lf.data);
    crlf.missing = with_crlf(lf.missing);
    Case last_line_cr = lf;  // a carriage return but no line feed at the very end
    // The converted data end in "\r\n"; cutting one character leaves a bare carriage return at the
    // end of the file, which must not become part of the last number.
    last_line_cr.data = crlf.data.substr(0, crlf.data.size() - 1);
    // The three runs share the seed that run_case passes, so a difference in the output can come
    // only from how the files were read.
    const RunResult a = run_case(lf), b = run_case(crlf), c = run_case(last_line_cr);
    // An assertion, because three runs that failed in the same way would also have equal output.
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    EXPECT_EQ(c.out, a.out);
    EXPECT_EQ(c.err, a.err);
}

// ---- failures of the streams and pauses

TEST(OutputFailure, FullDiskOrClosedPipeIsNoSuccess) {
    TempDir dir;
    dir.write("opts.txt", kOpts);
    dir.write("study.dat", kData);
    // Both start from batch(), so they keep the empty input and the timeout and differ only in
    // where standard output goes. Writing to /dev/full fails with "no space left"; writing to a
    // pipe without a reader raises SIGPIPE, which by default kills the process, so status 255 also
    // shows that the signal was not left to do that.
    ChildIo full = batch(), closed = batch();
    full.out = ChildIo::Out::Path;
    full.out_path = "/dev/full";
    closed.out = ChildIo::Out::ClosedPipe;
    for (const auto& [name, io] : {std::pair{"/dev/full", full}, std::pair{"closed pipe", closed}}) {
        SCOPED_TRACE(name);
        // The full run writes much and --help little. Short output can sit in a buffer until the
        // end, so the second also tests that a failure of the last flush is noticed.
        for (const Args& args : {Args{"--seed", "1", "-o", "opts.txt", "study.dat"}, Args{"--help"}}) {
            const RunResult r = run_binary(args, dir.path(), io);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, "tovik: error writing standard output\n");
        }
        // A fatal diagnostic that cannot be written keeps its failure status.
        const RunResult r = run_binary({"-o", "absent.txt", "study.dat"}, dir.path(), io);
        // Only the status is compared, because the failed open has its own message on standard
        // error.
        EXPECT_EQ(r.status, 255);
    }
}

// The start sd equals the maximum, since a larger start would bring the warning about being above
// it.
TEST(Pause, BatchRunCarriesOnAtEndOfInput) {
    // A deviation bound far below the residuals: every likelihood pauses.
    const std::string opts = options_with({{11, "1e-30 max sd"}, {14, "1e-30 start sd"}});
    // The pipe gives one character and then ends, so a first pause is answered and later ones meet
    // the end of input; with /dev/null the very first one does.
    ChildIo one_char = batch();
    one_char.in = ChildIo::In::Pipe;
    one_char.input = "y";
    for (const auto& [name, io] : {std::pair{"/dev/null", batch()}, std::pair{"pipe with one character", one_char}}) {
        SCOPED_TRACE(name);
        const RunResult r = run_case({"pause", opts, kData, kNone, 0, "", ""}, io);
        EXPECT_EQ(r.status, 0) << r.err;
        // Shows that the likelihood trouble really arose; without it the test could pass on a run
        // that had no reason to pause. The summary line then shows that the run reached its end.
        EXPECT_NE(r.out.find(" fejl i calc likelihood"), std::string::npos);
        EXPECT_NE(r.out.find("# P(nm>0)= "), std::string::npos);
    }
}

TEST(Pause, PrintsTheTextAndReadsOneCharacter) {
    // The console writes to a string and reads through a callback, so the test needs no terminal
    // and can count the reads.
    std::ostringstream out;
    int reads = 0;
    Console con(out, [&] {
        ++reads;
        // Stands for the end of input. One read per pause then also shows that pause() does not
        // ask again when no character comes.
        return -1;
    });
    con.pause("fejl med mean");
    EXPECT_EQ(out.str(), "fejl med mean\n");
    EXPECT_EQ(reads, 1);
    // Without a text it still reads one character, which brings the count to 2.
    con.pause();
    EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace tovik::testing

// The command line: tovik's long options, the legacy -o / -m / data-file
// arguments, and what the program does with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using Args = std::vector<std::string>;

// ---- parsing

struct LegacyCase {
    // The words handed to the parser; the other three fields are what must come back. An optional
    // without a value means the option was not given, which differs from one holding an empty
    // name: {"-o", ""} must yield a present but empty optionfile.
    Args args;
    std::optional<std::string> optionfile;
    std::optional<std::string> missingfile;
    Args data;
};

// At most one -o pair and then at most one -m pair are taken, in that order and only at the front.
// The first word that does not fit starts the data files, and from there each word is data, even
// one spelt -o or -m. So {"-m", "M", "-o", "P", "D"} gives missingfile M and the data files -o, P
// and D. The word after an option is its name whatever it looks like: {"-o", "-m", "D"} names an
// options file called -m.
TEST(LegacyArguments, Positions) {
    const std::vector<LegacyCase> cases = {
        {{}, {}, {}, {}},
        {{"D"}, {}, {}, {"D"}},
        {{"-o", "P"}, "P", {}, {}},
        {{"-o", "P", "D1", "D2"}, "P", {}, {"D1", "D2"}},
        {{"-o", "P", "-m", "M", "D"}, "P", "M", {"D"}},
        {{"-m", "P", "D"}, {}, "P", {"D"}},
        {{"-m", "M"}, {}, "M", {}},
        {{"D", "-o", "P"}, {}, {}, {"D", "-o", "P"}},
        {{"D", "-m", "M"}, {}, {}, {"D", "-m", "M"}},
        {{"-m", "M", "-o", "P", "D"}, {}, "M", {"-o", "P", "D"}},
        {{"-o", "P", "D", "-m", "M"}, "P", {}, {"D", "-m", "M"}},
        {{"-o", "P", "-m", "M", "-m", "N"}, "P", "M", {"-m", "N"}},
        {{"-o", "-m", "D"}, "-m", {}, {"D"}},
        {{"-o", "-o", "-m", "-o"}, "-o", "-o", {}},
        {{"-O", "P"}, {}, {}, {"-O", "P"}},
        {{"-o=P", "D"}, {}, {}, {"-o=P", "D"}},
        {{"-", "--x"}, {}, {}, {"-", "--x"}},
        {{"-o", ""}, "", {}, {}},
    };
    for (const auto& c : cases) {
        // The quotes keep an empty argument visible in the failure trace, so the failing row can
        // be told from its neighbours.
        std::string what;
        for (const auto& a : c.args) what += " '" + a + "'";
        SCOPED_TRACE(what);
        const LegacyArguments la = parse_legacy(c.args);
        EXPECT_EQ(la.optionfile, c.optionfile);
        EXPECT_EQ(la.missingfile, c.missingfile);
        EXPECT_EQ(la.data_files, c.data);
    }
}

// The third case fails only after a complete -o pair has been read, so an earlier good pair does
// not excuse an -m that stands last.
TEST(LegacyArguments, OptionWordWithoutAName) {
    for (const Args& a : {Args{"-o"}, Args{"-m"}, Args{"-o", "P", "-m"}}) {
        EXPECT_THROW(parse_legacy(a), UsageError) << a.size();
    }
}

struct LongCase {
    // The full argument list without the program name; legacy below is what must be left over for
    // parse_legacy.
    Args args;
    bool help, version;
    // Empty when --seed is absent, which keeps an explicit seed of 0 distinct from no seed at all.
    std::optional<std::uint32_t> seed;
    Args legacy;
};

// Parsing stops at the first word that is not a long option, and a single "-" stops it too. One
// "--" is swallowed as the end mark, so {"--", "--"} leaves one "--" behind. The word after --seed
// is its value even when it starts with a dash. A negative seed wraps modulo 2^32: -5 becomes
// 4294967296 - 5 = 4294967291. When --seed is repeated, the last one wins.
TEST(LongOptions, Recognised) {
    const std::vector<LongCase> cases = {
        {{}, false, false, {}, {}},
        {{"D"}, false, false, {}, {"D"}},
        {{"--seed", "5", "D"}, false, false, 5u, {"D"}},
        {{"--seed=5", "-o", "P"}, false, false, 5u, {"-o", "P"}},
        {{"--seed=0"}, false, false, 0u, {}},
        {{"--seed", "4294967295"}, false, false, 4294967295u, {}},
        // What the header prints (a signed 32-bit number) repeats the run.
        {{"--seed=-1"}, false, false, 4294967295u, {}},
        {{"--seed", "-2147483648"}, false, false, 2147483648u, {}},
        {{"--seed", "-5", "D"}, false, false, 4294967291u, {"D"}},
        {{"--seed", "1", "--seed=2"}, false, false, 2u, {}},
        {{"--help"}, true, false, {}, {}},
        {{"--version", "D"}, false, true, {}, {"D"}},
        {{"--"}, false, false, {}, {}},
        {{"--", "--x"}, false, false, {}, {"--x"}},
        {{"--", "--"}, false, false, {}, {"--"}},
        {{"--seed", "7", "--", "--help", "D"}, false, false, 7u, {"--help", "D"}},
        // Long options come first: later ones are legacy arguments.
        {{"D", "--seed", "5"}, false, false, {}, {"D", "--seed", "5"}},
        {{"-o", "P", "--help"}, false, false, {}, {"-o", "P", "--help"}},
        {{"-", "--help"}, false, false, {}, {"-", "--help"}},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += " '" + a + "'";
        SCOPED_TRACE(what);
        const CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.help, c.help);
        EXPECT_EQ(cl.version, c.version);
        EXPECT_EQ(cl.seed, c.seed);
        EXPECT_EQ(cl.legacy, c.legacy);
    }
    // Without the option the delimiter is the null character, which tells "not given" from a
    // delimiter given on the command line. A dash is a valid delimiter, so the value may not be
    // mistaken for the start of another option.
    EXPECT_EQ(parse_command_line({}).id_delim, 0);
    EXPECT_EQ(parse_command_line({"--id-delim", "_"}).id_delim, '_');
    EXPECT_EQ(parse_command_line({"--id-delim=-"}).id_delim, '-');
}

// Each option with a value reaches its own field, given as "--name value"
// or as "--name=value"; each switch its own.
TEST(LongOptions, EachReachesItsOwnField) {
    using Get = std::string (*)(const CommandLine&);
    // The getters capture nothing, so each lambda converts to a plain function pointer. They
    // return text so that string, number and optional fields fit one table. An unset optional
    // comes out as "?" or "-1", which matches no value in the table and so fails the comparison.
    struct Case {
        const char* option;
        const char* value;
        Get get;
    };
    const Case cases[] = {
        {"--bfile", "b", [](const CommandLine& c) { return c.bfile; }},
        {"--vcf", "v.vcf", [](const CommandLine& c) { return c.vcf; }},
        {"--pheno", "p.txt", [](const CommandLine& c) { return c.pheno; }},
        {"--pheno-name", "q", [](const CommandLine& c) { return c.pheno_name; }},
        {"--env", "e.txt", [](const CommandLine& c) { return c.env; }},
        {"--env-name", "A,B", [](const CommandLine& c) { return c.env_names; }},
        {"--covar", "c.txt", [](const CommandLine& c) { return c.covar; }},
        {"--covar-name", "C", [](const CommandLine& c) { return c.covar_names; }},
        {"--extract", "x.txt", [](const CommandLine& c) { return c.extract; }},
        {"--snps", "rs1,rs2", [](const CommandLine& c) { return c.snps; }},
        {"--options", "o.txt", [](const CommandLine& c) { return c.options.value_or("?"); }},
        {"--out", "res", [](const CommandLine& c) { return c.out.value_or("?"); }},
        {"--checkpoint", "ck", [](const CommandLine& c) { return c.checkpoint.value_or("?"); }},
        {"--resume", "rk", [](const CommandLine& c) { return c.resume.value_or("?"); }},
        {"--set", "run_time=5", [](const CommandLine& c) { return c.sets.empty() ? "?" : c.sets[0]; }},
        {"--threads", "3", [](const CommandLine& c) { return std::to_string(c.threads.value_or(-1)); }},
        {"--chains", "4", [](const CommandLine& c) { return std::to_string(c.chains.value_or(-1)); }},
        {"--tempering", "5", [](const CommandLine& c) { return std::to_string(c.tempering.value_or(-1)); }},
        {"--checkpoint-every", "0.5", [](const CommandLine& c) { return std::to_string(c.checkpoint_minutes); }},
    };
    // A value that landed in another option's field would leave the field read here at its
    // default, and the comparison with c.value would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string apart = c.get(parse_command_line({c.option, c.value}));
        EXPECT_EQ(apart, c.get(parse_command_line({std::string(c.option) + "=" + c.value})));
        // std::to_string prints a double with six decimals, so 0.5 reads back as "0.500000" and
        // cannot be compared with the typed "0.5".
        if (std::string(c.option) == "--checkpoint-every") EXPECT_EQ(apart, std::to_string(0.5));
        else EXPECT_EQ(apart, c.value);
    }
    // Switches are bool fields that take no value, so they need a getter of another type than the
    // table above.
    struct Switch {
        const char* option;
        bool (*get)(const CommandLine&);
    };
    const Switch switches[] = {
        {"--gp", [](const CommandLine& c) { return c.gp; }},
        {"--binary", [](const CommandLine& c) { return c.binary; }},
        {"--list-settings", [](const CommandLine& c) { return c.list_settings; }},
        {"--report", [](const CommandLine& c) { return c.report; }},
        {"--progress", [](const CommandLine& c) { return c.progress; }},
        {"--quiet", [](const CommandLine& c) { return c.quiet; }},
        {"--prior-only", [](const CommandLine& c) { return c.prior_only; }},
    };
    // Three rules for a switch: on when named, off when absent, and a usage error when a value is
    // attached, even one as harmless as "=1".
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.option);
        EXPECT_TRUE(s.get(parse_command_line({s.option})));
        EXPECT_FALSE(s.get(parse_command_line({})));
        EXPECT_THROW(parse_command_line({std::string(s.option) + "=1"}), UsageError);
    }
}

// A word that is none of an option's words is named with all of them.
TEST(LongOptions, WordsOutsideTheirListName) {
    // The messages are compared word for word, so changing an option's list of words or their
    // order means changing these rows. A shortened word such as "trai" is refused rather than
    // completed, and an empty word is shown as ''. The last two rows cover an option that ends the
    // line without its value.
    const std::pair<Args, const char*> cases[] = {
        {{"--trait", "x"}, "--trait takes 'quantitative', 'binary' or 'auto', not 'x'"},
        {{"--sampler=slow"}, "--sampler takes 'classic', 'fast' or 'informed', not 'slow'"},
        {{"--model", ""}, "--model takes 'bernoulli' or 'logistic', not ''"},
        {{"--permute", "trai"}, "--permute takes 'trait', 'residuals' or 'null-model', not 'trai'"},
        {{"--out"}, "--out needs a value"},
        {{"--checkpoint-every"}, "--checkpoint-every needs a value"},
    };
    for (const auto& [args, message] : cases) {
        // A try block stands here instead of EXPECT_THROW because the message inside the exception
        // is checked. ADD_FAILURE is reached only when the parser returns normally; an exception
        // of another type would escape and fail the test.
        try {
            parse_command_line(args);
            ADD_FAILURE() << message;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.message, message);
        }
    }
}

TEST(LongOptions, Malformed) {
    // Seeds run from -2147483648 to 4294967295, so the rows just outside, -2147483649 and
    // 4294967296, must fail rather than wrap. A plus sign, a leading blank, trailing letters and a
    // fraction are refused as well. Option names match exactly, so --Help and --seeds are unknown.
    // An unknown long option after a good one is an error, not a data file. A thread count of 4097
    // is too large, and a delimiter must be exactly one character.
    const std::vector<Args> cases = {
        {"--seed"},
        {"--seed="},
        {"--seed", ""},
        {"--seed", "x"},
        {"--seed=-2147483649"},
        {"--seed=-"},
        {"--seed=--1"},
        {"--seed=+5"},
        {"--seed= 5"},
        {"--seed=5x"},
        {"--seed=1.5"},
        {"--seed=4294967296"},
        {"--seed=99999999999"},
        {"--seed", "--"},
        {"--bogus"},
        {"--Help"},
        {"--help=1"},
        {"--seeds=5"},
        {"--seed", "1", "--x", "D"},
        {"--threads"},
        {"--threads=-1"},
        {"--threads=x"},
        {"--threads", "4097"},
        {"--id-delim"},
        {"--id-delim="},
        {"--id-delim", "__"},
    };
    // Only the type of the exception and a non-empty message are required here, so the wording of
    // these errors may change without touching this test.
    for (const auto& a : cases) {
        std::string what;
        for (const auto& s : a) what += " '" + s + "'";
        SCOPED_TRACE(what);
        try {
            parse_command_line(a);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_FALSE(e.message.empty());
        }
    }
}

// Both spellings are mixed in one call, to show that they can be combined freely and that each
// filter keeps its own value.
TEST(FilterOptions, ReadWithTheirValues) {
    const CommandLine cl =
        parse_command_line({"--bfile", "s", "--keep", "k.txt", "--remove=r.txt", "--chr", "2", "--from-bp", "100",
                            "--to-bp=200", "--mind", "0.1", "--geno", "0.05", "--hwe", "1e-6", "--maf", "0.01"});
    const io::StudyFilters& f = cl.filters;
    EXPECT_EQ(f.keep, "k.txt");
    EXPECT_EQ(f.remove, "r.txt");
    // The text is rebuilt from the parsed values and not copied from the arguments: --to-bp=200
    // was typed with an equals sign and comes back with a blank.
    EXPECT_EQ(f.region_text(), "--chr 2 --from-bp 100 --to-bp 200");
    // Both ends of the region belong to it: 100 and 200 are inside, 99 and 201 are not. A "chr"
    // prefix on the chromosome makes no difference, so "chr2" matches --chr 2.
    EXPECT_TRUE(f.in_region("chr2", 100));
    EXPECT_TRUE(f.in_region("2", 200));
    EXPECT_FALSE(f.in_region("2", 99));
    EXPECT_FALSE(f.in_region("2", 201));
    EXPECT_FALSE(f.in_region("3", 150));
    EXPECT_FALSE(f.in_region("2", -1));  // a position that is no number
    // A filter keeps the parsed number in value and the typed word in text. Exact comparison works
    // here as long as the parser rounds to the same double as the literal in the source.
    EXPECT_EQ(f.mind.value, 0.1);
    EXPECT_EQ(f.geno.value, 0.05);
    EXPECT_EQ(f.hwe.value, 1e-6);
    EXPECT_EQ(f.maf.text, "0.01");
    // An input option alone must not count as a filter.
    EXPECT_FALSE(parse_command_line({"--vcf", "v"}).filters.any());
}

// Checks that involve two options must not depend on their order: in {"--from-bp", "20",
// "--to-bp", "10", "--chr", "1"} the chromosome comes last, yet the complaint is that 20 is past
// 10 and not that --chr is lacking. The "nan" row matters because NaN compares false with both
// bounds, so a test for "below 0 or above 1" alone would let it through. Positions are plain
// digits: 1e5 is refused, although --hwe accepts 1e-6.
TEST(FilterOptions, BadValuesNameTheOption) {
    struct Case {
        Args args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--maf", "0.7"}, "--maf takes a minor allele frequency 0 .. 0.5, not '0.7'"},
        {{"--maf", "x"}, "--maf takes a minor allele frequency 0 .. 0.5, not 'x'"},
        {{"--geno", "-1"}, "--geno takes a missing rate 0 .. 1, not '-1'"},
        {{"--mind", "1.5"}, "--mind takes a missing rate 0 .. 1, not '1.5'"},
        {{"--hwe", "nan"}, "--hwe takes a p-value 0 .. 1, not 'nan'"},
        {{"--hwe="}, "--hwe takes a p-value 0 .. 1, not ''"},
        {{"--chr", "1,,2"}, "--chr '1,,2': an empty item (two commas in a row, or one at an end)"},
        {{"--chr", "5-3"}, "--chr '5-3': the range '5-3' runs backwards"},
        {{"--from-bp", "10"}, "--from-bp needs --chr with one chromosome"},
        {{"--to-bp", "10", "--chr", "1-2"}, "--to-bp needs --chr with one chromosome, not '1-2'"},
        {{"--from-bp", "20", "--to-bp", "10", "--chr", "1"}, "--from-bp 20 is past --to-bp 10"},
        {{"--from-bp", "1e5", "--chr", "1"}, "--from-bp takes a base-pair position 0 .. 9999999999, not '1e5'"},
        {{"--keep="}, "--keep needs a file name"},
    };
    for (const Case& c : cases) {
        Args a = c.args;
        // Filters need a study input, so one is put in front of each case. Otherwise the lack of
        // it could be reported in place of the bad value; that error has its own check after the
        // loop.
        a.insert(a.begin(), {"--bfile", "s"});
        try {
            parse_command_line(a);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
    try {
        parse_command_line({"--maf", "0.01", "data.txt"});
        ADD_FAILURE() << "a filter with data files accepted";
    } catch (const UsageError& e) {
        EXPECT_EQ(e.message, "--maf filters study inputs and needs --bfile or --vcf");
    }
}

// ---- the program

const char* const kStudy = "1.5 1 3 0.25\n2 2 1 0.5\n0.5 3 2 1\n3 1 1 2\n1 2 2 0.1\n2.5 3 3 0.7\n";

// The 6 passed to small_settings agrees with the six rows of kStudy and with the "# individuals 6"
// expected in the output. With use_missing_file at 0 a run needs no missing-genotype file; with 1
// it stops when that file cannot be opened.
std::string study_options(int use_missing_file = 0) {
    Settings s = small_settings(6, 2, 1);
    s.runtime = 20;
    s.das_burnin = 10;
    s.sample_rate = 2;
    s.use_missing_file = static_cast<float>(use_missing_file);
    return options_text(s);
}

// Runs in a fresh working directory; the old one comes back afterwards.
class Program : public ::testing::Test {
protected:
    // old_ is initialised before the constructor body runs, so it records the directory from
    // before the change. The working directory belongs to the whole process, which means these
    // tests must not run side by side on threads of one process.
    Program() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    // The destructor body runs before the members are destroyed, so the process has already left
    // the temporary directory when dir_ goes away.
    ~Program() override { std::filesystem::current_path(old_); }
    // Needed for run_binary, which is told its directory, whereas run_in_process resolves names
    // such as options.txt against the current one.
    const std::string& path() const { return dir_.path(); }
    void write(const std::string& name, const std::string& content) { dir_.write(name, content); }

private:
    TempDir dir_;
    std::filesystem::path old_;
};

// The search resumes one character after each hit, so overlapping hits count separately: "aa"
// occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}

TEST_F(Program, NoArgumentAsksForFileNames) {
    write("options.txt", study_options());
    // Each of these lists leaves no legacy word after the long options and the end mark are
    // removed, so all five behave like an empty command line.
    for (const Args& a : {Args{}, Args{"--seed", "5"}, Args{"--seed=5"}, Args{"--"}, Args{"--seed", "5", "--"}}) {
        SCOPED_TRACE(a.size());
        const RunResult r = run_in_process(a);
        EXPECT_EQ(r.status, 0);
        // The prompt has no newline at its end, and the whole output is compared so that an added
        // one would be noticed.
        EXPECT_EQ(r.out, "please input filename(s)");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Program, NoArgumentReadsTheOptionsFileFirst) {
    // Nothing has been written to the directory yet. The failure is reported twice: the short
    // diagnostic goes to standard output, and the file name with the system's reason goes to
    // standard error. Status 255 is the low byte of the -1 that a fatal error carries.
    const RunResult missing = run_in_process({});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.out, "source/tovik    22:Error opening options file\n");
    EXPECT_EQ(missing.err, "tovik: options.txt: cannot open the options file: No such file or directory\n");

    // The limits guard a run; without a data file the file is only read.
    write("options.txt", "3\n");
    // A file holding a single value is far from complete, yet it draws no complaint as long as
    // nothing is to be run.
    const RunResult short_file = run_in_process({"--seed", "1"});
    EXPECT_EQ(short_file.status, 0);
    EXPECT_EQ(short_file.out, "please input filename(s)");
    EXPECT_EQ(short_file.err, "");
    // The same holds for a complete file with an unusable value, here a sample rate of 0.
    Settings zero_rate = small_settings(6, 2, 1);
    zero_rate.sample_rate = 0;
    write("options.txt", options_text(zero_rate));
    const RunResult bad_limit = run_in_process({});
    EXPECT_EQ(bad_limit.status, 0);
    EXPECT_EQ(bad_limit.out, "please input filename(s)");
}

// The prompt depends on there being no legacy words at all, not on there being no data files: a
// lone -o or -m pair ends silently with status 0. M is never created, and its absence is not
// reported.
TEST_F(Program, OptionPairsWithoutDataFilesRunNothing) {
    write("options.txt", study_options());
    write("P", study_options());
    for (const Args& a : {Args{"-o", "P"}, Args{"-m", "M"}, Args{"-o", "P", "-m", "M"}}) {
        SCOPED_TRACE(a.size());
        const RunResult r = run_in_process(a);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Program, OptionsFileFromTheCommandLine) {
    write("P", study_options());
    write("D", kStudy);
    const RunResult r = run_in_process({"-o", "P", "D"});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the output starts with this text.
    EXPECT_EQ(r.out.rfind("# file: D\n# individuals 6\n", 0), 0u) << r.out;

    // Without -o the same directory fails, which proves that the first run took its settings from
    // P and had no options.txt to fall back on.
    const RunResult no_default = run_in_process({"D"});
    EXPECT_EQ(no_default.status, 255);
    EXPECT_EQ(no_default.out, "source/tovik    22:Error opening options file\n");
}

TEST_F(Program, OptionWordsAfterTheFirstAreDataFiles) {
    write("options.txt", study_options());
    // A real file named -o is created, so the run can succeed only if that word is opened as data.
    for (const char* name : {"D", "-o", "P"}) write(name, kStudy);
    const RunResult r = run_in_process({"D", "-o", "P"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto d = r.out.find("# file: D\n");
    const auto o = r.out.find("# file: -o\n");
    const auto p = r.out.find("# file: P\n");
    // These are ASSERTs because the order checks below mean nothing when a position is npos.
    ASSERT_NE(d, std::string::npos) << r.out;
    ASSERT_NE(o, std::string::npos) << r.out;
    ASSERT_NE(p, std::string::npos) << r.out;
    EXPECT_LT(d, o);
    EXPECT_LT(o, p);
    // Exactly three headers and three result lines: no file is skipped and none is run twice.
    EXPECT_EQ(count_of(r.out, "# file: "), 3u);
    EXPECT_EQ(count_of(r.out, "# P(nm>0)= "), 3u);
}

TEST_F(Program, MissingFileIsTheArgumentAfterM) {
    // The 1 turns on the use of a missing-genotype file, which the other tests of this group leave
    // off.
    write("options.txt", study_options(1));
    write("D", kStudy);
    // An empty file is enough for the run to succeed; it only has to open.
    write("P", "");
    const RunResult r = run_in_process({"-m", "P", "D"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "# file: "), 1u);
    EXPECT_EQ(r.out.rfind("# file: D\n", 0), 0u);

    // The default name is looked for without -m.
    const RunResult dflt = run_in_process({"D"});
    EXPECT_EQ(dflt.status, 255);
    // The data file's header line is already out when opening the missing-genotype file fails, so
    // it stands before the diagnostic.
    EXPECT_EQ(dflt.out, "# file: D\nsource/tovikclass  1714:missingfile is not open\n");
    EXPECT_EQ(dflt.err,
              "tovik: missinggtprobs.txt: cannot open the missing-genotype file: No such file or directory\n");
    // Creating the file under the default name is the only change, so the success that follows
    // shows that its absence caused the failure.
    write("missinggtprobs.txt", "");
    EXPECT_EQ(run_in_process({"D"}).status, 0);
}

TEST_F(Program, OptionWordAsLastArgument) {
    // A good options file is present, so the error can come only from the command line.
    write("options.txt", study_options());
    for (const Args& a : {Args{"-o"}, Args{"-m"}, Args{"-o", "options.txt", "-m"}, Args{"--seed", "2", "-o"}}) {
        SCOPED_TRACE(a.back() + " of " + std::to_string(a.size()));
        const RunResult r = run_in_process(a);
        // Usage errors end with status 2 and leave standard output empty, which sets them apart
        // from the fatal errors with status 255 and a diagnostic on standard output.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tovik: -", 0), 0u) << r.err;
        // The first newline is also the last character, so the message is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    }
}

TEST_F(Program, MalformedLongOptionsStopBeforeTheOptionsFile) {
    // No options file here: the command line is judged first.
    for (const Args& a : {Args{"--bogus"}, Args{"--seed"}, Args{"--seed", "x", "D"}, Args{"--seed=4294967296"}}) {
        SCOPED_TRACE(a[0]);
        const RunResult r = run_in_process(a);
        // A run that got as far as the options file would end with 255 and a diagnostic on
        // standard output, so status 2 with no output shows which check came first.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tovik: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    }
}

TEST_F(Program, HelpAndVersion) {
    // Neither needs an options file.
    const RunResult help = run_in_process({"--help"});
    EXPECT_EQ(help.status, 0);
    // The text as it was written by hand before the options table made it.
    std::ifstream saved(std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/help.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function. Binary mode keeps the bytes of the fixture as they are, since the
    // help text must match exactly.
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // A fixture that cannot be opened reads as empty text; stopping here reports that instead of a
    // wrong help text.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(help.out, text);
    EXPECT_EQ(help.err, "");
    // Help wins over the other arguments: D does not exist, and the output is still the help text
    // alone.
    EXPECT_EQ(run_in_process({"--seed", "3", "--help", "D"}).out, text);

    const RunResult version = run_in_process({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tovik ") + TOVIK_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(Program, LongOptionWordsAfterLegacyArgumentsAreDataFiles) {
    write("options.txt", study_options());
    write("D", kStudy);
    const RunResult r = run_in_process({"D", "--help"});
    // D is run first and succeeds; the failure comes from the second word, --help, which is opened
    // as a data file and is not there.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("# file: D\n", 0), 0u);
    const std::string tail = "# file: --help\nsource/tovikclass   169:file is not open\n";
    // Without this guard the unsigned subtraction below would wrap on a short output, and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

    // The end mark has the same effect as a leading data file: the --x behind it is a file name
    // and not an unknown option.
    const RunResult after_end = run_in_process({"--", "--x"});
    EXPECT_EQ(after_end.status, 255);
    EXPECT_EQ(after_end.out, "# file: --x\nsource/tovikclass   169:file is not open\n");
    EXPECT_EQ(after_end.err, "tovik: --x: cannot open the data file: No such file or directory\n");
}

// Returns the line without its newline. If the text ends before a newline, find gives npos and
// substr cuts the oversized length at the end of the text. "(none)" matches no expected line, so a
// header without a seed shows up as an ordinary mismatch.
std::string seed_line(const std::string& out) {
    const auto p = out.find("# seed used ");
    if (p == std::string::npos) return "(none)";
    return out.substr(p, out.find('\n', p) - p);
}

// The header prints the unsigned seed as a signed 32-bit number, so values from 2147483648 up
// appear negative: 2147483648 - 4294967296 = -2147483648, and 4294967295 becomes -1. The parser
// accepts these negative numbers, so a printed seed can be given back to repeat a run.
TEST_F(Program, SeedInTheHeader) {
    write("options.txt", study_options());
    write("D", kStudy);
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"D"}, "# seed used 1234567"},  // run_in_process's clock
        {{"--seed", "0", "D"}, "# seed used 0"},
        {{"--seed", "7", "D"}, "# seed used 7"},
        {{"--seed=2147483647", "D"}, "# seed used 2147483647"},
        {{"--seed=2147483648", "D"}, "# seed used -2147483648"},
        {{"--seed", "4294967295", "D"}, "# seed used -1"},
    };
    for (const auto& [args, line] : cases) {
        SCOPED_TRACE(line);
        const RunResult r = run_in_process(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(seed_line(r.out), line);
    }
}

TEST_F(Program, SameSeedSameRun) {
    Settings s = small_settings(6, 2, 1);
    s.print = 3;
    write("options.txt", options_text(s));
    write("D", kStudy);
    const RunResult a = run_in_process({"--seed", "9", "D"});
    const RunResult b = run_in_process({"--seed=9", "D", "D"});
    // Both runs must have succeeded before their texts are compared; two failed runs could agree
    // for the wrong reason.
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // The second file continues the generator, so only the first part matches.
    EXPECT_EQ(b.out.substr(0, a.out.size()), a.out);
    // What remains is the output for the second D. If the generator were seeded afresh for each
    // file, this part would equal the first.
    EXPECT_NE(b.out.substr(a.out.size()), a.out);
}

// ---- the fatal diagnostic's form

TEST(FatalDiagnostic, Form) {
    // The form is the source, a blank, the line number padded on the left to five places, a colon,
    // the text and a newline. So 22 is preceded by four blanks in all, 99999 by one, and 123456
    // widens the field instead of being cut.
    const struct {
        const char* source;
        int line;
        const char* text;
        const char* expected;
    } cases[] = {
        {kDriverSource, 22, "Error opening options file", "source/tovik    22:Error opening options file\n"},
        {kRecordSource, 169, "file is not open", "source/tovikclass   169:file is not open\n"},
        {kRecordSource, 1633, "x", "source/tovikclass  1633:x\n"},
        {kDriverSource, 99999, "", "source/tovik 99999:\n"},
        {kDriverSource, 123456, "wide", "source/tovik 123456:wide\n"},
        {kDriverSource, 7, "a: b", "source/tovik     7:a: b\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        Console con(out, {});
        try {
            // The diagnostic is written before Exit is thrown, which is why the stream can be
            // checked after the catch.
            con.fatal(c.source, c.line, c.text);
            ADD_FAILURE() << "no Exit";
        } catch (const Exit& e) {
            EXPECT_EQ(e.status, -1);
            // The message has already gone to the stream, so Exit carries no text that could be
            // printed a second time.
            EXPECT_EQ(e.text, "");
        }
        EXPECT_EQ(out.str(), c.expected);
    }
}

// ---- the binary as the shell sees it

TEST(Binary, StatusAndStreams) {
    // The directory is passed to the child process, so this test leaves its own working directory
    // alone and needs no Program fixture.
    TempDir dir;
    const RunResult none = run_binary({}, dir.path());
    // A process status keeps only the low eight bits, so the -1 of a fatal error reaches the shell
    // as 255, the same number that run_in_process reports.
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.out, "source/tovik    22:Error opening options file\n");
    EXPECT_EQ(none.err, "tovik: options.txt: cannot open the options file: No such file or directory\n");

    dir.write("options.txt", study_options());
    const RunResult ask = run_binary({}, dir.path());
    EXPECT_EQ(ask.status, 0);
    EXPECT_EQ(ask.out, "please input filename(s)");
    EXPECT_EQ(ask.err, "");

    const RunResult usage = run_binary({"-o"}, dir.path());
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("tovik: ", 0), 0u) << usage.err;

    dir.write("D", kStudy);
    const RunResult run = run_binary({"--seed", "4294967295", "D"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("# file: D\n# individuals 6\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n# seed used -1\n"), std::string::npos);

    // A file that ran well does not hide a later failure: the status is that of the missing second
    // file.
    const RunResult bad_data = run_binary({"D", "absent"}, dir.path());
    EXPECT_EQ(bad_data.status, 255);
    EXPECT_EQ(bad_data.err, "tovik: absent: cannot open the data file: No such file or directory\n");
}

TEST_F(Program, BinaryCarriesOnAtPausesWithStandardInputClosed) {
    // A trait far outside the sd bound: every likelihood pauses.
    Settings s = small_settings(6, 2, 1);
    // These limits stand against trait values of 1000 and -1000 in file B, which is what drives
    // the run into the pauses.
    s.the_max_varians = 0.01f;
    s.start_varians = 0.01f;
    s.runtime = 2;
    s.das_burnin = 0;
    s.sample_rate = 1;
    write("options.txt", options_text(s));
    write("B", "1000 1 3 0.25\n-1000 2 1 0.5\n1000 3 2 1\n-1000 1 1 2\n1000 2 2 0.1\n-1000 3 3 0.7\n");
    ChildIo no_stdin;
    // Closed means that the child has no standard input at all, which is harsher than an empty
    // one: the read itself fails, and the program must go on as it does at end of input.
    no_stdin.in = ChildIo::In::Closed;
    const RunResult closed = run_binary({"--seed", "3", "B"}, path(), no_stdin);
    EXPECT_EQ(closed.status, 0);
    // A lower bound is used because the exact number of pauses depends on the course of the run;
    // more than five shows that the run went on after the first.
    EXPECT_GT(count_of(closed.out, " fejl i calc likelihood"), 5u);
    EXPECT_NE(closed.out.find("# P(nm>0)= "), std::string::npos) << closed.out;
    // The same run in process, where every pause reads end of input.
    const RunResult in_process = run_in_process({"--seed", "3", "B"});
    EXPECT_EQ(in_process.status, 0);
    // With the same seed the two outputs must agree byte for byte, so the way standard input ends
    // may not influence the sampling or the text.
    EXPECT_EQ(closed.out, in_process.out);
}

// Each word is tried in both spellings and must set its own enumerator.
TEST(LongOptions, EachWordGivesItsValue) {
    struct Case {
        const char* option;
        const char* word;
        bool (*holds)(const CommandLine&);
    };
    const Case cases[] = {
        {"--sampler", "classic", [](const CommandLine& c) { return c.sampler == SamplerKind::Classic; }},
        {"--sampler", "fast", [](const CommandLine& c) { return c.sampler == SamplerKind::Fast; }},
        {"--sampler", "informed", [](const CommandLine& c) { return c.sampler == SamplerKind::Informed; }},
        {"--model", "bernoulli", [](const CommandLine& c) { return c.model == BinaryModel::Bernoulli; }},
        {"--model", "logistic", [](const CommandLine& c) { return c.model == BinaryModel::Logistic; }},
        {"--trait", "quantitative", [](const CommandLine& c) { return c.trait == TraitKind::Quantitative; }},
        {"--trait", "binary", [](const CommandLine& c) { return c.trait == TraitKind::Binary; }},
        {"--trait", "auto", [](const CommandLine& c) { return c.trait == TraitKind::Auto; }},
        {"--permute", "trait", [](const CommandLine& c) { return c.permute == PermutationScheme::Trait; }},
        {"--permute", "residuals", [](const CommandLine& c) { return c.permute == PermutationScheme::Residuals; }},
        {"--permute", "null-model", [](const CommandLine& c) { return c.permute == PermutationScheme::NullModel; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.word);
        EXPECT_TRUE(c.holds(parse_command_line({c.option, c.word})));
        EXPECT_TRUE(c.holds(parse_command_line({std::string(c.option) + "=" + c.word})));
        // With no option given the field must equal none of the listed values, so "not given"
        // stays distinct from each word, even from --trait auto. Making one of the words the
        // default would break this check.
        EXPECT_FALSE(c.holds(parse_command_line({})));
    }
    // The index counts from 0 in the order in which the error messages list the words:
    // quantitative, binary, auto puts "binary" at 1.
    EXPECT_EQ(option_word("--trait", 1), "binary");
    EXPECT_EQ(option_word("--permute", 2), "null-model");
}

}  // namespace
}  // namespace tovik::testing

// The settings in force, layer over layer (built-in defaults, options
// file, study inputs, --set), with the source of every line and the
// warnings where the layers disagree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/command_line.hpp"
#include "app/error_stream.hpp"
#include "app/settings_by_name.hpp"
#include "app/settings_in_force.hpp"
#include "results/setting_names.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using namespace std::string_literals;

// "@" in an expected text stands for the test's directory.
std::string at(const std::string& text, const std::string& dir) {
    // Each pass searches from the front again and stops when no '@' is left, so dir itself must
    // hold none.
    std::string s = text;
    for (std::size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir);
    return s;
}

// What one call of resolve() gave. Either `in` is set, or an exception was caught, `in` stays
// empty and `error` has its message. `err` is filled both ways, so it also has what was written
// before a refusal.
struct Resolved {
    std::optional<SettingsInForce> in;
    std::string err;
    std::string error;  // the UsageError or UserError, if one was thrown
};

// Runs the command-line parser and the settings resolver without starting the program, so a test
// can read the SettingsInForce itself. Only UsageError and UserError become text; another
// exception leaves the function and fails the test.
Resolved resolve(const std::vector<std::string>& args, Resolving purpose = Resolving::Run) {
    std::ostringstream out, errs;
    // The Console's error stream and the resolver share this one ErrorStream, so what either of
    // them writes ends in errs. What `out` collects is not returned.
    ErrorStream lines(errs, false);
    std::ostream err(&lines);
    Console con(out, nullptr, err);
    Resolved r;
    try {
        r.in = resolve_settings(parse_command_line(args), con, lines, purpose);
    } catch (const UsageError& e) {
        r.error = "usage: " + e.message;
    } catch (const UserError& e) {
        r.error = e.message;
    }
    // The flush comes before errs is read, so that text still held in the stream buffer is not
    // missing from r.err.
    err.flush();
    r.err = errs.str();
    return r;
}

// Three samples, two sites; the one missing call (rs2 of s3) has genotype
// probabilities, so the inputs carry them.
const char* const kVcf =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n"
    "1\t10\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/1:.\t1/1:.\t0/0:.\n"
    "1\t20\trs2\tA\tG\t.\t.\t.\tGT:GP\t0/0:0.95,0.05,0\t0/1:.\t./.:0.2,0.3,0.5\n";

// Gives each test its own directory with one VCF and two phenotype tables for the same three
// samples. The tests expect q (1.5, 2.5, 4) to be read as quantitative and b (1, 2, 1) as binary.
// Together with the VCF either table makes inputs of 3 individuals and 2 SNPs, with no factor and
// no covariate.
class SettingsInForceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("s.vcf", kVcf);
        dir.write("q.pheno", "FID IID t\nf1 s1 1.5\nf2 s2 2.5\nf3 s3 4\n");
        dir.write("b.pheno", "FID IID t\nf1 s1 1\nf2 s2 2\nf3 s3 1\n");
    }
    // The built-in defaults with `lines` changed, as an options file (with
    // use_missing_file 1 unless given: an options file's 0 there leaves the
    // inputs' probabilities unused, with a warning).
    std::string options(std::map<int, std::string> lines) const {
        lines.emplace(27, "1");
        // The text is a whole options file and not just the changed lines, so a line left at its
        // default still has the file as its source. The file name is fixed: a test that builds
        // several cases before running them has to give the same lines in each.
        return dir.write("o.opt", study_defaults_text(lines));
    }
    TempDir dir;
};

#ifdef TOVIK_HAVE_HTSLIB

// Resolves each case and compares the chosen lines, their sources and the complete list of
// warnings. The inputs win over the file for the counts, while use_missing_file and binary_trait
// follow rules of their own, tested in separate groups of the table.
TEST_F(SettingsInForceTest, EachLineTakesTheHighestLayerThatGivesIt) {
    struct Want {
        int line;
        const char* value;
        const char* from;
    };
    struct Case {
        const char* name;
        std::map<int, std::string> file;  // options file lines; none: no file
        std::vector<std::string> args;    // before the inputs
        const char* pheno;
        std::vector<Want> want;
        std::vector<std::string> warnings;  // the "tovik: warning:" lines, in order
    };
    const Case cases[] = {
        {"built-in defaults and the counts",
         {},
         {},
         "q",
         {{1, "3", "inputs"},
          {2, "2", "inputs"},
          {3, "0", "inputs"},
          {23, "0", "inputs"},
          {16, "20000", "default"},
          {17, "5000", "default"},
          {20, "0", "inputs"},
          {27, "1", "inputs"},
          {28, "0.9", "default"}},
         {}},
        {"--set above a default",
         {},
         {"--set", "run_time=6000", "--set", "missing_threshold=0.5"},
         "q",
         {{16, "6000", "--set"}, {17, "5000", "default"}, {28, "0.5", "--set"}},
         {}},
        {"the file above the defaults, --set above the file",
         {{16, "8000"}, {17, "1000"}, {5, "2"}},
         {"--set", "run_time=1900", "--set", "max_risk_sets=1"},
         "q",
         {{16, "1900", "--set"}, {17, "1000", "@/o.opt:17"}, {5, "1", "--set"}, {18, "10", "@/o.opt:18"}},
         {}},
        {"the inputs above a file's count, told of where it says another",
         {{1, "3"}, {2, "4"}, {3, "0"}},
         {},
         "q",
         {{1, "3", "inputs"}, {2, "2", "inputs"}, {3, "0", "inputs"}},
         {"tovik: warning: @/o.opt:2: snps is 4 here but 2 in the inputs; the inputs' count is used"}},
        // use_missing_file: from the inputs only where no file or --set gives it.
        {"a file's use_missing_file 0 stands",
         {{27, "0"}},
         {},
         "q",
         {{27, "0", "@/o.opt:27"}},
         {"tovik: warning: @/o.opt:27: the inputs give probabilities for 1 missing genotypes, but use_missing_file "
          "is 0: they are drawn from the allele frequencies instead"}},
        {"--set use_missing_file=0 stands",
         {},
         {"--set", "use_missing_file=0"},
         "q",
         {{27, "0", "--set"}},
         {"tovik: warning: --set use_missing_file: the inputs give probabilities for 1 missing genotypes, but "
          "use_missing_file is 0: they are drawn from the allele frequencies instead"}},
        {"a file's use_missing_file 1", {{27, "1"}}, {}, "q", {{27, "1", "@/o.opt:27"}}, {}},
        // binary_trait: --trait, --binary, a nonzero binary_trait, the values.
        {"the values say binary", {}, {}, "b", {{20, "1", "inputs"}}, {}},
        {"a file's 0 says nothing",
         {{20, "0"}},
         {},
         "b",
         {{20, "1", "inputs"}},
         {"tovik: warning: @/o.opt:20: binary_trait is 0 (quantitative), but @/b.pheno is read as binary (by its "
          "values); the reading is used"}},
        {"a file's 1", {{20, "1"}}, {}, "b", {{20, "1", "@/o.opt:20"}}, {}},
        {"--set binary_trait=1", {}, {"--set", "binary_trait=1"}, "b", {{20, "1", "--set"}}, {}},
        {"--binary", {}, {"--binary"}, "b", {{20, "1", "--binary"}}, {}},
        {"--trait above a file's 1",
         {{20, "1"}},
         {"--trait", "quantitative"},
         "b",
         {{20, "0", "--trait"}},
         {"tovik: warning: @/o.opt:20: binary_trait is 1 (binary), but @/b.pheno is read as quantitative (--trait "
          "quantitative); the reading is used"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // An empty map means no options file at all, which differs from a file full of defaults:
        // with one, the sources would name the file. The file is given after the case's --set
        // arguments and --set must still win, so the layers decide and not the order of the
        // arguments.
        if (!c.file.empty()) args.insert(args.end(), {"--options", options(c.file)});
        args.insert(args.end(), {"--vcf", dir.path() + "/s.vcf", "--pheno", dir.path() + "/" + c.pheno + ".pheno"});
        const Resolved r = resolve(args);
        ASSERT_TRUE(r.in) << r.error;
        for (const Want& w : c.want) {
            const auto k = static_cast<std::size_t>(w.line - 1);
            EXPECT_EQ(setting_value(r.in->set, w.line), w.value) << "line " << w.line;
            EXPECT_EQ(r.in->set.line_from[k], at(w.from, dir.path())) << "line " << w.line;
        }
        // Only the warning lines are kept, so other messages, such as how the trait was read, do
        // not matter here. They are compared as one text, which also fails on an extra warning or
        // a changed order.
        std::string warnings;
        std::istringstream err(r.err);
        for (std::string l; std::getline(err, l);)
            if (l.rfind("tovik: warning: ", 0) == 0) warnings += l + "\n";
        std::string expected;
        for (const std::string& w : c.warnings) expected += at(w, dir.path()) + "\n";
        EXPECT_EQ(warnings, expected);
    }
}

// Naming a count is enough to be refused, even with the right value: the inputs do hold 2 SNPs, 3
// individuals and 0 covariates, so three of the four items repeat the true count and only
// factors=1 differs from it.
TEST_F(SettingsInForceTest, SetCannotChangeACountTheInputsFix) {
    for (const char* item : {"snps=2", "individuals=3", "factors=1", "covariates=0"}) {
        SCOPED_TRACE(item);
        const Resolved r = resolve({"--set", item, "--vcf", dir.path() + "/s.vcf", "--pheno", dir.path() + "/q.pheno"});
        EXPECT_FALSE(r.in);
        const std::string name = std::string(item).substr(0, std::string(item).find('='));
        EXPECT_EQ(r.error, "usage: --set " + std::string(item) + ": with --bfile or --vcf, " + name +
                               " is the count the study inputs hold and cannot be set (choose what is read with "
                               "--extract, --snps, --env-name or --covar-name)");
    }
    // The whole program: a command-line error, before any output.
    const RunResult run =
        run_in_process({"--set", "snps=2", "--vcf", dir.path() + "/s.vcf", "--pheno", dir.path() + "/q.pheno"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

TEST_F(SettingsInForceTest, TheLogAndTheReportShowEachSource) {
    const std::string res = dir.path() + "/res";
    const RunResult r = run_in_process({"--seed", "1", "--set", "run_time=200", "--set", "burn_in=50", "--set",
                                        "permutations=0", "--options", options({{21, "5"}}), "--out", res, "--report",
                                        "--vcf", dir.path() + "/s.vcf", "--pheno", dir.path() + "/q.pheno"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = read_file(res + ".log");
    // The tabs and newlines tie a value to its column, so one in the wrong place is not found. NA
    // stands where a column does not apply: the seed is no line of the options file and has no
    // source. The s suffix makes each literal a std::string, since the list needs a single type
    // and one entry is a concatenation.
    for (const std::string& row :
         {"section\tfile_index\tname\tline\tvalue\tmeaning\tfrom\n"s, "\nrun\tNA\tseed\tNA\t1\tNA\tNA\n"s,
          "\nsetting\tNA\tsnps\t2\t2\tSNP columns\tinputs\n"s,
          "\nsetting\tNA\trun_time\t16\t200\tlast sweep of a run\t--set\n"s,
          "\nsetting\tNA\tsample_rate\t18\t10\tsweeps between samples\t" + dir.path() + "/o.opt:18\n",
          "\nfile\t1\tsnps\tNA\t2\tNA\tNA\n"s})
        EXPECT_NE(log.find(row), std::string::npos) << row << log;
    const std::string page = read_file(res + ".html");
    EXPECT_NE(page.find("<th>value</th><th>from</th><th>meaning</th>"), std::string::npos);
    EXPECT_NE(page.find("<td><code>--set</code></td><td>last sweep of a run</td>"), std::string::npos);
    EXPECT_NE(page.find("<td><code>inputs</code></td><td>SNP columns</td>"), std::string::npos);
}

TEST_F(SettingsInForceTest, ListSettingsShowsWhatWouldBeInForce) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::pair<std::string, std::string>> rows;  // name -> value, from
    };
    const std::string opt = options({{16, "7000"}});
    // --set snps=9 is accepted here because no study inputs fix the count; next to --vcf it would
    // be refused. With inputs the list shows their SNP count and the trait kind found in b.pheno,
    // so they are read even though only a list is printed.
    const Case cases[] = {
        {"alone: the built-in defaults",
         {},
         {{"run_time", {"20000", "default"}}, {"snps", {"0", "default"}}, {"range_basis", {"trait", "default"}}}},
        {"--set on the defaults",
         {"--set", "run_time=300", "--set", "range_basis=adjusted"},
         {{"run_time", {"300", "--set"}}, {"burn_in", {"5000", "default"}}, {"range_basis", {"adjusted", "--set"}}}},
        {"an options file without a study",
         {"--set", "snps=9", "-o", opt},
         {{"run_time", {"7000", opt + ":16"}}, {"snps", {"9", "--set"}}}},
        {"study inputs",
         {"--options", opt, "--vcf", dir.path() + "/s.vcf", "--pheno", dir.path() + "/b.pheno"},
         {{"snps", {"2", "inputs"}}, {"binary_trait", {"1", "inputs"}}, {"run_time", {"7000", opt + ":16"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--list-settings"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_in_process(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string header;
        std::getline(in, header);
        std::istringstream words(header);
        std::vector<std::string> columns;
        for (std::string w; words >> w;) columns.push_back(w);
        EXPECT_EQ(columns, (std::vector<std::string>{"name", "line", "value", "from", "meaning"}));
        int rows = 0;
        for (std::string l; std::getline(in, l); ++rows) {
            // Only the first four fields are taken; the meaning is free text with spaces and stays
            // unread. This needs sources without white space, the path of the options file
            // included.
            std::istringstream fields(l);
            std::string name, line, value, from;
            fields >> name >> line >> value >> from;
            EXPECT_EQ(name, rows < 28 ? setting_of_line(rows + 1).name : "range_basis");
            const auto it = c.rows.find(name);
            if (it == c.rows.end()) continue;
            EXPECT_EQ(value, it->second.first) << name;
            EXPECT_EQ(from, it->second.second) << name;
        }
        EXPECT_EQ(rows, 29);
    }
}

#endif

#ifdef TOVIK_HAVE_HTSLIB

// range_basis: adjusted by default only for a quantitative trait with
// covariates from study inputs; --set above that; refused for a 0/1 trait.
TEST_F(SettingsInForceTest, RangeBasisFollowsTheTraitAndTheCovariates) {
    dir.write("c.covar", "FID IID age\nf1 s1 30\nf2 s2 41\nf3 s3 35\n");
    const std::string vcf = dir.path() + "/s.vcf", covar = dir.path() + "/c.covar";
    const std::string q = dir.path() + "/q.pheno", b = dir.path() + "/b.pheno";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* value;
        const char* from;
        const char* error;  // a part of the error, or ""
    };
    const Case cases[] = {
        {"quantitative with a covariate", {"--vcf", vcf, "--pheno", q, "--covar", covar}, "adjusted", "inputs", ""},
        {"quantitative without one", {"--vcf", vcf, "--pheno", q}, "trait", "default", ""},
        {"binary with a covariate", {"--vcf", vcf, "--pheno", b, "--covar", covar}, "trait", "default", ""},
        {"--set above the default",
         {"--set", "range_basis=trait", "--vcf", vcf, "--pheno", q, "--covar", covar},
         "trait",
         "--set",
         ""},
        {"a data file", {"-o", options({{1, "3"}, {2, "2"}, {23, "1"}}), "x.dat"}, "trait", "default", ""},
        {"--set on a data file",
         {"--set", "range_basis=adjusted", "-o", options({{1, "3"}, {2, "2"}, {23, "1"}}), "x.dat"},
         "adjusted",
         "--set",
         ""},
        {"a word it does not take",
         {"--set", "range_basis=covariates", "--vcf", vcf, "--pheno", q},
         "",
         "",
         "usage: --set range_basis=covariates: range_basis takes one of trait or adjusted, not 'covariates'"},
        {"adjusted for a 0/1 trait",
         {"--set", "range_basis=adjusted", "--vcf", vcf, "--pheno", b, "--covar", covar},
         "",
         "",
         "usage: --set range_basis=adjusted needs a quantitative trait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resolved r = resolve(c.args);
        // Only as much of the message as the case gives is compared, so its ending is free. If
        // nothing was thrown, r.error is empty and the comparison fails. After a refusal r.in is
        // empty, hence the continue.
        if (*c.error) {
            EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error) << r.error;
            continue;
        }
        ASSERT_TRUE(r.in) << r.error;
        EXPECT_EQ(r.in->set.range_basis == RangeBasis::Adjusted ? "adjusted" : "trait", std::string(c.value));
        // range_basis is no line of the options file, so its source has a field of its own beside
        // line_from.
        EXPECT_EQ(r.in->set.range_basis_from, c.from);
    }
}

#endif

// range_basis adjusted on a data file: the range lines change (the
// example's covariate explains part of the trait, so the adjusted range is
// narrower), the per-run header says so, the classic header keeps its lines,
// and the log gives the source.
TEST_F(SettingsInForceTest, RangeBasisAdjustedShowsInTheHeaderAndTheLog) {
    const std::string ex = std::string(TOVIK_SOURCE_DIR) + "/examples/";
    // Runs the example with a short chain and returns its standard output. The order matters: the
    // caller's long options and the common ones come first, and -o with the data file last,
    // because the long options end at the first classic argument.
    const auto run = [&](std::vector<std::string> first) {
        for (const char* a : {"--seed", "1", "--set", "print_level=1", "--set", "permutations=0", "--set",
                              "run_time=20", "--set", "burn_in=10"})
            first.push_back(a);
        first.insert(first.end(), {"-o", ex + "options.txt", ex + "quantitative.dat"});
        const RunResult r = run_in_process(first);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const auto range = [](const std::string& out) {
        const std::size_t p = out.find("# range of trait ");
        return out.substr(p, out.find('\n', p) - p);
    };
    // The first two runs differ in the basis under the same header style; the third leaves out
    // --threads and --out to get the classic header. Only the second is given --out, so the log
    // read below is its own.
    const std::string trait = run({"--threads", "1"});
    const std::string adjusted = run({"--threads", "1", "--set", "range_basis=adjusted", "--out", dir.path() + "/r"});
    const std::string classic = run({"--set", "range_basis=adjusted"});
    const char* line =
        "# range basis: adjusted (the trait less the covariates' least-squares fit sets the range, "
        "midrange, kappa and mean)\n";
    EXPECT_EQ(trait.find("# range basis"), std::string::npos);
    EXPECT_NE(adjusted.find(line), std::string::npos);
    EXPECT_EQ(classic.find("# range basis"), std::string::npos);
    EXPECT_NE(range(trait), range(adjusted));
    // The classic run does not announce the basis but must still use it, which shows in its range
    // being the same as that of the other adjusted run.
    EXPECT_EQ(range(classic), range(adjusted));
    std::ifstream log(dir.path() + "/r.log");
    std::ostringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("setting\tNA\trange_basis\tNA\tadjusted\t"), std::string::npos);
    EXPECT_NE(text.str().find("\t--set\n"), std::string::npos);
}

TEST_F(SettingsInForceTest, DataFilesTakeTheOptionsFileThenSetOnAnyLine) {
    // examples/options.txt: 80 individuals, 5 SNPs, 2 factors, run time 2000.
    const std::string ex = std::string(TOVIK_SOURCE_DIR) + "/examples/";
    const Resolved r =
        resolve({"--set", "snps=4", "--set", "run_time=3000", "-o", ex + "options.txt", ex + "quantitative.dat"});
    ASSERT_TRUE(r.in) << r.error;
    const std::pair<int, std::pair<const char*, std::string>> want[] = {{1, {"80", ex + "options.txt:1"}},
                                                                        {2, {"4", "--set"}},
                                                                        {16, {"3000", "--set"}},
                                                                        {17, {"500", ex + "options.txt:17"}}};
    for (const auto& [line, w] : want) {
        EXPECT_EQ(setting_value(r.in->set, line), w.first) << line;
        EXPECT_EQ(r.in->set.line_from[static_cast<std::size_t>(line - 1)], w.second) << line;
    }
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tovik::testing

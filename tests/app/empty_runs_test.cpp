// Settings whose runs would count no sample: the count at the boundaries,
// as the run loop takes samples, and the errors that name each setting and
// its source with study inputs (data files run as written).
#include <gtest/gtest.h>

#include <map>

#include "app/command_line.hpp"
#include "app/empty_runs.hpp"
#include "app/error_stream.hpp"
#include "app/settings_by_name.hpp"
#include "app/settings_in_force.hpp"
#include "plink_study.hpp"
#include "run/chain.hpp"
#include "run/engine.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// A chain that does nothing: the run loop alone decides which samples count.
struct IdleChain : RunChain {
    // view() returns a reference to this one sample and sweep() never changes it, so the loop sees
    // the same state at each sweep. Its risk set count of 1 has to agree with nr_riskset(), with
    // the 1 in members() and with the tally of size 1 that the run is given.
    ChainSample s;
    // Returned by reference from both proposed() and accepted(), so it has to live as long as the
    // chain; a local array would leave the run loop with a dangling reference.
    std::array<std::int64_t, kMoveKinds> none{};
    IdleChain() { s.nr_riskset = 1; }
    void sweep(int) override {}
    const ChainSample& view() override { return s; }
    SlotMembers members(const ChainSample&) override { return SlotMembers{{}, 1}; }
    void print_sample(int, bool, bool) override {}
    int nr_riskset() const override { return 1; }
    float mean(int) const override { return 0.0f; }
    int nr_parameters() const override { return 0; }
    const std::array<std::int64_t, kMoveKinds>& proposed() const override { return none; }
    const std::array<std::int64_t, kMoveKinds>& accepted() const override { return none; }
    void save(ByteWriter&) const override {}
    void load(ByteReader&) override {}
    ImputedStudy imputed(int, const StudyBase&) override { return {}; }
};

// Measures the count instead of computing it: the real run loop is driven over the idle chain with
// these settings, and the tally tells how many samples it took in. The streams only give the
// console somewhere to write; their text is dropped.
std::int64_t counted_by_the_run_loop(const Settings& set) {
    std::ostringstream out, err;
    Console con(out, nullptr, err);
    IdleChain chain;
    RiskSetTally tally(1);
    run_sweeps(chain, set, ChainOptions{}, con, tally);
    return tally.counted;
}

// Samples are taken at sweeps r, 2r, ... <= R and counted after B; the
// expected counts are worked out by hand from that rule.
TEST(EmptyRuns, CountedSamplesAtTheBoundaries) {
    struct Case {
        const char* name;
        int run_time, burn_in, rate;
        int counted;
    };
    // The hand count is R/r - B/r in whole-number division when B is at most R. For R = 105, B =
    // 49, r = 10 the points are 10, 20, ... 100; 105/10 = 10 of them exist and 49/10 = 4 are not
    // after the burn-in, which leaves 6. With B past R the count is 0, not negative.
    const Case cases[] = {
        {"the study defaults", 20000, 5000, 10, 1500},      // 2000 points, 500 in the burn-in
        {"burn-in one below the run time", 100, 99, 1, 1},  // sweep 100
        {"burn-in at the run time", 100, 100, 1, 0},
        {"burn-in past the run time", 20000, 30000, 10, 0},
        {"run time 0", 0, 0, 1, 0},                      // sweep 0 is never a sample
        {"run time 1, no burn-in", 1, 0, 1, 1},          // sweep 1
        {"rate equal to the run time", 100, 0, 100, 1},  // sweep 100
        {"rate equal to the run time, burn-in R-1", 100, 99, 100, 1},
        {"rate above the run time", 100, 0, 101, 0},
        {"rate above the counted span, a point in it", 100, 95, 10, 1},  // sweep 100
        {"rate above the counted span, no point in it", 99, 91, 10, 0},  // last point 90
        {"burn-in on a sample point", 100, 90, 10, 1},                   // 90 is not after 90
        {"burn-in just below a sample point", 100, 89, 10, 2},           // 90 and 100
        {"run time between points", 105, 49, 10, 6},                     // 50 .. 100
    };
    // The sources that an error message names for each setting. One table serves all cases,
    // because they change values only and the test looks at whether the message is empty, not at
    // its words.
    const OptionLines lines = default_option_lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that no value carries over from the case before.
        Settings set;
        set.runtime = c.run_time;
        set.das_burnin = c.burn_in;
        set.sample_rate = c.rate;
        // The loop and the formula are each held against the hand count, not merely against each
        // other. A change to the loop's sampling rule that counted_samples does not follow
        // therefore fails here.
        EXPECT_EQ(counted_by_the_run_loop(set), c.counted);
        EXPECT_EQ(counted_samples(set), c.counted);
        // The message must be empty exactly when at least one sample counts; a wrong message is
        // printed with the failure.
        EXPECT_EQ(no_counted_sample(set, lines).empty(), c.counted > 0) << no_counted_sample(set, lines);
    }
}

// Resolves settings as a command line would, without starting a run. A test builds its arguments,
// adds the study with with_study and hands them to resolve, which returns the error and the
// standard error text apart. GoogleTest makes a new fixture for each test, so each has its own
// directory and study.
class EmptyRunsTest : public ::testing::Test {
protected:
    // The prefix "/s" is repeated in with_study, which passes it to --bfile and adds ".pheno" for
    // --pheno; the three have to change together.
    void SetUp() override { write_plink_study(dir.path() + "/s", 12, 3); }
    // The built-in defaults with `lines` changed, as an options file.
    std::string options(const std::map<int, std::string>& lines) const {
        // Each call writes the same o.opt, so a case has to be resolved before the next one asks
        // for its file. The fixed name also lets the expected messages be built from the directory
        // alone.
        return dir.write("o.opt", study_defaults_text(lines));
    }
    // The error of resolving `args` ("" where they resolve) and standard error.
    std::pair<std::string, std::string> resolve(const std::vector<std::string>& args) const {
        // The order of these declarations matters: err writes through the ErrorStream, which
        // writes to errs, and the console refers to err. Destruction runs backwards, so each
        // object outlives those that use it.
        std::ostringstream out, errs;
        ErrorStream lines(errs, false);
        std::ostream err(&lines);
        Console con(out, nullptr, err);
        std::string error;
        // Parsing is inside the try as well, so a UserError from either step is returned as text.
        // An exception of another type passes through and fails the test.
        try {
            resolve_settings(parse_command_line(args), con, lines);
        } catch (const UserError& e) {
            error = e.message;
        }
        // Flushed before errs is read, so that text still held in the stream is not missed.
        err.flush();
        return {error, errs.str()};
    }
    // `args` followed by the study inputs.
    std::vector<std::string> with_study(std::vector<std::string> args) const {
        args.insert(args.end(), {"--bfile", dir.path() + "/s", "--pheno", dir.path() + "/s.pheno"});
        return args;
    }
    TempDir dir;
};

TEST_F(EmptyRunsTest, StudyInputsRefuseARunWithoutASampleNamingEachSource) {
    // The part shared by the three wordings of the error: burn-in not below run time, rate above
    // run time, and no sample point between them. Each case puts its reason before it and its
    // advice after it.
    const std::string none = " a run would count none and give probabilities of no sample";
    struct Case {
        const char* name;
        std::map<int, std::string> file;  // options file lines; none: no file
        std::vector<std::string> sets;
        std::string error;  // "@" for the options file
    };
    const Case cases[] = {
        {"--set burn_in past the default run time",
         {},
         {"burn_in=30000"},
         "burn_in 30000 (--set burn_in) is not below run_time 20000 (the built-in default of run_time): samples are "
         "counted only after the burn-in, so" +
             none + " (lower burn_in or raise run_time)"},
        {"--set burn_in at run_time",
         {},
         {"burn_in=20000"},
         "burn_in 20000 (--set burn_in) is not below run_time 20000 (the built-in default of run_time): samples are "
         "counted only after the burn-in, so" +
             none + " (lower burn_in or raise run_time)"},
        {"burn_in one below run_time counts one sample", {}, {"burn_in=19999", "sample_rate=1"}, ""},
        {"run_time 0",
         {},
         {"run_time=0"},
         "burn_in 5000 (the built-in default of burn_in) is not below run_time 0 (--set run_time): samples are "
         "counted only after the burn-in, so" +
             none + " (lower burn_in or raise run_time)"},
        {"the file's burn-in, --set's run time",
         {{17, "1000"}},
         {"run_time=900"},
         "burn_in 1000 (@:17:1) is not below run_time 900 (--set run_time): samples are counted only after the "
         "burn-in, so" +
             none + " (lower burn_in or raise run_time)"},
        {"a sample rate above the run time",
         {},
         {"sample_rate=20001"},
         "sample_rate 20001 (--set sample_rate) is above run_time 20000 (the built-in default of run_time): the "
         "first sample would be taken after the last sweep, so" +
             none + " (lower sample_rate)"},
        {"a sample rate equal to the run time", {}, {"sample_rate=20000", "burn_in=0"}, ""},
        {"no sample point between the burn-in and the run time",
         {{16, "99"}, {17, "91"}},
         {},
         "sample_rate 10 (@:18:1) takes the last sample at sweep 90 of run_time 99 (@:16:1), not after burn_in 91 "
         "(@:17:1), so" +
             none + " (lower burn_in or sample_rate)"},
        {"permutations -5 by --set",
         {},
         {"permutations=-5"},
         "--set permutations: the number of permutations -5 must be at least -1 (-1: no run, 0: run 0 alone)"},
        {"permutations -2 in the file, said before the burn-in",
         {{21, "-2"}, {17, "30000"}},
         {},
         "@:21:1: the number of permutations -2 must be at least -1 (-1: no run, 0: run 0 alone)"},
        {"permutations -1: no run, so no sample is needed", {}, {"permutations=-1", "burn_in=30000"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        // No file is passed when the map is empty. An unchanged options file would make the
        // messages name its lines where these cases expect "the built-in default".
        if (!c.file.empty()) args.insert(args.end(), {"--options", options(c.file)});
        std::string want = c.error;
        // Replaces every "@", since one message can name the file three times.
        for (std::size_t p; (p = want.find('@')) != std::string::npos;) want.replace(p, 1, dir.path() + "/o.opt");
        // The whole text is compared, so sources, numbers and advice are all fixed by the table.
        // An empty string means that the settings resolved.
        EXPECT_EQ(resolve(with_study(args)).first, want);
    }
    // -1 says on standard error that no run follows.
    const auto [error, err] = resolve(with_study({"--set", "permutations=-1"}));
    EXPECT_NE(err.find("tovik: --set permutations: permutations is -1: no run is made (the inputs are read and "
                       "checked and the header printed)\n"),
              std::string::npos)
        << err;
}

// The whole program: the setting errors' status, before anything on
// standard output; a data file with the same settings runs as written.
TEST_F(EmptyRunsTest, TheErrorComesBeforeAnyOutputAndDataFilesRunAsWritten) {
    // Goes through the whole program, unlike resolve. The empty standard output shows that the
    // settings are refused before the header is printed.
    const RunResult r = run_in_process(with_study({"--seed", "1", "--set", "burn_in=30000"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tovik: burn_in 30000 (--set burn_in) is not below run_time"), std::string::npos) << r.err;

    const std::string ex = std::string(TOVIK_SOURCE_DIR) + "/examples/";
    // Values of the kinds refused above with study inputs. Here the data file and -o take the
    // place of --bfile and --pheno, and the same checks must not raise an error. Only the settings
    // are resolved; no sweep is run.
    for (const char* item : {"burn_in=30000", "permutations=-5", "sample_rate=30000"}) {
        SCOPED_TRACE(item);
        const auto [error, err] = resolve({"--set", item, "-o", ex + "options.txt", ex + "quantitative.dat"});
        EXPECT_EQ(error, "");
    }
}

}  // namespace
}  // namespace tovik::testing

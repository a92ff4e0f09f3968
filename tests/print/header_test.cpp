// The run header of a data file: print_var and the driver's lines around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace tovik::testing {
namespace {

// One individual a line: the trait, two SNP codes, one factor and one covariate, the shape that
// small_settings(6, 2, 1, 1) announces. The last column is what kStudy further down leaves out.
const char* const kStudyWithCovariate =
    "1.5 1 3 0.25 7\n2 2 1 0.5 8\n0.5 3 2 1 9\n3 1 1 2 1\n1 2 2 0.1 2\n2.5 3 3 0.7 3\n";

// The two switches of the header with the lines they should select; the other 17 lines are the
// same in every case. line13 and line19 are named by their place in the header, counted from 1.
struct HeaderCase {
    bool midrange;
    // Zero or not is all that matters: 1, 2 and -1 select the same line.
    int higher_mean;
    const char* line13;
    const char* line19;
};

TEST(RunHeader, PrintVarLines) {
    const HeaderCase cases[] = {
        {false, 0, "# the imperical mean used as xi", "# The mean are not assumed to be higher"},
        {true, 0, "# midrange used as xi", "# The mean are not assumed to be higher"},
        {false, 1, "# the imperical mean used as xi", "# higher mean for risk sets"},
        {true, 2, "# midrange used as xi", "# higher mean for risk sets"},
        {false, -1, "# the imperical mean used as xi", "# higher mean for risk sets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line13) + " / " + c.line19);
        Harness h;
        h.set = small_settings(6, 2, 1, 1);
        h.set.max_riskset = 4;
        auto m = make_record(h, kStudyWithCovariate);
        // Drops whatever making the record wrote, so that the comparison below covers print_var
        // alone.
        h.out.str("");
        // Values the header takes from the record differ from the settings'.
        m->nr_individuals = 6;
        // The header must show this 5. The 4 set before the record was made and the 9 given to the
        // settings below would each reveal a value taken from the wrong place.
        m->max_riskset = 5;
        m->higher_mean = c.higher_mean;
        h.set.max_riskset = 9;
        h.set.higher_mean = c.higher_mean == 0 ? 1 : 0;
        h.set.min_riskset = 2;
        h.set.the_max_active = 3;
        h.set.the_min_active = -1;
        // Reals print with six significant digits, in exponent form when the exponent is below -4
        // or at least 6: 0.0001 stays as it is, 1e-5 gives 1e-05, 12.345678 gives 12.3457 and
        // 1234567 gives 1.23457e+06.
        h.set.active_prior_p = 0.3f;
        h.set.riskset_prior_p = 0.0001f;
        h.set.the_max_varians = 12.345678f;
        h.set.kappa_multi = 1e-5f;
        h.set.use_midrange = c.midrange;
        h.set.start_varians = 1234567.0f;
        h.set.das_burnin = 50;
        // A whole number keeps all its digits, unlike the start varians of similar size.
        h.set.runtime = 123456;
        h.set.sample_rate = 10;
        h.set.theseed = -1;
        m->print_var();
        // The empty string makes the sums below string sums; a literal plus c.line13 would add two
        // pointers and not compile.
        const std::string expected = std::string() +
                                     "# individuals 6\n"
                                     "# SNPs 2\n"
                                     "# environmental factors 1\n"
                                     "# adjustment 1\n"
                                     "# maximum number of risk sets 5\n"
                                     "# minimun number of risk sets 2\n"
                                     "# maximum number of active parameters 3\n"
                                     "# minimun number of active parameters -1\n"
                                     "# prior for the number of active components 0.3\n"
                                     "# prior for the number of risk sets 0.0001\n"
                                     "# the maximum sd 12.3457\n"
                                     "# kappa multiplied by 1e-05\n" +
                                     c.line13 + "\n" +
                                     "# the start varians 1.23457e+06\n"
                                     "# the burnin 50\n"
                                     "# the run time 123456\n"
                                     "# the sample rate 10\n"
                                     "# seed used -1\n" +
                                     c.line19 + "\n";
        EXPECT_EQ(h.out.str(), expected);
        // Printing the header must not stop for the user.
        EXPECT_EQ(h.pauses, 0);
    }
}

TEST(RunHeader, SmallAndLargeSeeds) {
    // The smallest value is written as a difference because 2147483648 does not fit an int, and
    // the list needs elements of one type.
    for (const std::int32_t seed : {0, 1234567, 2147483647, -2147483647 - 1}) {
        Harness h;
        h.set = small_settings(6, 2, 1, 1);
        h.set.theseed = seed;
        auto m = make_record(h, kStudyWithCovariate);
        h.out.str("");
        m->print_var();
        // The line ends on both sides make this a match of the whole line, so seed 0 cannot pass
        // on the first digit of a longer number.
        EXPECT_NE(h.out.str().find("\n# seed used " + std::to_string(seed) + "\n"), std::string::npos) << h.out.str();
    }
}

// ---- the header in a run

const char* const kStudy = "1.5 1 3 0.25\n2 2 1 0.5\n0.5 3 2 1\n3 1 1 2\n1 2 2 0.1\n2.5 3 3 0.7\n";

// Holds no seed: the tests below pass 42 on the command line. The adjustment count is left out
// too, and the header then shows 0.
Settings run_settings() {
    Settings s = small_settings(6, 2, 1);
    s.max_riskset = 4;  // line 5 holds 3
    s.min_riskset = 2;  // line 6 holds 1
    s.runtime = 20;
    s.das_burnin = 10;
    s.sample_rate = 2;
    s.start_varians = 2.5f;
    return s;
}

// What run_settings and kStudy should print, shared by the three tests below. It starts after the
// file line, since the path changes with the temporary directory.
const char* const kHeaderBody =
    "# individuals 6\n"
    "# SNPs 2\n"
    "# environmental factors 1\n"
    "# adjustment 0\n"
    "# maximum number of risk sets 4\n"
    "# minimun number of risk sets 2\n"
    "# maximum number of active parameters 2\n"
    "# minimun number of active parameters 1\n"
    "# prior for the number of active components 0.5\n"
    "# prior for the number of risk sets 0.5\n"
    "# the maximum sd 10\n"
    "# kappa multiplied by 1\n"
    "# the imperical mean used as xi\n"
    "# the start varians 2.5\n"
    "# the burnin 10\n"
    "# the run time 20\n"
    "# the sample rate 2\n"
    "# seed used 42\n"
    "# The mean are not assumed to be higher\n";

TEST(RunHeader, FollowsTheFileLineWithoutPrinting) {
    TempDir dir;
    const std::string opts = dir.write("opts.txt", options_text(run_settings()));
    const std::string data = dir.write("study.dat", kStudy);
    const RunResult r = run_in_process({"--seed", "42", "-o", opts, data});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head = "# file: " + data + "\n" + kHeaderBody;
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    // print 0: neither the start line nor the range lines.
    EXPECT_EQ(r.out.find("# start SD"), std::string::npos);
    EXPECT_EQ(r.out.find("# range of trait"), std::string::npos);
    // Searching backwards from position 0 matches only at the start, so the posterior must follow
    // the header with nothing between them.
    EXPECT_EQ(r.out.substr(head.size()).rfind("# Posterior distribution", 0), 0u) << r.out;
}

TEST(RunHeader, StartSdLineFollowsWhenPrinting) {
    TempDir dir;
    Settings s = run_settings();
    s.print = 2;
    const std::string opts = dir.write("opts.txt", options_text(s));
    const std::string data = dir.write("study.dat", kStudy);
    const RunResult r = run_in_process({"--seed", "42", "-o", opts, data});
    ASSERT_EQ(r.status, 0) << r.err;
    // With printing on, the trait's lines come before the header and the start SD after it. The
    // trait runs from 0.5 to 3: midrange (0.5 + 3) / 2 = 1.75, and kappa 6.25 is the range 2.5
    // squared.
    const std::string head = "# file: " + data + "\n" +
                             "# range of trait 0.5 - 3\n"
                             "# midrange 1.75\n"
                             "# kappa 6.25\n" +
                             kHeaderBody + "# start SD 2.5\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
}

// Both files hold the same study, so one header text serves for both and only the file lines tell
// them apart.
TEST(RunHeader, OnePerDataFile) {
    TempDir dir;
    const std::string opts = dir.write("opts.txt", options_text(run_settings()));
    const std::string a = dir.write("a.dat", kStudy);
    const std::string b = dir.write("b.dat", kStudy);
    const RunResult r = run_in_process({"--seed", "42", "-o", opts, a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string second = "# file: " + b + "\n" + kHeaderBody;
    EXPECT_NE(r.out.find(second), std::string::npos) << r.out;
    // The first header must begin right after the first line of output, which is the file line of
    // a.dat.
    EXPECT_EQ(r.out.find(kHeaderBody), r.out.find('\n') + 1);
}

}  // namespace
}  // namespace tovik::testing

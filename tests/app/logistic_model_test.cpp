// --model logistic from the command line: what it refuses, what it names,
// and the odds ratios it writes; --model bernoulli is the default's output.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace tovik::testing {
namespace {

using Args = std::vector<std::string>;

// 60 individuals: trait, 2 SNPs, one covariate; SNP 0's code 3 makes cases.
std::string case_control_data() {
    // The genotypes repeat every nine individuals, so each pair of codes occurs. With code 3 at
    // SNP 0, 16 of 20 are cases (all but i = 5, 20, 35, 50); of the other 40, 10 are. The odds are
    // 16/4 = 4 against 10/30, a raw odds ratio of 12, which gives the sampler a clear effect to
    // find.
    std::ostringstream d;
    for (int i = 0; i < 60; ++i) {
        const int g0 = 1 + i % 3, g1 = 1 + (i / 3) % 3;
        const int y = g0 == 3 ? (i % 5 != 0) : (i % 4 == 0);
        d << y << ' ' << g0 << ' ' << g1 << ' ' << 0.1 * (i % 7) - 0.3 << '\n';
    }
    return d.str();
}

std::string options(int binary) {
    // The 60 individuals, 2 SNPs and one covariate have to match case_control_data.
    Settings s = small_settings(60, 2, 0, 1);
    s.binary_trait = binary;
    s.runtime = 400;
    s.das_burnin = 100;
    s.nr_permutations = 2;
    return options_text(s);
}

// A command line and the text its error must contain; err may be just a part of the message.
struct Refusal {
    const char* name;
    Args args;
    int binary;
    const char* err;
};

TEST(ModelLogistic, RefusesWhatItCannotRun) {
    const Refusal cases[] = {
        {"unknown model", {"--model", "probit"}, 1, "tovik: --model takes 'bernoulli' or 'logistic', not 'probit'"},
        {"classic sampler", {"--model", "logistic"}, 1, "--model logistic works with --sampler fast or informed"},
        {"classic sampler named",
         {"--model", "logistic", "--sampler", "classic"},
         1,
         "--model logistic works with --sampler fast or informed"},
        {"quantitative trait",
         {"--model", "logistic", "--sampler", "fast"},
         0,
         "opts.txt:20: --model logistic needs a 0/1 trait, and binary_trait is 0"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("opts.txt", options(c.binary));
        dir.write("study.dat", case_control_data());
        Args args = c.args;
        args.insert(args.end(), {"--seed", "1", "-o", "opts.txt", "study.dat"});
        const RunResult r = run_binary(args, dir.path());
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// Splits at tabs and keeps empty fields between them: "a", tab, tab, "b" gives three. An empty
// field after a final tab is not returned, and an empty line gives no fields.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
    return f;
}

TEST(ModelLogistic, NamesTheModelAndWritesOddsRatios) {
    TempDir dir;
    dir.write("opts.txt", options(1));
    dir.write("study.dat", case_control_data());
    const RunResult r = run_binary({"--sampler", "fast", "--model", "logistic", "--permute", "null-model", "--seed",
                                    "3", "--out", "res", "--report", "-o", "opts.txt", "study.dat"},
                                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading newline ties the match to the start of a line.
    EXPECT_NE(r.out.find("\n# model: logistic ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("null-model"), std::string::npos) << r.out;
    // The covariate is used: no warning that it is not.
    EXPECT_EQ(r.err.find("does not use"), std::string::npos) << r.err;
    const std::string log = read_file(dir.path() + "/res.log");
    EXPECT_NE(log.find("run\tNA\tmodel\tNA\tlogistic"), std::string::npos);
    // The end-of-run line.
    EXPECT_NE(log.find(", odds ratio "), std::string::npos) << log;
    EXPECT_NE(log.find("(logistic model, adjusted for the covariates)"), std::string::npos) << log;
    std::istringstream summary(read_file(dir.path() + "/res.summary.tsv"));
    std::string head, row;
    std::getline(summary, head);
    std::getline(summary, row);
    // Header and row are both checked at the end, so the column and its value have to stay last
    // together.
    EXPECT_EQ(fields(head).back(), "model");
    EXPECT_EQ(fields(row).back(), "logistic");
    std::istringstream sets(read_file(dir.path() + "/res.risksets.tsv"));
    std::getline(sets, head);
    const auto names = fields(head);
    // Looks a column up by its header, so the table's columns may be reordered. A missing name is
    // recorded as a failure and yields 0, so the caller still has a valid index; the size_t type
    // matches k, as both returns of the lambda must agree.
    auto col = [&](const std::string& n) {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == n) return k;
        ADD_FAILURE() << "no column " << n;
        return std::size_t{0};
    };
    int rows = 0;
    while (std::getline(sets, row)) {
        const auto f = fields(row);
        ++rows;
        // An odds ratio with its interval in order; no case fractions (the
        // intercepts are log odds at the covariates' means).
        const double lo = std::stod(f[col("odds_ratio_q025")]), mid = std::stod(f[col("odds_ratio")]),
                     hi = std::stod(f[col("odds_ratio_q975")]);
        EXPECT_GT(lo, 0);
        EXPECT_LE(lo, mid);
        EXPECT_LE(mid, hi);
        EXPECT_EQ(f[col("case_fraction")], "NA");
        EXPECT_EQ(f[col("difference")], "NA");
    }
    // Without this, a table with no rows would pass, since the checks in the loop would never run.
    EXPECT_GT(rows, 0);
    // The report's risk-set table words the effect as the table gives it.
    EXPECT_NE(read_file(dir.path() + "/res.html").find(", adjusted for the covariates</td>"), std::string::npos);
}

// The written model by name is the default: the same bytes.
TEST(ModelLogistic, BernoulliByNameIsTheDefault) {
    TempDir dir;
    dir.write("opts.txt", options(1));
    dir.write("study.dat", case_control_data());
    // Shared by both runs, seed included, so the --model option is the only difference. It is put
    // in front because the data file ends the list.
    const Args common = {"--sampler", "fast", "--seed", "2", "-o", "opts.txt", "study.dat"};
    Args named = {"--model", "bernoulli"};
    named.insert(named.end(), common.begin(), common.end());
    const RunResult a = run_binary(common, dir.path()), b = run_binary(named, dir.path());
    // Only the first status is checked; the second run is held to the first by its output and
    // standard error.
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
}

}  // namespace
}  // namespace tovik::testing

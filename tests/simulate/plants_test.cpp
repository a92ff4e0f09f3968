// tovik-simulate with several planted sets: which --shift belongs to which
// --plant, and the trait of each class of individuals (in neither set, in
// one, in both) against means worked out by hand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulate/simulate.hpp"

namespace tovik {
namespace {

using simulate::Config;

// Parses without generating anything, so a test can look at the configuration itself. The help
// flag is dropped because no caller here passes --help.
Config parsed(const std::vector<std::string>& args) {
    bool help = false;
    return simulate::parse_arguments(args, help);
}

// Parses command lines and compares the resulting list of sets, in order, with the expected text
// and shift of each.
TEST(SimulatePlants, EachShiftFollowsItsPlant) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, double>> plants;  // text, shift
    };
    // Without --plant there is one set, snp0=3. A --shift belongs to the --plant before it, a
    // later one for the same set replaces it, and one given before a single --plant still reaches
    // that set. A set left without a shift gets 1, or 0.3 with --binary.
    const Case cases[] = {
        {"none given", {}, {{"snp0=3", 1.0}}},
        {"a lone shift", {"--shift", "2"}, {{"snp0=3", 2.0}}},
        {"shift before the one plant", {"--shift", "2", "--plant", "snp1=1"}, {{"snp1=1", 2.0}}},
        {"the last shift wins", {"--shift", "2", "--plant", "snp1=1", "--shift", "3"}, {{"snp1=1", 3.0}}},
        {"pairs in order",
         {"--plant", "snp1=1", "--shift", "2", "--plant", "env0>5", "--shift", "-1"},
         {{"snp1=1", 2.0}, {"env0>5", -1.0}}},
        {"the first without",
         {"--plant", "snp1=1", "--plant", "snp2=6", "--shift", "4"},
         {{"snp1=1", 1.0}, {"snp2=6", 4.0}}},
        {"binary defaults",
         {"--binary", "--plant", "snp1=1", "--shift", "0.1", "--plant", "snp2=6"},
         {{"snp1=1", 0.1}, {"snp2=6", 0.3}}},
        {"an empty set among them", {"--plant", "", "--plant", "snp2=6"}, {{"", 1.0}, {"snp2=6", 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Config cfg = parsed(c.args);
        // Stops the case on a differing count, since the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(cfg.plants.size(), c.plants.size());
        for (std::size_t k = 0; k < c.plants.size(); ++k) {
            EXPECT_EQ(cfg.plants[k].text, c.plants[k].first);
            // Compared exactly, without a tolerance: the argument 0.1 has to come out as the same
            // double as the literal 0.1.
            EXPECT_EQ(cfg.plants[k].shift, c.plants[k].second);
        }
    }
}

TEST(SimulatePlants, ErrorsNameTheSet) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // In the first case the early --shift could mean either set, so it is refused. In the second
    // the first set's risk is 0.2 + 0.5 = 0.7 and valid, so the message has to name the second, at
    // 0.2 + 0.9 = 1.1. In the third, SNPs count from 0, so 10 is the first index outside a study
    // of 10.
    const Case cases[] = {
        {{"--shift", "2", "--plant", "snp0=1", "--plant", "snp1=1"},
         "--shift comes before the first of several --plant options"},
        {{"--binary", "--plant", "snp0=1", "--shift", "0.5", "--plant", "snp1=1", "--shift", "0.9"},
         "--base-risk 0.2 plus --shift 0.9 gives the risk 1.1 in the planted set 'snp1=1', outside 0 .. 1"},
        {{"--plant", "snp0=1", "--plant", "snp10=1"}, "names SNP 10, but the study has 10 SNPs"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(simulate::run(c.args, out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // A refused command leaves standard output empty; the message goes to the error stream
        // alone.
        EXPECT_EQ(out.str(), "");
    }
}

// Set A is snp0 genotypes 2-3, set B env0 > 5, in a study of 2 SNPs and 1
// factor (data line: trait, snp0, snp1, env0). Each class's mean trait
// against the hand-computed base + the shifts of the sets it is in: exact
// with no noise, within about 4.5 SEs of a proportion for a 0/1 trait
// (some 5,000 individuals a class).
TEST(SimulatePlants, ClassMeansAddTheShifts) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double neither, only_a, only_b, both, tolerance;
    };
    // Neither list has a --shift, so the cases built from them test the default one.
    const std::vector<std::string> a = {"--plant", "snp0=6"}, b = {"--plant", "env0>5"};
    // Joins three argument lists in order. The order matters because a --shift applies to the
    // --plant before it. The first list is taken by value, so a and b stay intact for reuse.
    auto line = [&](std::vector<std::string> first, std::vector<std::string> second, std::vector<std::string> rest) {
        first.insert(first.end(), second.begin(), second.end());
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    // The first case uses the default base 10: 10 + 2 = 12 in A, 10 - 0.5 = 9.5 in B and 11.5 in
    // both. In the last, 0.2 + 0.6 and 0.2 + 0.7 are valid risks alone, but both together give
    // 1.5, which is cut to 1.
    const Case cases[] = {
        {"quantitative, two shifts",
         line({"--plant", "snp0=6", "--shift", "2"}, {"--plant", "env0>5", "--shift", "-0.5"}, {"--noise-sd", "0"}), 10,
         12, 9.5, 11.5, 1e-6},
        {"quantitative, default shifts", line(a, b, {"--noise-sd", "0", "--base", "3"}), 3, 4, 4, 5, 1e-6},
        {"binary, risks add",
         line({"--plant", "snp0=6", "--shift", "0.3"}, {"--plant", "env0>5", "--shift", "0.5"},
              {"--binary", "--base-risk", "0.1"}),
         0.1, 0.4, 0.6, 0.9, 0.03},
        {"binary, default increases", line(a, b, {"--binary"}), 0.2, 0.5, 0.5, 0.8, 0.03},
        {"binary, capped at 1",
         line({"--plant", "snp0=6", "--shift", "0.6"}, {"--plant", "env0>5", "--shift", "0.7"}, {"--binary"}), 0.2, 0.8,
         0.9, 1.0, 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.insert(args.end(), {"--individuals", "20000", "--snps", "2", "--factors", "1", "--seed", "3"});
        const Config cfg = parsed(args);
        const simulate::Study study = simulate::generate(cfg);
        double sum[4] = {}, count[4] = {};
        std::istringstream data(study.data);
        for (std::string row; std::getline(data, row);) {
            std::istringstream in(row);
            double trait = 0, g0 = 0, g1 = 0, env0 = 0;
            ASSERT_TRUE(in >> trait >> g0 >> g1 >> env0) << row;
            // The class number has one bit per set: 1 for A, 2 for B. A row with genotype 3 and
            // factor 7.5 gives 1 + 2 = 3, in both sets.
            const int cls = (g0 >= 2 ? 1 : 0) + (env0 > 5 ? 2 : 0);
            sum[cls] += trait;
            ++count[cls];
        }
        // Ordered by class number, so that want[k] belongs to sum[k] and count[k].
        const double want[4] = {c.neither, c.only_a, c.only_b, c.both};
        for (int k = 0; k < 4; ++k) {
            // The tolerance for a 0/1 trait relies on large classes, and the mean below divides by
            // this count.
            ASSERT_GT(count[k], 4000) << "class " << k;
            EXPECT_NEAR(sum[k] / count[k], want[k], c.tolerance) << "class " << k;
        }
        ASSERT_EQ(study.planted_by_set.size(), 2u);
        // Someone in both sets counts towards the size of each set but once in the total, so the
        // two sizes add up to more than planted by count[3].
        EXPECT_EQ(study.planted_by_set[0], count[1] + count[3]);
        EXPECT_EQ(study.planted_by_set[1], count[2] + count[3]);
        EXPECT_EQ(study.planted, count[1] + count[2] + count[3]);
    }
}

// A panel streamed to PLINK keeps the genotypes of every set's SNPs, not
// only the first set's: its trait table and set sizes are those of the
// same study drawn in memory.
TEST(SimulatePlants, StreamedPanelPlantsEverySet) {
    // The second set depends on SNP 31 as well as a factor, so its members can be found only if
    // that SNP's genotypes were kept while streaming. The sets overlap, and for someone in both
    // the risk 0.2 + 0.4 + 0.5 exceeds 1 and is capped.
    const Config cfg = parsed({"--format",
                               "plink",
                               "--ld",
                               "0.5",
                               "--individuals",
                               "300",
                               "--snps",
                               "40",
                               "--factors",
                               "1",
                               "--binary",
                               "--plant",
                               "snp3=6",
                               "--shift",
                               "0.4",
                               "--plant",
                               "snp31=6,env0>5",
                               "--shift",
                               "0.5",
                               "--out",
                               ::testing::TempDir() + "streamed"});
    std::vector<std::string> written;
    const simulate::Study streamed = simulate::write_plink_panel(cfg, written);
    // Generated from the same configuration, PLINK format included, so the trait tables can be
    // compared as text.
    const simulate::Study memory = simulate::generate(cfg);
    EXPECT_EQ(streamed.pheno, memory.pheno);
    EXPECT_EQ(streamed.planted_by_set, memory.planted_by_set);
    // An empty second set would make the comparison above pass without testing it.
    EXPECT_GT(memory.planted_by_set[1], 30);
    // The total exceeds the first set's size only if somebody belongs to the second set alone.
    EXPECT_GT(memory.planted, memory.planted_by_set[0]);
}

// One --plant prints the summary as it always has; several name each set.
TEST(SimulatePlants, SummaryLine) {
    const std::string dir = ::testing::TempDir();
    std::ostringstream one, two, err;
    // The prefixes p1 and p2 keep the files of the two runs apart in the shared temporary
    // directory.
    ASSERT_EQ(simulate::run({"--plant", "snp0=6", "--shift", "2", "--out", dir + "p1"}, one, err), 0) << err.str();
    ASSERT_EQ(simulate::run({"--plant", "snp0=6", "--shift", "2", "--plant", "env0>5", "--out", dir + "p2"}, two, err),
              0)
        << err.str();
    EXPECT_NE(one.str().find("; planted set 'snp0=6' holds "), std::string::npos) << one.str();
    EXPECT_NE(two.str().find("; planted sets 'snp0=6', 'env0>5' hold "), std::string::npos) << two.str();
    EXPECT_NE(two.str().find(" individuals ("), std::string::npos) << two.str();
}

}  // namespace
}  // namespace tovik

// tovik-simulate: the same study for the same seed, the shapes of the three
// files, the planted set's effect, the command line's errors, and tovik
// running on what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

// The simulator is a program of its own, outside the core library.
#include "simulate/simulate.hpp"
#include "util/logistic_fit.hpp"

namespace tovik {
namespace {

using simulate::Condition;
using simulate::Config;
using testing::TempDir;

// Splits at newlines and drops them. A final newline adds no empty entry, so "a\nb\n" gives two
// lines and the size is the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Reads blank-separated numbers and stops at the first word that is not one. A malformed line thus
// comes back short and is caught by the callers' checks on the size.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> out;
    std::istringstream in(line);
    for (double v; in >> v;) out.push_back(v);
    return out;
}

Config parsed(const std::vector<std::string>& args) {
    bool help = false;
    return simulate::parse_arguments(args, help);
}

// Two calls in one process must agree, so the generator may carry no random state from one call to
// the next. Missing cells and probabilities are switched on so that their draws are covered too.
TEST(Simulate, SameSeedSameStudy) {
    const std::vector<std::string> args = {"--individuals",  "200", "--snps",       "4",
                                           "--factors",      "2",   "--covariates", "1",
                                           "--missing-rate", "0.1", "--plant",      "snp0=6,env1>4"};
    const auto a = simulate::generate(parsed(args));
    const auto b = simulate::generate(parsed(args));
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.missing, b.missing);

    auto other_args = args;
    other_args.insert(other_args.end(), {"--seed", "2"});
    const auto c = simulate::generate(parsed(other_args));
    EXPECT_NE(a.data, c.data);
    // The options describe the settings of the analysis, so they must not change with the seed
    // although the data do.
    EXPECT_EQ(a.options, c.options);
}

// Checks the three texts against each other as well as against the arguments: the zeros counted in
// the data must match both the reported number of missing cells and the number of probability
// lines.
TEST(Simulate, FileShapes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int n, snps, factors, covariates;
        bool binary, gtp;
    };
    // After the arguments come individuals, SNPs, factors, covariates, whether the trait is 0/1
    // and whether a probability file is expected. That last one is true only for missing genotypes
    // without --no-gtp.
    const Case cases[] = {
        {"quantitative",
         {"--individuals", "300", "--snps", "5", "--factors", "2", "--covariates", "2"},
         300,
         5,
         2,
         2,
         false,
         false},
        {"binary, missing",
         {"--individuals", "400", "--snps", "6", "--factors", "0", "--binary", "--missing-rate", "0.2", "--base-risk",
          "0.3", "--shift", "0.5"},
         400,
         6,
         0,
         0,
         true,
         true},
        {"missing, no file",
         {"--individuals", "100", "--snps", "3", "--factors", "1", "--missing-rate", "0.3", "--no-gtp"},
         100,
         3,
         1,
         0,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Config cfg = parsed(c.args);
        const auto study = simulate::generate(cfg);

        // 28 lines, each a number, a blank and a comment.
        const auto opt = lines_of(study.options);
        ASSERT_EQ(opt.size(), 28u);
        std::vector<double> value;
        for (const auto& line : opt) {
            const auto blank = line.find(' ');
            ASSERT_NE(blank, std::string::npos) << line;
            ASSERT_GT(line.size(), blank + 1) << line;
            char* end = nullptr;
            value.push_back(std::strtod(line.c_str(), &end));
            // strtod leaves end at the first character it could not use. That this is the blank
            // shows that the whole first field was a number.
            EXPECT_EQ(end, line.c_str() + blank) << line;
        }
        EXPECT_EQ(value[0], c.n);
        EXPECT_EQ(value[1], c.snps);
        EXPECT_EQ(value[2], c.factors);
        EXPECT_EQ(value[19], c.binary ? 1 : 0);
        EXPECT_EQ(value[22], c.covariates);
        EXPECT_EQ(value[26], c.gtp ? 1 : 0);

        const auto rows = lines_of(study.data);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.n));
        int zeros = 0;
        std::vector<std::vector<double>> table;
        for (const auto& row : rows) {
            const auto v = numbers(row);
            // The columns are trait, SNPs, factors, covariates, in that order. The first case has
            // 1 + 5 + 2 + 2 = 10 of them.
            ASSERT_EQ(v.size(), static_cast<std::size_t>(1 + c.snps + c.factors + c.covariates)) << row;
            if (c.binary) {
                EXPECT_TRUE(v[0] == 0 || v[0] == 1) << row;
            }
            for (int s = 0; s < c.snps; ++s) {
                const double g = v[static_cast<std::size_t>(1 + s)];
                EXPECT_TRUE(g == 0 || g == 1 || g == 2 || g == 3) << row;
                // Genotype 0 marks a missing cell; called genotypes are 1 to 3.
                zeros += g == 0;
            }
            for (int e = 0; e < c.factors; ++e) {
                const double x = v[static_cast<std::size_t>(1 + c.snps + e)];
                // 0 to 10 is the range a factor has when --factor-range is not given.
                EXPECT_TRUE(x >= 0 && x <= 10) << row;
            }
            table.push_back(v);
        }
        EXPECT_EQ(zeros, study.missing_cells);
        const double rate = cfg.missing_rate;
        // About four standard errors of the count: at rate 0.2 with 400 x 6 cells, 480 are
        // expected and about 88 either way allowed. The exact count was compared on the line
        // above.
        EXPECT_NEAR(zeros, rate * c.n * c.snps, 4 * std::sqrt(rate * c.n * c.snps + 1));

        // One line per missing cell: individual, SNP, three probabilities adding up to 1.
        const auto gtp = lines_of(study.missing);
        EXPECT_EQ(gtp.size(), c.gtp ? static_cast<std::size_t>(zeros) : 0u);
        for (const auto& line : gtp) {
            const auto v = numbers(line);
            ASSERT_EQ(v.size(), 5u) << line;
            // Both indices count from 0, so individual i is row i and SNP s is column 1 + s, after
            // the trait. They are checked against the table before being used on it.
            const auto i = static_cast<std::size_t>(v[0]), s = static_cast<std::size_t>(v[1]);
            ASSERT_LT(i, table.size());
            ASSERT_LT(s, static_cast<std::size_t>(c.snps));
            EXPECT_EQ(table[i][1 + s], 0) << line;
            EXPECT_NEAR(v[2] + v[3] + v[4], 1.0, 1e-9) << line;
        }
    }
}

// Mean trait inside and outside the planted set, from the written data.
struct Split {
    double in = 0, out = 0;
    int members = 0;
};
// Works out membership again from the written columns rather than taking the generator's word, so
// its count can be held against study.planted. It looks at the first planted set only, and a row
// is a member if it meets all of that set's conditions.
Split split(const Config& cfg, const std::string& data) {
    double sum_in = 0, sum_out = 0;
    int in = 0, out = 0;
    for (const auto& row : lines_of(data)) {
        const auto v = numbers(row);
        bool member = true;
        for (const Condition& k : cfg.plants[0].conditions) {
            // Factors follow the trait and the SNPs: with 4 SNPs, env1 is column 1 + 4 + 1 = 6.
            const double x = k.kind == Condition::Kind::Genotype ? v[static_cast<std::size_t>(1 + k.index)]
                                                                 : v[static_cast<std::size_t>(1 + cfg.snps + k.index)];
            // The value is passed both as a whole number and as a float, as met takes the two
            // forms for genotype and factor conditions alike.
            member = member && k.met(static_cast<int>(x), static_cast<float>(x));
        }
        (member ? sum_in : sum_out) += v[0];
        ++(member ? in : out);
    }
    // If one group is empty its mean is 0 / 0, and the NaN fails the comparison in the test.
    return {sum_in / in, sum_out / out, in};
}

// Compares the mean trait inside the set with the mean outside. The base level is in both and
// drops out of the difference, leaving the shift.
TEST(Simulate, PlantedSetShiftsTheTrait) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double expected_difference, tolerance;
    };
    // For the risk case the difference is one of proportions: 0.1 outside and 0.1 + 0.5 = 0.6
    // inside.
    const Case cases[] = {
        {"mean shift", {"--plant", "snp1=6,env0>=5", "--shift", "2"}, 2.0, 0.25},
        {"factor below a bound", {"--plant", "env1<3", "--shift", "-1.5"}, -1.5, 0.25},
        {"no shift", {"--plant", "snp0=1", "--shift", "0"}, 0.0, 0.25},
        {"risk", {"--plant", "snp2=5", "--binary", "--base-risk", "0.1", "--shift", "0.5"}, 0.5, 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.insert(args.end(), {"--individuals", "4000", "--snps", "4", "--factors", "2"});
        const Config cfg = parsed(args);
        const auto study = simulate::generate(cfg);
        const Split s = split(cfg, study.data);
        // The membership found from the written files must be the one the generator used when it
        // shifted the trait.
        EXPECT_EQ(s.members, study.planted);
        EXPECT_GT(s.members, 100);
        EXPECT_NEAR(s.in - s.out, c.expected_difference, c.tolerance);
    }
}

// Population stratification: SNP 1's allele frequency is 0.55 where the
// covariate is above 0 and 0.05 elsewhere (the others keep --maf 0.3), and
// the covariate moves a 0/1 trait's logit by 1.5 per unit, so that the
// logistic fit of the trait on the covariate recovers logit(0.2) and 1.5.
// Frequencies within 4.5 SEs on 6,000 individuals (about 3,000 a stratum),
// the fit's coefficients within 0.2 (about 5 SEs).
TEST(Simulate, StratifiedSnpAndACovariateOnTheLogit) {
    const Config cfg = parsed({"--individuals", "6000", "--snps", "3", "--factors", "1", "--covariates", "1",
                               "--binary", "--plant", "", "--stratify", "1:0.55:0.05", "--covariate-logit", "1.5"});
    const auto study = simulate::generate(cfg);
    // Indexed by stratum, then SNP. Stratum 0 is the covariate above 0, the F_POS side of
    // --stratify, and stratum 1 is the rest.
    double copies[2][3] = {}, people[2] = {};
    std::vector<float> y, x;
    for (const std::string& line : lines_of(study.data)) {
        const std::vector<double> v = numbers(line);  // trait, 3 SNPs, factor, covariate
        ASSERT_EQ(v.size(), 6u);
        const int stratum = v[5] > 0 ? 0 : 1;
        people[stratum] += 1;
        // Code minus one is the number of allele copies. This holds because the study is asked for
        // without missing genotypes, whose code 0 would count as -1.
        for (int s = 0; s < 3; ++s) copies[stratum][s] += v[1 + s] - 1;
        // Trait and covariate are appended together, so entry k of y and of x is the same
        // individual, as the fit needs.
        y.push_back(static_cast<float>(v[0]));
        x.push_back(static_cast<float>(v[5]));
    }
    const double want[2][3] = {{0.3, 0.55, 0.3}, {0.3, 0.05, 0.3}};
    for (int stratum = 0; stratum < 2; ++stratum)
        for (int s = 0; s < 3; ++s) {
            const double f = want[stratum][s], alleles = 2 * people[stratum];
            // Each person carries two alleles. With 3,000 people and f = 0.55 the bound is 4.5 x
            // sqrt(0.2475 / 6000), about 0.029, far less than the gap between the two strata's
            // frequencies.
            EXPECT_NEAR(copies[stratum][s] / alleles, f, 4.5 * std::sqrt(f * (1 - f) / alleles))
                << "stratum " << stratum << ", SNP " << s;
        }
    const LogisticFit fit = fit_logistic(y, {x});
    // The intercept is the logit at covariate 0. No set is planted, so it reflects the default
    // base risk 0.2: log(0.2 / 0.8) is about -1.39.
    EXPECT_NEAR(fit.coefficients[0], std::log(0.2 / 0.8), 0.2);
    EXPECT_NEAR(fit.coefficients[1], 1.5, 0.2);
    // Without the two settings the same seed gives the study as before.
    const auto plain = simulate::generate(parsed(
        {"--individuals", "6000", "--snps", "3", "--factors", "1", "--covariates", "1", "--binary", "--plant", ""}));
    EXPECT_NE(plain.data, study.data);
    // A coefficient of 0 must leave the study exactly as if the option were not given, down to the
    // random draws behind it.
    EXPECT_EQ(plain.data,
              simulate::generate(parsed({"--individuals", "6000", "--snps", "3", "--factors", "1", "--covariates", "1",
                                         "--binary", "--plant", "", "--covariate-logit", "0"}))
                  .data);
}

// Runs each bad command and expects status 2, a message that starts with the program's name, and
// nothing on standard output.
TEST(Simulate, CommandLineErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Several cases depend on the defaults of 10 SNPs, 2 factors and base risk 0.2: 13 is one
    // above 10 + 2, SNP 10 is one past the last index, and 0.2 + 0.9 gives 1.1. The line limit
    // counts the trait as well: 1 + 4000 + 1000 = 5001.
    const Case cases[] = {
        {{"--individuals", "0"}, "--individuals needs a whole number 1 .. 16777216, not '0'"},
        {{"--snps", "x"}, "--snps needs a whole number 0 .. 100000000, not 'x'"},
        {{"--snps"}, "--snps needs a value"},
        {{"--maf", "1.5"}, "--maf must lie in 0 .. 1, not 1.5"},
        {{"--snps", "0", "--factors", "0"}, "the study needs at least one SNP or factor"},
        {{"--snps", "4000", "--factors", "1000"}, "a data line would hold 5001 numbers"},
        {{"--plant", "snp12=1"}, "names SNP 12, but the study has 10 SNPs"},
        {{"--plant", "snp0=8"}, "has a mask other than 1 .. 7"},
        {{"--plant", "env0=2"}, "compares a factor with '='"},
        {{"--plant", "snp0=1,"}, "ends with a comma"},
        {{"--binary", "--shift", "0.9"}, "gives the risk 1.1 in the planted set, outside 0 .. 1"},
        {{"--max-active", "13"}, "--max-active 13 is above the number of SNPs plus factors, 12"},
        {{"--factor-range", "5:1"}, "must have LO below HI"},
        {{"--help=1"}, "--help takes no value"},
        {{"study"}, "unexpected argument 'study'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--format", "bed"}, "--format needs text, plink or vcf, not 'bed'"},
        {{"--covariates", "1", "--stratify", "0:0.5"}, "--stratify needs SNP:F_POS:F_NEG, not '0:0.5'"},
        {{"--covariates", "1", "--stratify", "10:0.5:0.1"}, "--stratify names SNP 10, but the study has 10 SNPs"},
        {{"--covariates", "1", "--stratify", "0:1.5:0.1"}, "--stratify must lie in 0 .. 1, not 1.5"},
        {{"--stratify", "0:0.5:0.1"}, "--stratify follows covariate 0: give --covariates 1 or more"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        const int status = simulate::run(c.args, out, err);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(status, 2);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(err.str().rfind("tovik-simulate: ", 0), 0u) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out, err;
    // Help is not an error: status 0, and the usage text on standard output.
    EXPECT_EQ(simulate::run({"--help"}, out, err), 0);
    EXPECT_EQ(out.str(), simulate::kUsage);
}

// The files of each form and their shapes; that they hold the same study
// as the text form is checked by reading them (io/study_test.cpp).
TEST(Simulate, FormsWriteTheirFiles) {
    // In command, @ stands for the output prefix, which differs per case and is filled in below.
    // The files are listed by suffix in the order the program reports them.
    struct Case {
        const char* format;
        std::vector<std::string> args;
        std::vector<std::string> files;
        std::string command;
    };
    // The text and plink cases both have missing genotypes, but only text gets a gtp file. The vcf
    // case has no factors, so neither an env file nor an --env argument is expected.
    const Case cases[] = {
        {"text", {"--missing-rate", "0.1"}, {"opt", "dat", "gtp"}, "tovik -o @.opt -m @.gtp @.dat"},
        {"plink",
         {"--missing-rate", "0.1", "--covariates", "1"},
         {"opt", "bed", "bim", "fam", "pheno", "env", "covar"},
         "tovik --bfile @ --pheno @.pheno --env @.env --covar @.covar -o @.opt"},
        {"vcf", {"--factors", "0", "--binary"}, {"opt", "vcf", "pheno"}, "tovik --vcf @.vcf --pheno @.pheno -o @.opt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        const std::string prefix = dir.path() + "/s";
        auto args = c.args;
        args.insert(args.end(), {"--format", c.format, "--individuals", "10", "--snps", "3", "--out", prefix});
        std::ostringstream out, err;
        ASSERT_EQ(simulate::run(args, out, err), 0) << err.str();
        std::string listed, command;
        // Builds the expected list of full names, separated by single blanks, to compare with the
        // first line of the summary as one string.
        for (const auto& f : c.files) {
            if (!listed.empty()) listed += ' ';
            listed.append(prefix).append(".").append(f);
        }
        for (char ch : c.command) {
            if (ch == '@') command += prefix;
            else command += ch;
        }
        const auto said = lines_of(out.str());
        ASSERT_EQ(said.size(), 2u);
        // The file list ends at the first colon, so the comparison relies on a temporary path
        // without one.
        EXPECT_EQ(said[0].substr(0, said[0].find(':')), listed);
        EXPECT_EQ(said[1], "run: " + command);
        for (const char* absent : {"dat", "gtp", "bed", "vcf", "env", "covar"}) {
            // A suffix that belongs to this case is skipped; the others must not exist, so a form
            // leaves no file of another form behind.
            if (std::find(c.files.begin(), c.files.end(), absent) != c.files.end()) continue;
            EXPECT_FALSE(std::ifstream(prefix + "." + absent).good()) << absent;
        }
        // After a successful run no file may be left under its .part name.
        for (const auto& f : c.files) EXPECT_FALSE(std::ifstream(prefix + "." + f + ".part").good()) << f;
        const std::string format = c.format;
        if (format == "plink") {
            EXPECT_EQ(testing::read_file(prefix + ".bed").size(), 3u + 3 * 3);  // 3 SNPs of ceil(10 / 4) bytes
            EXPECT_EQ(lines_of(testing::read_file(prefix + ".fam")).size(), 10u);
            // Index 2 is the third SNP: names count from 0, and its expected position is 3000.
            EXPECT_EQ(lines_of(testing::read_file(prefix + ".bim"))[2], "1\tsnp2\t0\t3000\tA\tG");
            EXPECT_EQ(lines_of(testing::read_file(prefix + ".env"))[0], "FID IID env0 env1");
            EXPECT_EQ(lines_of(testing::read_file(prefix + ".covar"))[1].rfind("fam1 ind1 ", 0), 0u);
            // PLINK cannot carry the probabilities: options line 27 is off.
            EXPECT_EQ(lines_of(testing::read_file(prefix + ".opt"))[26].substr(0, 2), "0 ");
        }
        if (format == "vcf") {
            const auto rows = lines_of(testing::read_file(prefix + ".vcf"));
            // Makes sure the unsigned subtraction below cannot wrap round.
            ASSERT_GE(rows.size(), 4u);
            // Apart from the three SNP records, the rows must be header lines starting with #.
            // Adding 0u makes the signed count unsigned, to match the type on the left.
            EXPECT_EQ(rows.size() - 3,
                      std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r[0] == '#'; }) + 0u);
            // A binary trait as PLINK codes it.
            for (const auto& row : lines_of(testing::read_file(prefix + ".pheno"))) {
                // PLINK codes a 0/1 trait as 1 and 2, so a last character of 0 would mean that the
                // trait was written unconverted.
                const char last = row.back();
                EXPECT_TRUE(row == "FID IID trait" || last == '1' || last == '2') << row;
            }
        }
    }
}

// End to end: the simulator writes a study and its options, then tovik reads them in the same
// process. The checks look for the parts of the report, not for particular estimates.
TEST(Simulate, TovikRunsOnTheFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool gtp;
    };
    // The two cases cover both treatments of missing genotypes: with a probability file handed
    // over by -m, and without one.
    const Case cases[] = {
        {"quantitative, covariates, missing genotypes with probabilities",
         {"--covariates", "2", "--missing-rate", "0.05", "--plant", "snp0=6,env1>5"},
         true},
        {"binary, missing genotypes imputed",
         {"--binary", "--missing-rate", "0.05", "--no-gtp", "--permutations", "1"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string prefix = dir.path() + "/s";
        auto args = c.args;
        // The chain settings travel through the written .opt file. A run of 150 sweeps with 50 of
        // burn-in keeps the test short but still leaves sweeps to count.
        args.insert(args.end(), {"--individuals", "300", "--snps", "6", "--factors", "2", "--runtime", "150",
                                 "--burnin", "50", "--print", "1", "--out", prefix});
        std::ostringstream out, err;
        ASSERT_EQ(simulate::run(args, out, err), 0) << err.str();
        EXPECT_EQ(err.str(), "");

        std::vector<std::string> tovik_args = {"--seed", "1", "-o", prefix + ".opt"};
        // The file is passed only where one was written; the --no-gtp case has none.
        if (c.gtp) tovik_args.insert(tovik_args.end(), {"-m", prefix + ".gtp"});
        tovik_args.push_back(prefix + ".dat");
        const auto r = testing::run_in_process(tovik_args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The number 300 comes back from the generated options, so this shows that tovik took the
        // study size from them.
        EXPECT_NE(r.out.find("# individuals 300\n"), std::string::npos);
        EXPECT_NE(r.out.find("# Posterior distribution with and without empty risk sets\n"), std::string::npos);
        EXPECT_NE(r.out.find("# P(nm>0)= "), std::string::npos);
    }
}

}  // namespace
}  // namespace tovik

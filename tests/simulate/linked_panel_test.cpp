// tovik-simulate --ld: the correlation of adjacent SNPs measured from the
// written .bed, the panel streamed to PLINK equal to the study drawn in
// memory and to its text form, and the limits of a panel.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "simulate/simulate.hpp"
#include "support.hpp"

namespace tovik {
namespace {

using testing::TempDir;

// The codes of a SNP-major .bed, decoded here from its 2-bit layout
// (00 two copies of A1, 01 missing, 10 one, 11 none): [snp][individual].
std::vector<std::vector<int>> read_bed(const std::string& bytes, int n, int snps) {
    // Indexed by the raw 2-bit value, the table gives copies of A1 plus one, or 0 for a missing
    // call: bits 00 give 3, bits 10 give 2. This is the coding of the text data, so the two forms
    // can be compared directly.
    static constexpr int kCode[4] = {3, 0, 2, 1};
    // A SNP starts on a fresh byte, so its block is rounded up to whole bytes: 203 individuals
    // take 206 / 4 = 51 bytes, the last one partly padding.
    const int per_snp = (n + 3) / 4;
    // The 3 is the header in front of the first SNP. A function that returns a value cannot use
    // ASSERT, so a wrong size is reported here without ending the test.
    EXPECT_EQ(bytes.size(), 3u + static_cast<std::size_t>(snps) * static_cast<std::size_t>(per_snp));
    std::vector<std::vector<int>> codes(static_cast<std::size_t>(snps), std::vector<int>(static_cast<std::size_t>(n)));
    for (int s = 0; s < snps; ++s)
        for (int i = 0; i < n; ++i) {
            // Four individuals share a byte, the first in the lowest bits: individual 5 is in byte
            // 1 of the SNP's block, shifted down by 2.
            const auto byte = static_cast<unsigned char>(bytes[3 + static_cast<std::size_t>(s * per_snp + i / 4)]);
            codes[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] = kCode[(byte >> (2 * (i % 4))) & 3];
        }
    return codes;
}

// Pearson's r of the allele counts of two SNPs over the individuals called
// at both.
double correlation(const std::vector<int>& a, const std::vector<int>& b) {
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Code 0 is a missing call, not zero copies. Dropping the pair here keeps n and the six
        // sums over the same individuals.
        if (a[i] == 0 || b[i] == 0) continue;
        const double x = a[i] - 1, y = b[i] - 1;
        n += 1, sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
    }
    // Numerator and denominator both lack the same factor 1/n, which cancels. A SNP with one
    // genotype in everybody makes this 0 / 0, and the resulting NaN fails EXPECT_NEAR.
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

// Returns what the simulator printed to standard output. A status other than 0 is reported with
// the error text, but the caller carries on with whatever was printed.
std::string run_simulate(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    EXPECT_EQ(simulate::run(args, out, err), 0) << err.str();
    return out.str();
}

// Writes a panel per case, then compares allele frequencies, neighbouring correlations and the
// share of missing calls in the .bed with the values asked for.
TEST(LinkedPanel, AdjacentSnpsOfABlockCorrelateAsAsked) {
    struct Case {
        const char* name;
        double r, maf, missing;
        int block;
    };
    // Block length 5 does not divide the 24 SNPs, so that case ends in a short block of SNPs 20 to
    // 23. With r = 1 neighbours inside a block must agree, yet still be unrelated across a block
    // boundary.
    const Case cases[] = {
        {"weak", 0.3, 0.3, 0.0, 5},
        {"strong, missing calls", 0.8, 0.2, 0.05, 4},
        {"none", 0.0, 0.4, 0.0, 3},
        {"complete", 1.0, 0.3, 0.0, 6},
    };
    // With 10,000 individuals the standard error is at most 0.01, which makes the tolerance below
    // 0.05.
    const int n = 10000, snps = 24;
    // r's standard error is about (1 - R^2) / sqrt(n) <= 1 / sqrt(n).
    const double tolerance = 5.0 / std::sqrt(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string prefix = dir.path() + "/panel";
        run_simulate({"--format",       "plink",
                      "--ld",           std::to_string(c.r),
                      "--block-length", std::to_string(c.block),
                      "--maf",          std::to_string(c.maf),
                      "--missing-rate", std::to_string(c.missing),
                      "--individuals",  std::to_string(n),
                      "--snps",         std::to_string(snps),
                      "--factors",      "1",
                      "--plant",        "",
                      "--out",          prefix});
        const auto codes = read_bed(testing::read_file(prefix + ".bed"), n, snps);
        long missing = 0;
        for (int s = 0; s < snps; ++s) {
            double copies = 0, called = 0;
            for (const int g : codes[static_cast<std::size_t>(s)]) {
                missing += g == 0;
                called += g != 0;
                // A called genotype g holds g - 1 copies out of two alleles, hence the division by
                // 2 * called in the check that follows.
                copies += g == 0 ? 0 : g - 1;
            }
            // Five binomial standard errors over the called alleles: for a frequency of 0.3 and
            // 20,000 alleles that is 5 x 0.0032, about 0.016.
            EXPECT_NEAR(copies / (2 * called), c.maf, 5 * std::sqrt(c.maf * (1 - c.maf) / (2 * called))) << "SNP " << s;
            if (s == 0) continue;
            const double r = correlation(codes[static_cast<std::size_t>(s - 1)], codes[static_cast<std::size_t>(s)]);
            // A block starts where s is a multiple of its length. With length 5 the pairs 4-5,
            // 9-10, 14-15 and 19-20 straddle two blocks and must be uncorrelated.
            if (s % c.block == 0) EXPECT_NEAR(r, 0.0, tolerance) << "SNPs " << s - 1 << ", " << s << " (two blocks)";
            else EXPECT_NEAR(r, c.r, tolerance) << "SNPs " << s - 1 << ", " << s;
        }
        const double cells = static_cast<double>(n) * snps;
        // At rate 0 the tolerance shrinks to 1e-12, so a single missing cell among the 240,000, a
        // share of about 4e-6, already fails.
        EXPECT_NEAR(static_cast<double>(missing) / cells, c.missing,
                    5 * std::sqrt(c.missing * (1 - c.missing) / cells) + 1e-12);
    }
}

// The streamed files are those of the study drawn in memory, and the text
// form of the same seed holds the same genotypes and missing cells.
TEST(LinkedPanel, StreamedFilesAreTheStudyOfEveryForm) {
    // Neither size is even: 203 individuals leave padding in the last byte of a SNP, and 30 SNPs
    // in blocks of 7 leave a last block of two.
    const std::vector<std::string> study = {
        "--ld",      "0.6", "--block-length", "7", "--individuals",  "203", "--snps",  "30",
        "--factors", "2",   "--covariates",   "1", "--missing-rate", "0.1", "--plant", "snp9=6,env1>=4",
        "--seed",    "11"};
    TempDir dir;
    // The format also names the output prefix, so the rest of the command line, seed included, is
    // the same for both forms.
    auto with = [&](const char* format) {
        auto args = study;
        args.insert(args.end(), {"--format", format, "--out", dir.path() + "/" + format});
        return args;
    };
    const std::string said = run_simulate(with("plink"));
    bool help = false;
    const simulate::Study memory = simulate::generate(simulate::parse_arguments(with("plink"), help));
    // These point into memory, which therefore has to outlive the loop. Whole contents are
    // compared, not just sizes.
    const std::pair<const char*, const std::string*> files[] = {
        {".bed", &memory.bed}, {".bim", &memory.bim},     {".fam", &memory.fam},    {".pheno", &memory.pheno},
        {".env", &memory.env}, {".covar", &memory.covar}, {".opt", &memory.options}};
    for (const auto& [suffix, content] : files)
        EXPECT_EQ(testing::read_file(dir.path() + "/plink" + suffix), *content) << suffix;
    // The streaming run counts planted individuals and missing cells by itself; its printed counts
    // must equal those of the study in memory.
    EXPECT_NE(said.find("holds " + std::to_string(memory.planted) + " individuals; " +
                        std::to_string(memory.missing_cells) + " missing genotypes"),
              std::string::npos)
        << said;
    // Guards against a planted set so small that agreement on it would mean little.
    EXPECT_GT(memory.planted, 20);

    const simulate::Study text = simulate::generate(simulate::parse_arguments(with("text"), help));
    const auto codes = read_bed(memory.bed, 203, 30);
    std::istringstream data(text.data);
    std::string line;
    for (int i = 0; std::getline(data, line); ++i) {
        std::istringstream values(line);
        double trait = 0;
        values >> trait;
        for (int s = 0; s < 30; ++s) {
            // The trait has been read off already, so the stream stands at SNP 0. The start value
            // -1 is no genotype code: a row that ends early fails instead of passing as missing.
            int g = -1;
            values >> g;
            EXPECT_EQ(g, codes[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)]) << i << ", " << s;
        }
    }
    // One probability line per missing cell.
    EXPECT_EQ(static_cast<int>(std::count(text.missing.begin(), text.missing.end(), '\n')), memory.missing_cells);
}

TEST(LinkedPanel, Limits) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // empty: accepted
    };
    // The count 6003 is the trait, 6000 SNPs and the two default factors. The limit also holds for
    // plink without --ld and for vcf with it; giving --ld with plink lifts it, even at the value
    // 0.
    const Case cases[] = {
        {{"--ld", "1.5"}, "--ld must lie in 0 .. 1, not 1.5"},
        {{"--ld", "0.5", "--block-length", "0"}, "--block-length needs a whole number 1 .."},
        {{"--snps", "6000"}, "a data line would hold 6003 numbers"},
        {{"--snps", "6000", "--format", "plink"}, "a larger panel: --format plink --ld R"},
        {{"--snps", "6000", "--format", "vcf", "--ld", "0"}, "a data line would hold 6003 numbers"},
        {{"--snps", "6000", "--format", "plink", "--ld", "0", "--individuals", "10", "--max-active", "3"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir dir;
        auto args = c.args;
        // Needed for the accepted case, which writes files: they land in the temporary directory
        // and go with it.
        args.insert(args.end(), {"--out", dir.path() + "/s"});
        std::ostringstream out, err;
        const int status = simulate::run(args, out, err);
        // An accepted command has no message to look for, so the error checks below are skipped.
        if (*c.message == 0) {
            EXPECT_EQ(status, 0) << err.str();
            continue;
        }
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace tovik

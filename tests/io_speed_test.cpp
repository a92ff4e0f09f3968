// Loading 50 chosen SNPs of a .bed of 100,000 individuals and 2,000 SNPs,
// with a trait and a covariate table of 100,000 lines: well under a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "support.hpp"

namespace tovik::io {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Writes a large .bed with its .bim, .fam, trait and covariate tables, loads a few of its SNPs
// with load_study, and checks the decoded values and the time taken. The genotype bytes come from
// a formula, so the expected codes are computed again from SNP and individual instead of being
// kept in memory. Only the load itself is timed, not the writing of the files. The limit is ten
// times wider under the address sanitizer, which slows the code.
constexpr double kLimitSeconds = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro tested first. The test
// is nested because a preprocessor without __has_feature could not parse the call.
constexpr double kLimitSeconds = 10;
#else
constexpr double kLimitSeconds = 1;
#endif
#else
constexpr double kLimitSeconds = 1;
#endif

constexpr int kIndividuals = 100000, kSnps = 2000, kChosen = 50;
// Four individuals share a byte and each SNP starts on a new one, so the count is rounded up; here
// it is 25,000 bytes a SNP.
constexpr int kBytes = (kIndividuals + 3) / 4;

// The cast keeps the low 8 bits: SNP 17, byte 1 gives 527 + 7 = 534, stored as 22.
unsigned char bed_byte(int snp, int b) { return static_cast<unsigned char>(snp * 31 + b * 7); }

// The code of individual i at SNP s by the .bed layout: 2 bits an
// individual from the lowest; 00 two copies of A1 (code 3), 01 missing,
// 10 one copy, 11 none.
float expected_code(int s, int i) {
    // For SNP 17 the byte 22 is 00010110 in binary; read from the lowest pair, individuals 4 to 7
    // have 10, 01, 01, 00, thus codes 2, 0, 0, 3.
    const int v = (bed_byte(s, i / 4) >> (2 * (i % 4))) & 3;
    return static_cast<float>(v == 0 ? 3 : v == 1 ? 0 : v == 2 ? 2 : 1);
}

TEST(StudyInputSpeed, FiftySnpsOfAHundredThousandIndividuals) {
    testing::TempDir dir;
    const std::string prefix = dir.path() + "/big";
    {
        // The third byte, 1, says that the data lie SNP by SNP. The enclosing block frees these
        // large strings before the timed load.
        std::string bed = "\x6c\x1b\x01";
        bed.reserve(3 + static_cast<std::size_t>(kSnps) * kBytes);
        for (int s = 0; s < kSnps; ++s)
            for (int b = 0; b < kBytes; ++b) bed += static_cast<char>(bed_byte(s, b));
        dir.write("big.bed", bed);
        std::string bim, fam, pheno = "FID IID trait\n", covar = "FID IID age sex\n";
        for (int s = 0; s < kSnps; ++s) {
            bim += "1 rs";
            bim += std::to_string(s) + " 0 " + std::to_string(100 * s + 1) + " A G\n";
        }
        for (int i = 0; i < kIndividuals; ++i) {
            std::string id = "F";
            id += std::to_string(i) + " I" + std::to_string(i);
            fam += id + " 0 0 1 -9\n";
            pheno += id + " " + std::to_string(10 + (i % 997) * 0.001) + "\n";
            covar += id + " " + std::to_string(20 + i % 50) + " " + std::to_string(i % 2) + "\n";
        }
        dir.write("big.bim", bim);
        dir.write("big.fam", fam);
        dir.write("big.pheno", pheno);
        dir.write("big.covar", covar);
    }
    InputOptions o;
    o.bfile = prefix;
    o.pheno = prefix + ".pheno";
    o.covar = prefix + ".covar";
    std::vector<int> chosen;
    for (int k = 0; k < kChosen; ++k) {
        // Every 40th SNP from 17 to 1977, in file order, so that column 1 + k belongs to
        // chosen[k].
        chosen.push_back(k * (kSnps / kChosen) + 17);
        o.snps.push_back(std::string("rs").append(std::to_string(chosen.back())));
    }

    const auto start = std::chrono::steady_clock::now();
    const StudyInput in = load_study(o);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("load_study: %d of %d SNPs, %d individuals, trait and 2 covariates: %.0f ms\n", kChosen, kSnps,
                kIndividuals, seconds * 1000);

    ASSERT_EQ(in.nr_snp, kChosen);
    ASSERT_EQ(in.nr_adjust, 2);
    ASSERT_EQ(in.columns[0].size(), static_cast<std::size_t>(kIndividuals));
    // Individuals 0 to 4 cross the border of the first byte, and the last one sits at the end of a
    // SNP's bytes.
    for (int k : {0, 1, kChosen - 1})
        for (int i : {0, 1, 2, 3, 4, 50001, kIndividuals - 1})
            EXPECT_EQ(in.columns[static_cast<std::size_t>(1 + k)][static_cast<std::size_t>(i)], expected_code(chosen[static_cast<std::size_t>(k)], i))
                << "SNP " << chosen[static_cast<std::size_t>(k)] << ", individual " << i;
    // The covariates follow the trait and the 50 SNPs, so column 51 is the age: 20 + 49 = 69 for
    // the last individual.
    EXPECT_EQ(in.columns[static_cast<std::size_t>(1 + kChosen)][99999], 20 + 99999 % 50);
    EXPECT_LT(seconds, kLimitSeconds);
}

}  // namespace
}  // namespace tovik::io

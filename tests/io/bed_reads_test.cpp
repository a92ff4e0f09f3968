// Loading a few chosen SNPs of a .bed reads their blocks and nothing else
// of it, whatever the size of the file. (The speed of loading 50 of 2,000
// SNPs of 100,000 individuals is bench/kernels_bench's StudyLoad.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/plink.hpp"
#include "io/snp_choice.hpp"
#include "io/study_input.hpp"
#include "plink_study.hpp"
#include "support.hpp"

namespace tovik::io {
namespace {

// The last byte of a block is partly filled: 10001 individuals take (10001 + 3) / 4 = 2501 bytes,
// the last of which holds only individual 10000.
constexpr int kIndividuals = 10001, kSnps = 400, kChosen = 10;
constexpr long kBlock = (kIndividuals + 3) / 4;

// Gives SNPs 17, 57, ..., 377, one in each stretch of 40. They ascend, so their order here is also
// the file order, and column 1 + k of the loaded study belongs to chosen[k].
std::vector<int> chosen_snps() {
    std::vector<int> chosen;
    for (int k = 0; k < kChosen; ++k) chosen.push_back(k * (kSnps / kChosen) + 17);
    return chosen;
}

TEST(StudyInputReads, ChosenSnpsAreTheOnlyBlocksOfTheBedRead) {
    testing::TempDir dir;
    const std::string prefix = dir.path() + "/big";
    testing::write_plink_study(prefix, kIndividuals, kSnps);
    const std::vector<int> chosen = chosen_snps();

    struct Case {
        const char* what;
        std::vector<std::string> names;
        long long bytes;  // the 3 header bytes and one block a SNP read
    };
    std::vector<std::string> named;
    for (int s : chosen) named.push_back("rs" + std::to_string(s));
    // By hand: 3 + 10 * 2501 = 25013 bytes, 3 + 2501 = 2504, and 3 + 400 * 2501 = 1000403. An
    // empty name list stands for no choice, so it reads every block.
    const Case cases[] = {
        {"the 10 chosen SNPs", named, 3 + kChosen * kBlock},
        {"one SNP, the last", {"rs" + std::to_string(kSnps - 1)}, 3 + kBlock},
        {"every SNP (none named)", {}, 3 + static_cast<long long>(kSnps) * kBlock},
    };
    for (const Case& c : cases) {
        const PlinkStudy study = read_plink(prefix, read_snp_choice("", c.names), false);
        EXPECT_EQ(study.block.bytes_read, c.bytes) << c.what;
        EXPECT_EQ(study.block.codes.size(), c.names.empty() ? static_cast<std::size_t>(kSnps) : c.names.size())
            << c.what;
    }

    InputOptions o;
    o.bfile = prefix;
    o.pheno = prefix + ".pheno";
    o.covar = prefix + ".covar";
    o.snps = named;
    const StudyInput in = load_study(o);
    // The sizes are asserted first because the loops below index the columns by them.
    ASSERT_EQ(in.nr_snp, kChosen);
    ASSERT_EQ(in.nr_adjust, 2);
    ASSERT_EQ(in.columns[0].size(), static_cast<std::size_t>(kIndividuals));
    // Individuals 3 and 4 lie on either side of a byte edge, and the last one sits alone in the
    // final byte of its block.
    for (int k : {0, 1, kChosen - 1})
        for (int i : {0, 1, 2, 3, 4, 5001, kIndividuals - 1})
            EXPECT_EQ(in.columns[static_cast<std::size_t>(1 + k)][static_cast<std::size_t>(i)],
                      testing::plink_study_code(chosen[static_cast<std::size_t>(k)], i))
                << "SNP " << chosen[static_cast<std::size_t>(k)] << ", individual " << i;
    // No factor table is given, so the first covariate follows the SNP columns directly. Its value
    // for individual 9999 is 20 + 49 = 69.
    EXPECT_EQ(in.columns[static_cast<std::size_t>(1 + kChosen)][9999], 20 + 9999 % 50);
}

}  // namespace
}  // namespace tovik::io

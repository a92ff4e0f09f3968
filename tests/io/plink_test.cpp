// PLINK binary input: the 2-bit codes of a hand-made .bed, the SNPs chosen
// by name, the .fam phenotype as the trait and the trait codings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "support.hpp"

namespace tovik::io {
namespace {

const std::string kTiny = std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/io/tiny";

// Calling this keeps the commas of a braced list inside parentheses; a bare list would be split
// into several arguments of EXPECT_EQ.
std::vector<float> v(std::initializer_list<float> x) { return x; }

// tiny.bed holds, for the individuals i1 .. i5 (bytes 0x78 0x02, 0x0f 0x01,
// 0xc6 0x00; first individual in the lowest bits):
//   rs1        00 10 11 01 10: A1/A1, A1/A2, A2/A2, missing, A1/A2 -> 3 2 1 0 2
//   (ID .)     11 11 00 00 01                                       -> 1 1 3 3 0
//   rs3        10 01 00 11 00                                       -> 2 0 3 1 3
// and tiny.fam the phenotypes 2 1 -9 2 1: PLINK's case/control, i3 missing.
TEST(PlinkInput, DecodesTheBedAgainstTheFamPhenotype) {
    InputOptions o;
    o.bfile = kTiny;
    const StudyInput in = load_study(o);
    EXPECT_EQ(in.label, kTiny + ".bed");
    ASSERT_EQ(in.nr_snp, 3);
    EXPECT_EQ(in.nr_env, 0);
    EXPECT_EQ(in.nr_adjust, 0);
    // The SNP whose ID is . is expected under the name 1:200:C:T, by which it can also be chosen.
    EXPECT_EQ(in.snp_names, (std::vector<std::string>{"rs1", "1:200:C:T", "rs3"}));
    EXPECT_EQ(in.individual_ids, (std::vector<std::string>{"f1 i1", "f1 i2", "f3 i4", "f3 i5"}));
    EXPECT_TRUE(in.binary);
    EXPECT_EQ(in.dropped_individuals, 1);
    ASSERT_EQ(in.columns.size(), 4u);
    // The phenotypes 2 1 -9 2 1 code to 1 0 (missing) 1 0, and the third place then drops out of
    // every column: rs1 goes from 3 2 1 0 2 to 3 2 0 2.
    EXPECT_EQ(in.columns[0], v({1, 0, 1, 0}));
    EXPECT_EQ(in.columns[1], v({3, 2, 0, 2}));
    EXPECT_EQ(in.columns[2], v({1, 1, 3, 0}));
    EXPECT_EQ(in.columns[3], v({2, 0, 1, 3}));
    // The 0 of i4 at rs1 stays in its column as the missing code; a .bed holds no genotype
    // probabilities, so no MissingCell goes with it.
    EXPECT_TRUE(in.missing.empty());
    ASSERT_EQ(in.warnings.size(), 1u);
    EXPECT_EQ(in.warnings[0], "tovik: warning: " + kTiny +
                                  ".bed: 1 of the 5 individuals are left out (1 with a missing trait, factor or "
                                  "covariate value; the first: f2 i3)");
}

TEST(PlinkInput, ChosenSnpsInFileOrder) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        std::string extract;  // file content, or none
        std::vector<std::string> snps;
        std::vector<std::string> names;
        std::vector<float> first_column;
        std::string warning;
    };
    // i3 is left out here too, so the columns are four long. In the last case the file and the
    // list add up to four IDs; rs7 and rs8 are absent, and rs7 is the one named.
    const Case cases[] = {
        {"list, out of order", "", {"rs3", "rs1"}, {"rs1", "rs3"}, {3, 2, 0, 2}, ""},
        {"a file, one ID not there",
         "rs3\n\nrs9\n",
         {},
         {"rs3"},
         {2, 0, 1, 3},
         "1 of the 2 chosen SNP IDs is not in the file (the first: rs9)"},
        {"both, a place for a missing ID",
         "1:200:C:T",
         {"rs1", "rs7", "rs8"},
         {"rs1", "1:200:C:T"},
         {3, 2, 0, 2},
         "2 of the 4 chosen SNP IDs are not in the file (the first: rs7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputOptions o;
        o.bfile = kTiny;
        o.snps = c.snps;
        if (!c.extract.empty()) o.extract = dir.write("chosen.txt", c.extract);
        const StudyInput in = load_study(o);
        EXPECT_EQ(in.snp_names, c.names);
        ASSERT_GE(in.columns.size(), 2u);
        EXPECT_EQ(in.columns[1], c.first_column);
        // Without an expected warning the flag starts true and the loop can only keep it so. An
        // expected one is searched for, because the warning about i3 is in the list as well.
        bool warned = c.warning.empty();
        for (const auto& w : in.warnings) warned |= w == "tovik: warning: " + kTiny + ".bed: " + c.warning;
        EXPECT_TRUE(warned) << c.warning;
    }
}

// The same .fam, its phenotype column replaced.
TEST(PlinkInput, TraitCoding) {
    struct Case {
        const char* name;
        std::vector<std::string> phenotypes;  // i1 .. i5
        // -1 leaves the coding to the values, 0 forces quantitative and 1 forces binary.
        int forced;
        bool binary;
        std::vector<float> trait;  // of the individuals kept
        int dropped;
    };
    // A 2 beside whole 0s and 1s makes 0 a missing mark: 1 2 0 2 -9 keeps 0 1 1 and drops two. A
    // value such as 1.5 makes the column quantitative, where 0 is a plain number.
    const Case cases[] = {
        {"0/1", {"0", "1", "1", "0", "NA"}, -1, true, {0, 1, 1, 0}, 1},
        {"1/2 with 0 missing", {"1", "2", "0", "2", "-9"}, -1, true, {0, 1, 1}, 2},
        {"quantitative", {"1.5", "2", "0", "-3", "."}, -1, false, {1.5f, 2, 0, -3}, 1},
        {"0/1/2 forced quantitative", {"1", "2", "0", "2", "1"}, 0, false, {1, 2, 0, 2, 1}, 0},
        {"1/2 forced binary", {"1", "2", "2", "1", "-9.0"}, 1, true, {0, 1, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        std::string fam;
        for (int i = 0; i < 5; ++i)
            fam += "f i" + std::to_string(i + 1) + " 0 0 0 " + c.phenotypes[static_cast<std::size_t>(i)] + "\n";
        dir.write("s.fam", fam);
        // The .bed is copied unchanged and holds five individuals a SNP, so the .fam above must
        // have five lines.
        dir.write("s.bim", testing::read_file(kTiny + ".bim"));
        dir.write("s.bed", testing::read_file(kTiny + ".bed"));
        InputOptions o;
        o.bfile = dir.path() + "/s";
        o.binary = c.forced;
        const StudyInput in = load_study(o);
        EXPECT_EQ(in.binary, c.binary);
        EXPECT_EQ(in.columns[0], c.trait);
        EXPECT_EQ(in.dropped_individuals, c.dropped);
    }
}

// Doubled and trailing commas add no item, and an empty string gives an empty list, not a list of
// one empty name.
TEST(SplitList, DropsEmptyItems) {
    EXPECT_EQ(split_list("a,b,,c,"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split_list(""), std::vector<std::string>{});
    EXPECT_EQ(split_list("rs1"), std::vector<std::string>{"rs1"});
}

}  // namespace
}  // namespace tovik::io

// VCF and BCF input: calls as ALT counts, sites that are not biallelic,
// probabilities of missing calls from GP, PL or GL, and --gp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "support.hpp"
#include "util/console.hpp"

namespace tovik::io {
namespace {

const std::string kFixtures = std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/io/";

InputOptions vcf_options(const std::string& file) {
    InputOptions o;
    o.vcf = kFixtures + file;
    o.pheno = kFixtures + "tiny_vcf.pheno";
    return o;
}

struct Cell {
    int individual, snp;
    double p1, p2, p3;
};

void expect_missing(const std::vector<MissingCell>& got, const std::vector<Cell>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].individual, want[k].individual);
        EXPECT_EQ(got[k].snp, want[k].snp);
        EXPECT_FLOAT_EQ(got[k].p[0], static_cast<float>(want[k].p1));
        EXPECT_FLOAT_EQ(got[k].p[1], static_cast<float>(want[k].p2));
        EXPECT_FLOAT_EQ(got[k].p[2], static_cast<float>(want[k].p3));
    }
}

#ifdef TOVIK_HAVE_HTSLIB

// tiny.vcf: samples s1 .. s4 and four sites:
//   rs1   GT 0/0 0|1 1/1 ./.                         -> 1 2 3 0
//   .     GT:GP 1/0, ./.:0.1,0.2,0.7, 0/0:..., .:0.25,0.5,0.25 -> 2 0 1 0
//   rs3   A,C: not biallelic, skipped
//   rs4   GT:PL:GL ./.:0,10,20:. ./.:.:-1,0,-2 0/1 1/1  -> 0 0 2 3
// PL 0,10,20 weighs 1, 0.1, 0.01 (sum 1.11); GL -1,0,-2 weighs 0.1, 1, 0.01.
TEST(VcfInput, PlainBgzippedAndBcf) {
    for (const char* file : {"tiny.vcf", "tiny.vcf.gz", "tiny.bcf"}) {
        SCOPED_TRACE(file);
        const StudyInput in = load_study(vcf_options(file));
        EXPECT_EQ(in.label, kFixtures + file);
        EXPECT_EQ(in.snp_names, (std::vector<std::string>{"rs1", "1:200:C:T", "rs4"}));
        EXPECT_EQ(in.individual_ids, (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
        ASSERT_EQ(in.columns.size(), 4u);
        EXPECT_EQ(in.columns[0], (std::vector<float>{1.5f, 2.5f, -0.25f, 4}));
        EXPECT_FALSE(in.binary);
        EXPECT_EQ(in.columns[1], (std::vector<float>{1, 2, 3, 0}));
        EXPECT_EQ(in.columns[2], (std::vector<float>{2, 0, 1, 0}));
        EXPECT_EQ(in.columns[3], (std::vector<float>{0, 0, 2, 3}));
        expect_missing(in.missing, {{0, 2, 1 / 1.11, 0.1 / 1.11, 0.01 / 1.11},
                                    {1, 1, 0.1, 0.2, 0.7},
                                    {1, 2, 0.1 / 1.11, 1 / 1.11, 0.01 / 1.11},
                                    {3, 1, 0.25, 0.5, 0.25}});
        // GP's floats exactly as a missing-genotype file's "0.1 0.2 0.7" reads.
        EXPECT_EQ(in.missing[1].p[0], 0.1f);
        EXPECT_EQ(in.missing[1].p[2], 0.7f);
        ASSERT_EQ(in.warnings.size(), 1u);
        EXPECT_EQ(in.warnings[0], "tovik: warning: " + kFixtures + file +
                                      ": 1 site is not biallelic and is skipped (the first: rs3)");
    }
}

// With --gp, site "1:200:C:T": s1 has no GP (missing, no probabilities);
// s2 0.1 0.2 0.7, s3 0.9 0.1 0, s4 0.25 0.5 0.25. A probability must be
// above the threshold to fix its genotype.
TEST(VcfInput, GenotypesFromGp) {
    struct Case {
        float threshold;
        std::vector<float> codes;
        std::vector<Cell> missing;
    };
    const Case cases[] = {
        {0.9f, {0, 0, 0, 0}, {{1, 0, 0.1, 0.2, 0.7}, {2, 0, 0.9, 0.1, 0}, {3, 0, 0.25, 0.5, 0.25}}},
        {0.6f, {0, 3, 1, 0}, {{3, 0, 0.25, 0.5, 0.25}}},
        {0.2f, {0, 3, 1, 1}, {}},  // the first above 0.2 in the order 1, 2, 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        InputOptions o = vcf_options("tiny.vcf");
        o.gp = true;
        o.threshold = c.threshold;
        o.snps = {"1:200:C:T", "rs3"};
        const StudyInput in = load_study(o);
        EXPECT_EQ(in.snp_names, std::vector<std::string>{"1:200:C:T"});
        EXPECT_EQ(in.columns[1], c.codes);
        expect_missing(in.missing, c.missing);
    }
    // A site without GP cannot be read so.
    InputOptions o = vcf_options("tiny.vcf");
    o.gp = true;
    try {
        load_study(o);
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message, kFixtures + "tiny.vcf: site rs1: --gp reads FORMAT/GP, which this site does not have");
    }
}

#else

TEST(VcfInput, NotBuiltIn) {
    EXPECT_FALSE(vcf_supported());
    try {
        load_study(vcf_options("tiny.vcf"));
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_NE(e.message.find("tovik was built without VCF support"), std::string::npos) << e.message;
    }
}

#endif

}  // namespace
}  // namespace tovik::io

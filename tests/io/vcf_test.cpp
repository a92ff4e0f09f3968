// VCF and BCF input: calls as ALT counts, sites that are not biallelic,
// probabilities of missing calls from GP, PL or GL, and --gp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings_by_name.hpp"
#include "io/study_input.hpp"
#include "support.hpp"
#include "util/console.hpp"

namespace tovik::io {
namespace {

using namespace std::string_literals;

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
        EXPECT_EQ(in.warnings[0],
                  "tovik: warning: " + kFixtures + file + ": 1 site is not biallelic and is skipped (the first: rs3)");
    }
}

// With --gp, site "1:200:C:T": s1 calls 1/0 without GP and keeps its call;
// s2 0.1 0.2 0.7, s3 0.9 0.1 0, s4 0.25 0.5 0.25. A probability must be
// above the threshold to fix its genotype.
TEST(VcfInput, GenotypesFromGp) {
    struct Case {
        float threshold;
        std::vector<float> codes;
        std::vector<Cell> missing;
    };
    const Case cases[] = {
        {0.9f, {2, 0, 0, 0}, {{1, 0, 0.1, 0.2, 0.7}, {2, 0, 0.9, 0.1, 0}, {3, 0, 0.25, 0.5, 0.25}}},
        {0.6f, {2, 3, 1, 0}, {{3, 0, 0.25, 0.5, 0.25}}},
        {0.2f, {2, 3, 1, 1}, {}},  // the first above 0.2 in the order 1, 2, 3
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
    // Sites without GP are read from GT, and PL or GL, as without --gp.
    InputOptions o = vcf_options("tiny.vcf");
    o.gp = true;
    o.snps = {"rs1", "rs4"};
    const StudyInput in = load_study(o);
    EXPECT_EQ(in.columns[1], (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(in.columns[2], (std::vector<float>{0, 0, 2, 3}));
    expect_missing(in.missing, {{0, 1, 1 / 1.11, 0.1 / 1.11, 0.01 / 1.11}, {1, 1, 0.1 / 1.11, 1 / 1.11, 0.01 / 1.11}});
}

// A VCF written by the test: samples s1 s2 s3.
//   rs1  GT:GP  0/1:.            ./.:.   1/1:.             GP "." at the whole site
//   rs2  GT:GP  0/0:0.95,0.05,0  0/1:.   ./.:0.2,0.3,0.5
//   rs3  GT     1/1              0/0     ./.               no GP at the site
//   rs4  GT:GP  0/0:0,0,1        1/1:0,1,0  0/1:0.5,0.5,0  calls and GP disagree
//   rs5  GT:GP  ./.:.            ./.     .                 nothing at all
const char* const kCellsVcf =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n"
    "1\t10\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/1:.\t./.:.\t1/1:.\n"
    "1\t20\trs2\tA\tG\t.\t.\t.\tGT:GP\t0/0:0.95,0.05,0\t0/1:.\t./.:0.2,0.3,0.5\n"
    "1\t30\trs3\tA\tG\t.\t.\t.\tGT\t1/1\t0/0\t./.\n"
    "1\t40\trs4\tA\tG\t.\t.\t.\tGT:GP\t0/0:0,0,1\t1/1:0,1,0\t0/1:0.5,0.5,0\n"
    "1\t50\trs5\tA\tG\t.\t.\t.\tGT:GP\t./.:.\t./.\t.\n";

// A "." for GP is no probabilities: the call stands, with --gp too; only a
// GP that is there replaces the call. Threshold 0.9.
TEST(VcfInput, CellsWithoutGpKeepTheirCall) {
    testing::TempDir dir;
    dir.write("c.vcf", kCellsVcf);
    dir.write("c.pheno", "FID IID t\nf1 s1 1\nf2 s2 2\nf3 s3 3\n");
    struct Case {
        bool gp;
        std::vector<std::vector<float>> codes;  // rs1 .. rs5
        std::vector<Cell> missing;
        std::int64_t called, fixed_by_gp;
    };
    const Case cases[] = {
        {false, {{2, 0, 3}, {1, 2, 0}, {3, 1, 0}, {1, 3, 2}, {0, 0, 0}}, {{2, 1, 0.2, 0.3, 0.5}}, 9, 0},
        {true,
         {{2, 0, 3}, {1, 2, 0}, {3, 1, 0}, {3, 2, 0}, {0, 0, 0}},
         {{2, 1, 0.2, 0.3, 0.5}, {2, 3, 0.5, 0.5, 0}},
         5,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gp);
        InputOptions o;
        o.vcf = dir.path() + "/c.vcf";
        o.pheno = dir.path() + "/c.pheno";
        o.gp = c.gp;
        const StudyInput in = load_study(o);
        ASSERT_EQ(in.columns.size(), 6u);
        for (std::size_t s = 0; s < 5; ++s) EXPECT_EQ(in.columns[1 + s], c.codes[s]) << "rs" << s + 1;
        expect_missing(in.missing, c.missing);
        EXPECT_EQ(in.cells_called, c.called);
        EXPECT_EQ(in.cells_fixed_by_gp, c.fixed_by_gp);
    }
}

// The log counts where the cells came from; the warnings about missing
// cells name the sample and the site. Cells of kCellsVcf, threshold 0.9:
// without --gp 9 calls and 1 GP (rs2 of s3); with it 5 calls, 3 fixed by
// GP, 2 drawn from it; either way 5 drawn from the allele frequency (rs1 of
// s2, rs3 of s3, rs5). An options file with use_missing_file 0 leaves the
// probabilities unused.
TEST(VcfInput, RunLogCountsTheCellsByWhereTheyCameFrom) {
    testing::TempDir dir;
    dir.write("c.vcf", kCellsVcf);
    dir.write("c.pheno", "FID IID t\nf1 s1 1\nf2 s2 2\nf3 s3 3\n");
    std::string options;
    tovik::OptionLines lines = tovik::default_option_lines();
    lines.value[26] = 0;
    for (float v : lines.value) options += std::to_string(v) + "\n";
    dir.write("no-missing.opt", options);
    struct Case {
        std::vector<std::string> options;
        int called, probabilities, imputed;
    };
    const Case cases[] = {
        {{}, 9, 1, 5},
        {{"--gp"}, 5, 5, 5},
        {{"--gp", "--options", dir.path() + "/no-missing.opt"}, 5, 3, 7},
    };
    const std::string vcf = dir.path() + "/c.vcf", res = dir.path() + "/res";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        std::vector<std::string> args = c.options;
        for (const char* a : {"--seed", "1", "--set", "run_time=200", "--set", "burn_in=50", "--set", "permutations=0"})
            args.emplace_back(a);
        for (const std::string& a : {"--out"s, res, "--vcf"s, vcf, "--pheno"s, dir.path() + "/c.pheno"})
            args.push_back(a);
        const testing::RunResult r = testing::run_in_process(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string log = testing::read_file(res + ".log");
        for (const auto& [name, n] :
             {std::pair{"called", c.called}, {"from_probabilities", c.probabilities}, {"imputed", c.imputed}})
            EXPECT_NE(log.find("file\t1\tgenotypes_"s + name + "\tNA\t" + std::to_string(n) + "\t"), std::string::npos)
                << name << "\n"
                << log;
        // Unused probabilities are said by another warning.
        if (c.probabilities != 3) {
            EXPECT_NE(r.err.find("tovik: warning: " + vcf + ": " + std::to_string(c.imputed) +
                                 " missing genotypes (the first: sample s1, site rs5) have no probabilities here"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_NE(r.err.find("tovik: warning: " + vcf +
                             ": site rs5 has no genotype; it is imputed with allele "
                             "frequency 0.5\n"),
                  std::string::npos)
            << r.err;
    }
}

// --id-delim _: "f2_i_3" is FID f2, IID i_3; rows match on both, so f9 i1
// is another individual than f1 i1.
TEST(VcfInput, SampleNamesSplitIntoFidAndIid) {
    testing::TempDir dir;
    dir.write("d.vcf",
              "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
              "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
              "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tf1_i1\tf1_i2\tf2_i_3\n"
              "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n");
    dir.write("d.pheno", "FID IID t\nf9 i1 7\nf2 i_3 3\nf1 i2 2\nf1 i1 1\n");
    InputOptions o;
    o.vcf = dir.path() + "/d.vcf";
    o.pheno = dir.path() + "/d.pheno";
    o.id_delim = '_';
    const StudyInput in = load_study(o);
    EXPECT_EQ(in.individual_ids, (std::vector<std::string>{"f1 i1", "f1 i2", "f2 i_3"}));
    EXPECT_EQ(in.columns[0], (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(in.columns[1], (std::vector<float>{2, 3, 1}));
    EXPECT_TRUE(in.warnings.empty());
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

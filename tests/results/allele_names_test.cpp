// Genotypes by their alleles: the codes the PLINK and VCF readers make,
// named through the sites they report, against what the files say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "results/study_info.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

const std::string kFixtures = std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/io/";

// Each individual's genotype of SNP s, named from its code.
std::vector<std::string> named(const io::StudyInput& in, int s) {
    StudyInfo info;
    info.snps = in.nr_snp;
    info.snp_sites = in.snp_sites;
    std::vector<std::string> out;
    for (float code : in.columns[static_cast<std::size_t>(s) + 1])
        out.push_back(code == 0 ? "missing" : info.genotype(s, static_cast<int>(code)));
    return out;
}

TEST(AlleleNames, PlinkWrittenHere) {
    TempDir dir;
    // One SNP, A1 = T (column 5), A2 = C; the .bed byte 0x78 holds, first
    // individual in the lowest bits: 00 (homozygous A1: T/T), 10
    // (heterozygous), 11 (homozygous A2: C/C), 01 (missing).
    dir.write("s.bim", "22\trs9\t0\t16050075\tT\tC\n");
    dir.write("s.fam", "f a 0 0 1 1.5\nf b 0 0 1 2\nf c 0 0 1 3\nf d 0 0 1 4\n");
    dir.write("s.bed", std::string("\x6c\x1b\x01\x78", 4));
    io::InputOptions o;
    o.bfile = dir.path() + "/s";
    const io::StudyInput in = io::load_study(o);
    ASSERT_EQ(in.snp_sites.size(), 1u);
    EXPECT_EQ(in.snp_sites[0].chr, "22");
    EXPECT_EQ(in.snp_sites[0].pos, 16050075);
    EXPECT_EQ(in.snp_sites[0].a1, "T");
    EXPECT_EQ(in.snp_sites[0].a2, "C");
    EXPECT_EQ(named(in, 0), (std::vector<std::string>{"T/T", "C/T", "C/C", "missing"}));
}

// tiny.bed/.bim, a PLINK 1 binary set in the real format (its bytes are
// decoded by hand in tests/io/plink_test.cpp): rs1 has A1 = A, A2 = G and
// the individuals i1, i2, i4, i5 (i3 has no trait) A1/A1, A1/A2, missing,
// A1/A2; the second SNP (ID .) A1 = T, A2 = C: A2/A2, A2/A2, A1/A1, missing.
TEST(AlleleNames, PlinkFixture) {
    io::InputOptions o;
    o.bfile = kFixtures + "tiny";
    const io::StudyInput in = io::load_study(o);
    ASSERT_EQ(in.snp_sites.size(), 3u);
    EXPECT_EQ(in.snp_sites[1].chr, "1");
    EXPECT_EQ(in.snp_sites[1].pos, 200);
    EXPECT_EQ(named(in, 0), (std::vector<std::string>{"A/A", "G/A", "missing", "G/A"}));
    EXPECT_EQ(named(in, 1), (std::vector<std::string>{"C/C", "C/C", "T/T", "missing"}));
}

#ifdef TOVIK_HAVE_HTSLIB
TEST(AlleleNames, VcfWrittenHereAndFixture) {
    TempDir dir;
    const std::string vcf = dir.write("s.vcf",
                                      "##fileformat=VCFv4.2\n##contig=<ID=chr3>\n"
                                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\td\n"
                                      "chr3\t5000\trs5\tCT\tC\t.\tPASS\t.\tGT\t1/1\t0|1\t0/0\t./.\n");
    const std::string pheno = dir.write("s.pheno", "FID IID y\na a 1\nb b 2\nc c 3\nd d 4\n");
    struct Case {
        std::string file, pheno;
        int snp;
        io::SnpSite site;
        std::vector<std::string> genotypes;
    };
    // REF is a2, ALT (the allele GT counts) a1. tiny.vcf's rs1: REF A, ALT
    // G, calls 0/0 0|1 1/1 ./.
    const Case cases[] = {{vcf, pheno, 0, {"chr3", 5000, "C", "CT"}, {"C/C", "CT/C", "CT/CT", "missing"}},
                          {kFixtures + "tiny.vcf",
                           kFixtures + "tiny_vcf.pheno",
                           0,
                           {"1", 100, "G", "A"},
                           {"A/A", "A/G", "G/G", "missing"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        io::InputOptions o;
        o.vcf = c.file;
        o.pheno = c.pheno;
        const io::StudyInput in = io::load_study(o);
        ASSERT_GT(in.snp_sites.size(), static_cast<std::size_t>(c.snp));
        const io::SnpSite& s = in.snp_sites[static_cast<std::size_t>(c.snp)];
        EXPECT_EQ(s.chr, c.site.chr);
        EXPECT_EQ(s.pos, c.site.pos);
        EXPECT_EQ(s.a1, c.site.a1);
        EXPECT_EQ(s.a2, c.site.a2);
        EXPECT_EQ(named(in, c.snp), c.genotypes);
    }
}
#endif

}  // namespace
}  // namespace tovik::testing

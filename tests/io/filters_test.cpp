// PLINK's sample and SNP filters: the exact test of Hardy-Weinberg, the
// --chr lists, the order the filters run in, and the individuals and SNPs
// kept on the fixture of tests/fixtures/filters against plink1.9's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/block_subset.hpp"
#include "io/chromosomes.hpp"
#include "io/hardy_weinberg.hpp"
#include "io/packed_study.hpp"
#include "io/study_filters.hpp"
#include "io/study_input.hpp"
#include "study_files.hpp"
#include "support.hpp"
#include "util/console.hpp"

namespace tovik::io {
namespace {

// Expected p: an exact enumeration in rationals, independent of the
// recurrences (Levene's conditional probability of k heterozygotes),
//   from fractions import Fraction; from math import factorial as f
//   def P(het, h1, h2):
//       n, na, nb = het + h1 + h2, 2 * h1 + het, 2 * h2 + het
//       pr = lambda k: Fraction(f(n) * 2**k * f(na) * f(nb),
//                               f((na - k) // 2) * f(k) * f((nb - k) // 2) * f(2 * n))
//       ks = range(na % 2, min(na, nb) + 1, 2)
//       return float(sum(pr(k) for k in ks if pr(k) <= pr(het)))
TEST(HardyWeinberg, ExactTestMatchesAnExactEnumeration) {
    struct Case {
        std::int64_t het, hom1, hom2;
        double p;
    };
    const Case cases[] = {
        {0, 0, 0, 1.0},  // no call
        {1, 0, 0, 1.0},
        {0, 5, 0, 1.0},   // monomorphic or one het: nothing rarer
        {10, 5, 5, 1.0},  // at equilibrium exactly
        {50, 25, 25, 1.0},
        {0, 10, 10, 1.3403021576354265e-06},  // no heterozygote at p = 0.5
        {20, 0, 0, 8.947138608114572e-06},    // every one heterozygous
        {57, 14, 29, 0.15068007651576143},
        {0, 99, 1, 0.005025125628140704},  // one rare homozygote
        {1, 99, 0, 1.0},
        {30, 60, 10, 0.05885814563252747},
        {2, 50, 48, 5.682532066175698e-27},
        {100, 200, 200, 1.1796484286476192e-43},
    };
    std::vector<double> work;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.het << " " << c.hom1 << " " << c.hom2);
        EXPECT_NEAR(hwe_exact_p(c.het, c.hom1, c.hom2, work), c.p, c.p * 1e-9);
        EXPECT_NEAR(hwe_exact_p(c.het, c.hom2, c.hom1, work), c.p, c.p * 1e-9);  // either allele the rare one
    }
}

TEST(ChromosomeList, ReadsPlinkSyntax) {
    struct Case {
        const char* list;
        std::vector<const char*> in, out;
    };
    const Case cases[] = {
        {"1,3-5", {"1", "3", "4", "5", "chr4"}, {"2", "6", "X", "13"}},
        {"X", {"X", "x", "23", "chrX"}, {"Y", "XY", "1"}},
        {"22-XY", {"22", "X", "Y", "XY", "25"}, {"MT", "21"}},
        {"MT,0", {"M", "MT", "26", "chrM", "0"}, {"1"}},
        {"chr2", {"2", "chr2", "CHR2"}, {"20"}},
        {"GL000192.1", {"GL000192.1"}, {"GL000192", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ChromosomeSet set;
        ASSERT_EQ(parse_chromosome_list(c.list, set), "");
        for (const char* name : c.in) EXPECT_TRUE(set.contains(name)) << name;
        for (const char* name : c.out) EXPECT_FALSE(set.contains(name)) << name;
    }
    ChromosomeSet set;
    ASSERT_EQ(parse_chromosome_list("1-22", set), "");
    EXPECT_EQ(set.size(), 22u);
    for (const char* bad : {"", "1,,2", "1,", "5-3", "1-", "-3", "1-foo", "Y-X"})
        EXPECT_NE(parse_chromosome_list(bad, set), "") << "'" << bad << "'";
}

// Ten samples, four SNPs (codes 0 missing, 1, 2, 3):
//   sample 0 misses SNPs 0, 1 and 2 (3 of 4 > --mind 0.5) and holds the
//   only copies of the counted allele at SNP 3 (code 3);
//   SNP 0 misses sample 1 too: 2 of 10 (> --geno 0.15) before --mind, 1 of 9
//   after it;
//   SNP 3's minor allele frequency is 2/20 = 0.1 before --mind, 0 after.
// Run in PLINK's order, --mind removes sample 0, --geno keeps SNP 0 and
// --maf 0.05 removes SNP 3; run in another order, they would not.
GenotypeBlock order_block(bool packed) {
    const int codes[4][10] = {{0, 0, 1, 2, 1, 2, 1, 2, 1, 1},
                              {0, 1, 2, 1, 2, 1, 2, 1, 2, 1},
                              {0, 2, 1, 2, 1, 2, 1, 2, 1, 2},
                              {3, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    GenotypeBlock b;
    b.label = "order.bed";
    for (int i = 0; i < 10; ++i) b.samples.push_back("F I" + std::to_string(i)), b.sample_lines.push_back(i + 1);
    if (packed) b.packed = PackedGenotypes(10, 4);
    for (int s = 0; s < 4; ++s) {
        b.snp_names.push_back("s" + std::to_string(s));
        b.snp_sites.push_back({"1", 100 * (s + 1), "A", "G"});
        if (!packed) b.codes.emplace_back(codes[s], codes[s] + 10);
        for (int i = 0; i < 10; ++i)
            if (packed) b.packed.set(i, s, codes[s][i]);
    }
    b.missing.push_back({0, 3, {0.1f, 0.2f, 0.7f}});
    b.missing.push_back({5, 1, {0.3f, 0.3f, 0.4f}});
    return b;
}

HweSamples everyone(const std::vector<char>& alive) { return {alive, "all"}; }

Threshold given(const char* text) { return {text, std::stod(text)}; }

TEST(StudyFilters, RunInPlinksOrderOnEitherLayout) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "codes");
        GenotypeBlock b = order_block(packed);
        StudyFilters f;
        f.mind = given("0.5");
        f.geno = given("0.15");
        f.maf = given("0.05");
        std::vector<std::string> notes;
        filter_by_genotypes(b, f, everyone, notes);
        EXPECT_EQ(notes, (std::vector<std::string>{"tovik: --mind 0.5: 1 of 10 individuals removed",
                                                   "tovik: --geno 0.15: 0 of 4 SNPs removed",
                                                   "tovik: --maf 0.05: 1 of 4 SNPs removed"}));
        EXPECT_EQ(b.snp_names, (std::vector<std::string>{"s0", "s1", "s2"}));
        ASSERT_EQ(b.samples.size(), 9u);
        EXPECT_EQ(b.samples.front(), "F I1");
        // The codes follow: sample 1 (now 0) misses SNP 0, and the cell of
        // sample 5 at SNP 1 keeps its probabilities, renumbered.
        const int first[3] = {0, 1, 2};
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(packed ? b.packed.get(0, s) : b.codes[static_cast<std::size_t>(s)][0], first[s]);
        ASSERT_EQ(b.missing.size(), 1u);
        EXPECT_EQ(b.missing[0].individual, 4);
        EXPECT_EQ(b.missing[0].snp, 1);
        if (packed) {
            EXPECT_EQ(b.packed.individuals(), 9);
            EXPECT_EQ(b.packed.snps(), 3);
        }
    }
}

TEST(StudyFilters, HweCountsTheSamplesItIsGiven) {
    // SNP 2 made all heterozygous in samples 2 .. 9 and homozygous (1, 3)
    // in samples 0 and 1: p of (8, 0, 0) is 0.02533 (the enumeration
    // above), of (8, 1, 1) 0.1998. At --hwe 0.05 the SNP goes when the
    // test counts samples 2 .. 9 (the controls) and stays when it counts
    // all ten; the other SNPs have p >= 0.5 either way.
    const auto controls = [](const std::vector<char>& alive) {
        std::vector<char> s = alive;
        s[0] = s[1] = 0;
        return HweSamples{s, "the 8 controls"};
    };
    StudyFilters f;
    f.hwe = given("0.05");
    for (const bool in_controls : {true, false}) {
        GenotypeBlock b = order_block(false);
        b.codes[2] = {1, 3, 2, 2, 2, 2, 2, 2, 2, 2};
        std::vector<std::string> notes;
        if (in_controls) filter_by_genotypes(b, f, controls, notes);
        else filter_by_genotypes(b, f, everyone, notes);
        EXPECT_EQ(b.snp_names.size(), in_controls ? 3u : 4u);
        if (in_controls) {
            EXPECT_EQ(notes, (std::vector<std::string>{
                                 "tovik: --hwe 0.05: 1 of 4 SNPs removed (the exact test in the 8 controls)"}));
        }
    }
}

// A share equal to the threshold is kept, as plink1.9 keeps it: ten
// samples, SNP t0 missing 1 (0.1), t1 one heterozygote (minor allele
// frequency 1/20 = 0.05), t2 missing 3 (0.3), t3 none; sample 0 misses 2
// of the 4 (0.5). plink1.9 on these as a .bed kept t0 t1 t3 at --geno 0.1
// and at --geno 0.29999999, every SNP at --geno 0.3 and at --maf 0.05, and
// every sample at --mind 0.5.
TEST(StudyFilters, ThresholdsKeepTiesAsPlinkDoes) {
    const std::vector<std::vector<std::uint8_t>> codes = {{0, 1, 1, 1, 1, 2, 2, 2, 2, 2},
                                                          {2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                                          {0, 0, 0, 2, 2, 2, 2, 2, 2, 2},
                                                          {3, 2, 1, 1, 1, 1, 1, 1, 1, 1}};
    struct Case {
        const char* option;
        const char* value;
        std::vector<std::string> snps;
        std::size_t samples;
    };
    const std::vector<std::string> all = {"t0", "t1", "t2", "t3"};
    const Case cases[] = {
        {"--geno", "0.1", {"t0", "t1", "t3"}, 10},
        {"--geno", "0.29999999", {"t0", "t1", "t3"}, 10},
        {"--geno", "0.3", all, 10},
        {"--maf", "0.05", all, 10},
        {"--mind", "0.5", all, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        GenotypeBlock b;
        b.label = "ties.bed";
        for (int i = 0; i < 10; ++i) b.samples.push_back("F I" + std::to_string(i)), b.sample_lines.push_back(i + 1);
        b.codes = codes;
        b.snp_names = all;
        b.snp_sites.assign(4, {"1", 1, "A", "G"});
        StudyFilters f;
        Threshold& t = std::string(c.option) == "--geno" ? f.geno : std::string(c.option) == "--maf" ? f.maf : f.mind;
        t = given(c.value);
        std::vector<std::string> notes;
        filter_by_genotypes(b, f, everyone, notes);
        EXPECT_EQ(b.snp_names, c.snps);
        EXPECT_EQ(b.samples.size(), c.samples);
    }
}

// 29 missing of 100 at --geno 0.29, where 0.29 x 100 rounds to
// 28.999999999999996 in double: plink1.9 keeps the SNP (checked on a .bed
// of these codes), so must tovik.
TEST(StudyFilters, AShareEqualToTheThresholdSurvivesRounding) {
    GenotypeBlock b;
    b.label = "round.bed";
    for (int i = 0; i < 100; ++i) b.samples.push_back("F I" + std::to_string(i)), b.sample_lines.push_back(i + 1);
    b.codes = {std::vector<std::uint8_t>(100, 2)};
    std::fill_n(b.codes[0].begin(), 29, 0);
    b.snp_names = {"u0"};
    b.snp_sites = {{"1", 1, "A", "G"}};
    StudyFilters f;
    f.geno = given("0.29");
    std::vector<std::string> notes;
    filter_by_genotypes(b, f, everyone, notes);
    EXPECT_EQ(notes, (std::vector<std::string>{"tovik: --geno 0.29: 0 of 1 SNPs removed"}));
}

TEST(StudyFilters, NumbersWithThousandsSeparators) {
    EXPECT_EQ(with_thousands(0), "0");
    EXPECT_EQ(with_thousands(999), "999");
    EXPECT_EQ(with_thousands(1204), "1,204");
    EXPECT_EQ(with_thousands(26526), "26,526");
    EXPECT_EQ(with_thousands(1234567), "1,234,567");
}

// The fixture and plink1.9's lists (tests/fixtures/filters/make_expected.sh).
const std::string kDir = std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/filters/";

std::vector<std::string> lines_of(const std::string& path, bool two_fields) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string a, b;
    while (in >> a) {
        if (two_fields) in >> b, a += " " + b;
        out.push_back(a);
    }
    return out;
}

// plink1.9 keeps the individuals of a missing phenotype; tovik leaves them
// out of the analysis after the filters.
std::vector<std::string> with_phenotype(const std::vector<std::string>& ids) {
    std::ifstream fam(kDir + "study.fam");
    std::set<std::string> missing;
    std::string fid, iid, father, mother, sex, pheno;
    while (fam >> fid >> iid >> father >> mother >> sex >> pheno)
        if (pheno == "-9") missing.insert(fid + " " + iid);
    std::vector<std::string> out;
    for (const std::string& id : ids)
        if (!missing.count(id)) out.push_back(id);
    return out;
}

TEST(StudyFilters, KeepWhatPlinkKeepsOnTheFixture) {
    InputOptions qc;
    qc.bfile = kDir + "study";
    qc.filters.keep = kDir + "keep.txt";
    qc.filters.remove = kDir + "remove.txt";
    qc.filters.mind = given("0.1");
    qc.filters.geno = given("0.1");
    qc.filters.hwe = given("1e-4");
    qc.filters.maf = given("0.05");
    const auto snps = lines_of(kDir + "expected_qc.snps.txt", false);
    const auto individuals = with_phenotype(lines_of(kDir + "expected_qc.individuals.txt", true));
    ASSERT_EQ(snps.size(), 698u);
    const StudyInput codes = load_study(qc);
    EXPECT_EQ(codes.snp_names, snps);
    EXPECT_EQ(codes.individual_ids, individuals);
    EXPECT_EQ(codes.filter_notes,
              (std::vector<std::string>{
                  "tovik: --keep " + qc.filters.keep + ": 42 of 300 individuals removed",
                  "tovik: --remove " + qc.filters.remove + ": 4 of 258 individuals removed",
                  "tovik: --mind 0.1: 11 of 254 individuals removed", "tovik: --geno 0.1: 108 of 1,200 SNPs removed",
                  "tovik: --hwe 1e-4: 68 of 1,092 SNPs removed (the exact test in the 114 controls)",
                  "tovik: --maf 0.05: 326 of 1,024 SNPs removed"}));
    const PackedStudy packed = load_packed_study(qc);
    EXPECT_EQ(packed.snp_names, snps);
    EXPECT_EQ(packed.individual_ids, individuals);
    EXPECT_EQ(packed.filter_notes, codes.filter_notes);
    // The same codes in both layouts.
    ASSERT_EQ(packed.individuals(), static_cast<std::int64_t>(individuals.size()));
    for (std::size_t s = 0; s < snps.size(); s += 37)
        for (std::size_t i = 0; i < individuals.size(); ++i)
            ASSERT_EQ(packed.genotypes.get(static_cast<std::int64_t>(i), static_cast<std::int64_t>(s)),
                      codes.columns[1 + s][i]);

    InputOptions region;
    region.bfile = kDir + "study";
    region.filters.chr = "5";
    ASSERT_EQ(parse_chromosome_list("5", region.filters.chromosomes), "");
    region.filters.from_bp = 20000, region.filters.from_text = "20000";
    region.filters.to_bp = 80000, region.filters.to_text = "80000";
    region.filters.maf = given("0.2");
    const StudyInput r = load_study(region);
    EXPECT_EQ(r.snp_names, lines_of(kDir + "expected_region.snps.txt", false));
    EXPECT_EQ(r.filter_notes.front(), "tovik: --chr 5 --from-bp 20000 --to-bp 80000: 1,140 of 1,200 SNPs removed");
}

// A VCF read with --gp (tests/study_files.hpp): --keep matches a sample by
// the IID, the second column; --geno 0.4 keeps only site v3 (a cell is
// missing where the code is 0 or, GP too flat, i % 4 == 0: 26 of 70 at
// v3, 32 or more elsewhere), and the cells fixed by GP are counted over
// the kept site and individuals only (code != 0, i % 4 != 0).
TEST(StudyFilters, VcfSamplesByIidAndGpCellsOfTheKeptSites) {
    if (!vcf_supported()) GTEST_SKIP() << "built without htslib";
    using namespace tovik::testing::study_files;
    tovik::testing::TempDir dir;
    const int n = 70, snps = 6;
    write_vcf(dir, n, snps, false);
    std::string keep;
    for (int i = 0; i < n; ++i)
        if (i % 5 != 0) keep += "anyfid " + iid(i) + " note\n";
    InputOptions o;
    o.vcf = dir.path() + "/v.vcf";
    o.gp = true;
    use_tables(dir, n, o);
    o.filters.keep = dir.write("keep.txt", keep);
    o.filters.geno = given("0.4");
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "codes");
        const StudyInput codes = packed ? StudyInput{} : load_study(o);
        const PackedStudy p = packed ? load_packed_study(o) : PackedStudy{};
        const auto& ids = packed ? p.individual_ids : codes.individual_ids;
        EXPECT_EQ(packed ? p.snp_names : codes.snp_names, (std::vector<std::string>{"v3"}));
        std::int64_t fixed = 0;
        std::size_t expected_ids = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 5 == 0 || absent(i) || no_trait(i) || no_factor(i, n)) continue;
            ASSERT_LT(expected_ids, ids.size());
            EXPECT_EQ(ids[expected_ids++], iid(i));
            fixed += code(3, i) != 0 && i % 4 != 0;
        }
        EXPECT_EQ(ids.size(), expected_ids);
        EXPECT_EQ(packed ? p.cells_fixed_by_gp : codes.cells_fixed_by_gp, fixed);
    }
}

std::string error_of(const InputOptions& o) {
    try {
        load_study(o);
    } catch (const UserError& e) {
        return e.message;
    }
    return "";
}

TEST(StudyFilters, BadListsAndEmptyResultsAreErrorsNamingTheOption) {
    tovik::testing::TempDir dir;
    const std::string one_field = dir.write("one.txt", "F1 I1\nF1\n");
    struct Case {
        std::string keep, remove, chr;
        double mind;
        std::string message;
    };
    const Case cases[] = {
        {dir.path() + "/none.txt", "", "", -1,
         dir.path() + "/none.txt: cannot read the --keep file: No such file or directory"},
        {one_field, "", "", -1,
         one_field + ":2: the line holds one field; a line of a --keep file starts with FID and IID"},
        {"", one_field, "", -1,
         one_field + ":2: the line holds one field; a line of a --remove file starts with FID and IID"},
        {dir.write("other.txt", "A B\n"), "", "", -1,
         "--keep " + dir.path() + "/other.txt: no individual of " + kDir +
             "study.bed is left (none of its 300 is in the file; matched by FID and IID)"},
        {"", "", "7", -1, "--chr 7: no SNP is left (all 1,200 removed)"},
        {"", "", "", 0, "--mind 0: no individual is left (all 300 removed)"},
    };
    for (const Case& c : cases) {
        InputOptions o;
        o.bfile = kDir + "study";
        o.filters.keep = c.keep;
        o.filters.remove = c.remove;
        if (!c.chr.empty()) {
            o.filters.chr = c.chr;
            ASSERT_EQ(parse_chromosome_list(c.chr, o.filters.chromosomes), "");
        }
        if (c.mind >= 0) o.filters.mind = {"0", c.mind};
        EXPECT_EQ(error_of(o), c.message);
    }
}

}  // namespace
}  // namespace tovik::io

// The packed study: the codes of every kept individual as the fixture
// wrote them, and everything else (trait, factors, covariates, missing cells
// with probabilities, names, warnings, errors) as load_study gives it, on
// PLINK and VCF files with missing calls and individuals left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/packed_study.hpp"
#include "io/study_input.hpp"
#include "study_files.hpp"
#include "support.hpp"
#include "util/console.hpp"

namespace tovik::io {
namespace {

using testing::TempDir;
using namespace testing::study_files;

// Takes the StudyInput as the reference and compares the packed study with it field by field.
// StudyInput keeps all values in one list of columns: the trait at 0, then nr_snp SNPs, nr_env
// factors and nr_adjust covariates. PackedStudy holds these groups apart, so each group is found
// by its offset. A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_same_study(const StudyInput& a, const PackedStudy& b) {
    EXPECT_EQ(b.label, a.label);
    // The counts must agree before the loops, which take their bounds from one study and index the
    // other.
    ASSERT_EQ(b.individuals(), static_cast<std::int64_t>(a.individual_ids.size()));
    ASSERT_EQ(b.snps(), a.nr_snp);
    // The classic study stores a code as a float and the packed one as two bits, so the code is
    // widened before the comparison. ASSERT stops at the first wrong cell, so that one shifted row
    // does not print a line for every cell after it.
    for (int s = 0; s < a.nr_snp; ++s)
        for (std::size_t i = 0; i < a.individual_ids.size(); ++i)
            ASSERT_EQ(static_cast<float>(b.genotypes.get(static_cast<std::int64_t>(i), s)),
                      a.columns[static_cast<std::size_t>(1 + s)][i])
                << "individual " << i << ", SNP " << s;
    EXPECT_EQ(b.trait, a.columns[0]);
    ASSERT_EQ(b.factors.size(), static_cast<std::size_t>(a.nr_env));
    for (int e = 0; e < a.nr_env; ++e)
        EXPECT_EQ(b.factors[static_cast<std::size_t>(e)], a.columns[static_cast<std::size_t>(1 + a.nr_snp + e)]);
    ASSERT_EQ(b.covariates.size(), static_cast<std::size_t>(a.nr_adjust));
    for (int c = 0; c < a.nr_adjust; ++c)
        EXPECT_EQ(b.covariates[static_cast<std::size_t>(c)],
                  a.columns[static_cast<std::size_t>(1 + a.nr_snp + a.nr_env + c)]);
    ASSERT_EQ(b.missing.size(), a.missing.size());
    // The cells are compared by position, so both loaders must list them in the same order, not
    // just hold the same set.
    for (std::size_t k = 0; k < a.missing.size(); ++k) {
        EXPECT_EQ(b.missing[k].individual, a.missing[k].individual) << k;
        EXPECT_EQ(b.missing[k].snp, a.missing[k].snp) << k;
        // The three probabilities must be equal exactly; no rounding difference between the
        // loaders is allowed.
        EXPECT_TRUE(std::equal(a.missing[k].p, a.missing[k].p + 3, b.missing[k].p)) << k;
    }
    EXPECT_EQ(b.cells_called, a.cells_called);
    EXPECT_EQ(b.cells_fixed_by_gp, a.cells_fixed_by_gp);
    EXPECT_EQ(b.individual_ids, a.individual_ids);
    EXPECT_EQ(b.snp_names, a.snp_names);
    ASSERT_EQ(b.snp_sites.size(), a.snp_sites.size());
    for (std::size_t k = 0; k < a.snp_sites.size(); ++k) {
        EXPECT_EQ(b.snp_sites[k].chr, a.snp_sites[k].chr) << k;
        EXPECT_EQ(b.snp_sites[k].pos, a.snp_sites[k].pos) << k;
        EXPECT_EQ(b.snp_sites[k].a1, a.snp_sites[k].a1) << k;
        EXPECT_EQ(b.snp_sites[k].a2, a.snp_sites[k].a2) << k;
    }
    EXPECT_EQ(b.env_names, a.env_names);
    EXPECT_EQ(b.covar_names, a.covar_names);
    EXPECT_EQ(b.warnings, a.warnings);
    EXPECT_EQ(b.binary, a.binary);
    // The names cross here: `trait` in StudyInput describes how the trait was read, which
    // PackedStudy calls `reading`, while `trait` in PackedStudy holds the values themselves.
    EXPECT_EQ(b.reading.path, a.trait.path);
    EXPECT_EQ(b.reading.column, a.trait.column);
    EXPECT_EQ(b.reading.coding, a.trait.coding);
    EXPECT_EQ(b.reading.cases, a.trait.cases);
    EXPECT_EQ(b.reading.controls, a.trait.controls);
    EXPECT_EQ(b.reading.values, a.trait.values);
    EXPECT_EQ(b.reading.missing, a.trait.missing);
    EXPECT_EQ(b.dropped_individuals, a.dropped_individuals);
}

// The codes past the last individual of every SNP are zero, so that word
// operations need no tail mask.
void expect_clear_tail(const PackedGenotypes& g) {
    // Counts the individuals in a last word that is not full. With 61 individuals this is 29, so
    // the shift by 58 leaves the 6 bits of the 3 unused cells. At 0 the last word is full of real
    // codes, and a shift by 0 would wrongly demand that they all be zero.
    const std::int64_t used = g.individuals() % 32;
    if (used == 0) return;
    for (std::int64_t s = 0; s < g.snps(); ++s)
        EXPECT_EQ(g.snp_words(s)[g.words_per_snp() - 1] >> (2 * used), 0u) << "SNP " << s;
}

// One input to load both ways. `tables` adds the separate tables that leave individuals out, and
// `delimited` writes VCF sample names to be split at '_'. An empty `chosen` keeps all SNPs.
struct Case {
    const char* name;
    int n, snps;
    bool vcf, tables, gp, delimited;
    std::vector<std::string> chosen;  // --snps
};

TEST(PackedStudy, EqualsTheStudyOfLoadStudyCellByCell) {
    const Case cases[] = {
        {"plink, tables leave some out", 75, 7, false, true, false, false, {}},
        {"plink, .fam trait, chosen SNPs", 61, 9, false, false, false, false, {"rs7", "rs2", "rs3"}},
        {"plink, one word", 13, 3, false, true, false, false, {}},
        {"vcf, GP of missing calls", 70, 5, true, true, false, false, {}},
        {"vcf --gp", 70, 5, true, true, true, false, {}},
        {"vcf --id-delim", 40, 4, true, true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A build without VCF support still runs the PLINK cases.
        if (c.vcf && !vcf_supported()) continue;
        TempDir dir;
        InputOptions o;
        if (c.vcf) {
            write_vcf(dir, c.n, c.snps, c.delimited);
            o.vcf = dir.path() + "/v.vcf";
            o.gp = c.gp;
            if (c.delimited) o.id_delim = '_';
        } else {
            use_plink(dir, c.n, c.snps, o);
        }
        if (c.tables) use_tables(dir, c.n, o);
        o.snps = c.chosen;
        // Both loaders get the very same options, so any difference in the results comes from the
        // loaders.
        const StudyInput classic = load_study(o);
        const PackedStudy packed = load_packed_study(o);
        expect_same_study(classic, packed);
        expect_clear_tail(packed.genotypes);

        // Independently of load_study: the kept individuals are the
        // fixture's minus those the tables leave out, with its codes.
        std::vector<int> kept;
        // Only the tables leave individuals out here. Without them every individual of the fixture
        // must be kept, and the dropped count must be 0.
        for (int i = 0; i < c.n; ++i)
            if (!c.tables || !(absent(i) || no_trait(i) || no_factor(i, c.n))) kept.push_back(i);
        ASSERT_EQ(packed.individuals(), static_cast<std::int64_t>(kept.size()));
        EXPECT_EQ(packed.dropped_individuals, c.n - static_cast<int>(kept.size()));
        // With --gp a missing call may be fixed by its probabilities, so the fixture's codes are
        // no longer the expected ones. That case rests on the comparison with load_study alone.
        if (!c.gp) {
            std::vector<int> file_snps;
            // Walking the SNPs by number gives file order, whatever the order of the choice: rs7,
            // rs2, rs3 becomes 2, 3, 7. For a VCF, SNP 2 of the fixture is not expected in the
            // study.
            for (int s = 0; s < c.snps; ++s)
                if ((c.chosen.empty() || std::count(c.chosen.begin(), c.chosen.end(), "rs" + std::to_string(s))) &&
                    !(c.vcf && s == 2))
                    file_snps.push_back(s);
            ASSERT_EQ(packed.snps(), static_cast<std::int64_t>(file_snps.size()));
            for (std::size_t k = 0; k < file_snps.size(); ++k)
                for (std::size_t j = 0; j < kept.size(); ++j)
                    ASSERT_EQ(packed.genotypes.get(static_cast<std::int64_t>(j), static_cast<std::int64_t>(k)),
                              code(file_snps[k], kept[j]))
                        << "individual " << kept[j] << ", SNP " << file_snps[k];
        }
        // Every factor's order sorts its values.
        for (std::size_t e = 0; e < packed.factors.size(); ++e) {
            const auto& f = packed.factors[e];
            const auto& order = packed.factor_order[e];
            ASSERT_EQ(order.size(), f.size());
            // Neighbours may be equal, as factor values can repeat. Starting at 1 also leaves an
            // empty order without a comparison.
            for (std::size_t k = 1; k < order.size(); ++k)
                EXPECT_LE(f[static_cast<std::size_t>(order[k - 1])], f[static_cast<std::size_t>(order[k])]);
            // The order must also be a permutation: sorted, it has to read 0, 1, 2, and so on.
            // Without this, an order that repeats one index would pass the check above.
            auto sorted = order;
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<int>(k));
        }
    }
}

// A fault is reported by the packed loader as by load_study.
TEST(PackedStudy, FaultsAreThoseOfLoadStudy) {
    TempDir dir;
    write_plink(dir, 20, 3);
    // Three SNPs of 20 individuals need 3 + 3 * 5 = 18 bytes, far more than are written here. The
    // .bim and .fam beside it are whole, so only the .bed is at fault.
    dir.write("short.bed", "\x6c\x1b\x01\x00");
    dir.write("short.bim", testing::read_file(dir.path() + "/p.bim"));
    dir.write("short.fam", testing::read_file(dir.path() + "/p.fam"));
    // The table is well formed, but its one individual, X Y, is not in the .fam, so no individual
    // can be matched.
    dir.write("nobody.pheno", "FID IID y\nX Y 1\n");
    struct Fault {
        const char* name;
        std::string bfile, pheno;
        const char* part;  // of the message, by hand
    };
    const Fault faults[] = {
        {"truncated .bed", dir.path() + "/short", "", "the file is truncated"},
        {"table of nobody", dir.path() + "/p", dir.path() + "/nobody.pheno", "no individual of the genotype file"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        InputOptions o;
        o.bfile = f.bfile;
        o.pheno = f.pheno;
        // A loader that throws nothing leaves its string empty. Two empty strings would be equal,
        // so the search for the expected part is what proves that the fault was reported at all.
        std::string classic, packed;
        try {
            load_study(o);
        } catch (const UserError& e) {
            // Only UserError is caught; another exception type escapes and fails the test.
            classic = e.message;
        }
        try {
            load_packed_study(o);
        } catch (const UserError& e) {
            packed = e.message;
        }
        EXPECT_NE(classic.find(f.part), std::string::npos) << classic;
        EXPECT_EQ(packed, classic);
    }
}

}  // namespace
}  // namespace tovik::io

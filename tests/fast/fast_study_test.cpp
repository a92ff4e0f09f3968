// The fast study built from a packed reading equals the one built from the
// classic record of the same files, field by field: genotypes, missing cells
// and their probabilities under the record's threshold, factor orders, the
// trait and covariates, and the constants and priors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fast/study.hpp"
#include "io/packed_study.hpp"
#include "io/study_input.hpp"
#include "study_files.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using namespace study_files;

// The record as a run reads it: the reader's columns and probabilities,
// then the missing-genotype rule where the settings use it.
std::unique_ptr<Matrix> record_of(Harness& h, const io::StudyInput& in, bool use_probabilities, float threshold) {
    h.set = small_settings(static_cast<int>(in.individual_ids.size()), in.nr_snp, in.nr_env, in.nr_adjust);
    h.set.binary_trait = in.binary ? 1 : 0;
    h.set.use_missing_file = use_probabilities ? 1.0f : 0.0f;
    h.set.missing_threshold = threshold;
    h.set.the_filename = in.label;
    auto prepared = std::make_shared<PreparedStudy>();
    prepared->columns = in.columns;
    prepared->source = in.label;
    for (const io::MissingCell& c : in.missing) prepared->missing.push_back({c.individual, c.snp, c.p[0], c.p[1], c.p[2]});
    h.set.prepared = std::move(prepared);
    auto m = std::make_unique<Matrix>(0, h.rg, h.set, h.con);
    m->make_from_settings();
    if (use_probabilities) m->open_missingfile(threshold);
    return m;
}

void expect_same(const fast::Study& a, const fast::Study& b) {
    EXPECT_EQ(b.n, a.n);
    EXPECT_EQ(b.nr_snp, a.nr_snp);
    EXPECT_EQ(b.nr_env, a.nr_env);
    EXPECT_EQ(b.nr_adjust, a.nr_adjust);
    EXPECT_EQ(b.P, a.P);
    ASSERT_EQ(b.genotypes.words_per_snp(), a.genotypes.words_per_snp());
    for (int s = 0; s < a.nr_snp; ++s)
        for (std::int64_t k = 0; k < a.genotypes.words_per_snp(); ++k)
            ASSERT_EQ(b.genotypes.snp_words(s)[k], a.genotypes.snp_words(s)[k]) << "SNP " << s << ", word " << k;
    EXPECT_EQ(b.missing_snps, a.missing_snps);
    EXPECT_EQ(b.snp_cells, a.snp_cells);
    EXPECT_EQ(b.cell_individual, a.cell_individual);
    EXPECT_EQ(b.cell_prob, a.cell_prob);
    EXPECT_EQ(b.cell_has_prob, a.cell_has_prob);
    EXPECT_EQ(b.factor_order, a.factor_order);
    EXPECT_EQ(b.factor_sorted, a.factor_sorted);
    EXPECT_EQ(b.env_min, a.env_min);
    EXPECT_EQ(b.env_max, a.env_max);
    EXPECT_EQ(b.trait, a.trait);
    EXPECT_EQ(b.covariate, a.covariate);
    EXPECT_EQ(b.trait_min, a.trait_min);
    EXPECT_EQ(b.trait_max, a.trait_max);
    EXPECT_EQ(b.average_mean, a.average_mean);
    EXPECT_EQ(b.midrange, a.midrange);
    EXPECT_EQ(b.kappa, a.kappa);
    EXPECT_EQ(b.max_active, a.max_active);
    EXPECT_EQ(b.max_riskset, a.max_riskset);
    EXPECT_EQ(b.min_riskset, a.min_riskset);
    EXPECT_EQ(b.higher_mean, a.higher_mean);
    EXPECT_EQ(b.binary, a.binary);
    EXPECT_EQ(b.allow_four, a.allow_four);
    EXPECT_EQ(b.use_midrange, a.use_midrange);
    EXPECT_EQ(b.use_missing_file, a.use_missing_file);
    EXPECT_EQ(b.prior_only, a.prior_only);
    EXPECT_EQ(b.the_max_varians, a.the_max_varians);
    EXPECT_EQ(b.var_change, a.var_change);
    EXPECT_EQ(b.start_varians, a.start_varians);
    EXPECT_EQ(b.mean_update_ratio, a.mean_update_ratio);
    EXPECT_EQ(b.filename, a.filename);
    EXPECT_EQ(b.optionfile, a.optionfile);
    EXPECT_EQ(b.log_prior_slots, a.log_prior_slots);
    EXPECT_EQ(b.log_prior_conditions, a.log_prior_conditions);
}

struct Case {
    const char* name;
    int n, snps;
    bool vcf, tables, probabilities;
    float threshold;
    // Missing cells with probabilities, and cells the threshold fixes.
    bool with_prob, fixed;
};

TEST(FastStudy, FromAPackedReadingEqualsTheRecordsStudy) {
    const Case cases[] = {
        {"plink with tables", 75, 7, false, true, false, 0.9f, false, false},
        {"plink, .fam trait, one word", 13, 3, false, false, false, 0.9f, false, false},
        {"vcf with probabilities", 70, 5, true, true, true, 0.9f, true, false},
        {"vcf, threshold fixes cells", 70, 5, true, true, true, 0.45f, false, true},
        {"vcf, probabilities not used", 70, 5, true, true, false, 0.45f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.vcf && !io::vcf_supported()) continue;
        TempDir dir;
        io::InputOptions o;
        if (c.vcf) {
            write_vcf(dir, c.n, c.snps, false);
            o.vcf = dir.path() + "/v.vcf";
        } else {
            use_plink(dir, c.n, c.snps, o);
        }
        if (c.tables) use_tables(dir, c.n, o);
        Harness h;
        const auto m = record_of(h, io::load_study(o), c.probabilities, c.threshold);
        const fast::Study expected(*m);
        io::PackedStudy packed = io::load_packed_study(o);
        const std::size_t cells = packed.missing.size();
        const fast::Study got(std::move(packed), *m);
        expect_same(expected, got);
        ASSERT_FALSE(expected.missing_snps.empty());
        bool any_prob = false;
        for (auto p : expected.cell_has_prob) any_prob = any_prob || p != 0;
        EXPECT_EQ(any_prob, c.with_prob);
        // The fixture's probabilities 0.2, 0.5, 0.3: a threshold of 0.45
        // fixes each such cell as genotype 2.
        if (c.fixed) {
            ASSERT_GT(cells, 0u);
            std::size_t missing = 0;
            for (std::size_t k = 0; k < expected.missing_snps.size(); ++k)
                missing += static_cast<std::size_t>(expected.snp_cells[k + 1] - expected.snp_cells[k]);
            std::size_t zeros = 0;
            for (int s = 0; s < expected.nr_snp; ++s)
                for (std::int64_t i = 0; i < expected.n; ++i) zeros += got.genotypes.get(i, s) == 0 ? 1 : 0;
            EXPECT_EQ(zeros, missing);
        }
    }
}

TEST(FastStudy, APackedReadingOfAnotherSizeIsRefused) {
    TempDir dir;
    write_plink(dir, 20, 3);
    io::InputOptions o;
    o.bfile = dir.path() + "/p";
    Harness h;
    const auto m = record_of(h, io::load_study(o), false, 0.9f);
    o.snps = {"rs0", "rs1"};
    EXPECT_THROW(fast::Study(io::load_packed_study(o), *m), std::invalid_argument);
}

}  // namespace
}  // namespace tovik::testing

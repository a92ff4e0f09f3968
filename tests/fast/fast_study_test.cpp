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
#include "run/fast_run.hpp"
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
    for (const io::MissingCell& c : in.missing)
        prepared->missing.push_back({c.individual, c.snp, c.p[0], c.p[1], c.p[2]});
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
    ASSERT_EQ(b.genotypes().words_per_snp(), a.genotypes().words_per_snp());
    for (int s = 0; s < a.nr_snp; ++s)
        for (std::int64_t k = 0; k < a.genotypes().words_per_snp(); ++k)
            ASSERT_EQ(b.genotypes().snp_words(s)[k], a.genotypes().snp_words(s)[k]) << "SNP " << s << ", word " << k;
    EXPECT_EQ(b.missing_snps, a.missing_snps);
    EXPECT_EQ(b.snp_cells, a.snp_cells);
    EXPECT_EQ(b.cell_individual, a.cell_individual);
    EXPECT_EQ(b.cell_prob, a.cell_prob);
    EXPECT_EQ(b.prob_cells, a.prob_cells);
    EXPECT_EQ(b.uncovered, a.uncovered);
    EXPECT_EQ(b.first_uncovered_individual, a.first_uncovered_individual);
    EXPECT_EQ(b.first_uncovered_snp, a.first_uncovered_snp);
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
    EXPECT_EQ(b.max_sd, a.max_sd);
    EXPECT_EQ(b.sd_step, a.sd_step);
    EXPECT_EQ(b.start_sd, a.start_sd);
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
        use_genotypes(dir, c.vcf, c.n, c.snps, o);
        if (c.tables) use_tables(dir, c.n, o);
        Harness h;
        const auto m = record_of(h, io::load_study(o), c.probabilities, c.threshold);
        const fast::Study expected(*m);
        const auto packed = std::make_shared<const io::PackedStudy>(io::load_packed_study(o));
        const std::size_t cells = packed->missing.size();
        const fast::Study got(packed, *m);
        expect_same(expected, got);
        // The codes are the reading's own, unless the threshold fixed some
        // (then a copy, and the reading keeps its missing codes).
        EXPECT_EQ(&got.genotypes() == &packed->genotypes, !c.fixed);
        ASSERT_FALSE(expected.missing_snps.empty());
        EXPECT_EQ(!expected.prob_cells.empty(), c.with_prob);
        EXPECT_EQ(expected.prob_cells.size(), expected.cell_prob.size());
        // The fixture's probabilities 0.2, 0.5, 0.3: a threshold of 0.45
        // fixes each such cell as genotype 2.
        if (c.fixed) {
            ASSERT_GT(cells, 0u);
            std::size_t missing = 0;
            for (std::size_t k = 0; k < expected.missing_snps.size(); ++k)
                missing += static_cast<std::size_t>(expected.snp_cells[k + 1] - expected.snp_cells[k]);
            std::size_t zeros = 0;
            for (int s = 0; s < expected.nr_snp; ++s)
                for (std::int64_t i = 0; i < expected.n; ++i) zeros += got.genotypes().get(i, s) == 0 ? 1 : 0;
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
    EXPECT_THROW(fast::Study(std::make_shared<const io::PackedStudy>(io::load_packed_study(o)), *m),
                 std::invalid_argument);
}

// Run 0's imputed codes (one per missing cell) make the study of the record
// that took them as observed genotypes: what the permutation runs start
// from, without a copy of the record.
TEST(FastStudy, ImputedCodesGiveTheStudyOfTheRecordThatAdoptedThem) {
    const int n = 70, snps = 6;
    TempDir dir;
    io::InputOptions o;
    use_plink(dir, n, snps, o);
    use_tables(dir, n, o);
    Harness h;
    const auto m = record_of(h, io::load_study(o), false, 0.9f);
    FastStudies studies;
    const auto read = studies.get(0, 0, *m);
    ASSERT_FALSE(read->missing_snps.empty());
    EXPECT_THROW(studies.get(0, 1, *m), std::logic_error);
    // A code for every cell by a rule of its own: 1, 2, 3, 1, ...
    std::vector<std::uint8_t> codes(read->cell_individual.size());
    for (std::size_t c = 0; c < codes.size(); ++c) codes[c] = static_cast<std::uint8_t>(1 + c % 3);
    Matrix adopted(*m);
    for (std::size_t k = 0; k < read->missing_snps.size(); ++k)
        for (auto c = read->snp_cells[k]; c < read->snp_cells[k + 1]; ++c)
            adopted.set_data(read->cell_individual[static_cast<std::size_t>(c)], 1 + read->missing_snps[k],
                             static_cast<float>(1 + c % 3));
    const fast::Study expected(adopted);
    EXPECT_TRUE(expected.missing_snps.empty());
    const auto got = studies.add_imputed(0, *m, codes);
    expect_same(expected, *got);
    EXPECT_EQ(studies.get(0, 1, *m), got);
    EXPECT_EQ(studies.add_imputed(0, *m, codes), got);
    // The study as read keeps its missing cells.
    EXPECT_EQ(read->genotypes().get(read->cell_individual[0], read->missing_snps[0]), 0);
    codes.pop_back();
    EXPECT_THROW(fast::Study(*read, codes), std::invalid_argument);
}

// Without a missing genotype the permutation runs start from the study as read.
TEST(FastStudy, WithoutMissingGenotypesThePermutationStudyIsTheStudyAsRead) {
    Harness h;
    h.set = small_settings(8, 2, 1);
    const auto m = make_record(h, kSmallStudy);
    FastStudies studies;
    const auto read = studies.get(3, 0, *m);
    ASSERT_TRUE(read->missing_snps.empty());
    EXPECT_EQ(studies.get(3, 1, *m), read);
    EXPECT_EQ(studies.add_imputed(3, *m, {}), read);
}

}  // namespace
}  // namespace tovik::testing

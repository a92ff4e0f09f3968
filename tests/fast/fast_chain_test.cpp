// The fast sampler's state against the classic record's reading of it: after
// every sweep the record's literal placement (generate_p_riskset_reference)
// of the same conditions and means, and the record's likelihood, must be
// the chain's. Then the study it reads, and panels beyond the record's
// 31-bit binomials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fast/chain.hpp"
#include "fast/study.hpp"
#include "fast/planted_study.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// One kind of study for the comparison. The name becomes part of the GoogleTest test name, so it
// may hold letters, digits and underscores only.
struct Case {
    const char* name;
    bool binary;
    int higher_mean, adjust, missing_every, allow_four;
    bool probabilities;  // missing cells with probabilities from a file's lines
};

class FastAgainstRecord : public ::testing::TestWithParam<Case> {};

TEST_P(FastAgainstRecord, PlacementAndLikelihoodAreTheRecords) {
    const Case& c = GetParam();
    const int n = 70, snps = 5, envs = 2;
    Harness h;
    h.set = small_settings(n, snps, envs, c.adjust);
    h.set.binary_trait = c.binary ? 1 : 0;
    h.set.higher_mean = c.higher_mean;
    h.set.max_riskset = 5;
    h.set.the_max_active = 3;
    h.set.start_varians = 2.0f;
    h.set.use_missing_file = c.probabilities ? 1.0f : 0.0f;
    auto m = make_record(h, planted_study(n, snps, envs, c.adjust, c.binary, c.missing_every), c.allow_four);
    if (c.probabilities) {
        std::vector<MissingProbability> cells;
        for (int i = 0; i < n; ++i)
            if (m->data(i, 2) == 0.0f) cells.push_back({i, 1, 0.2f, 0.5f, 0.3f});
        m->apply_missing_probabilities(cells, 0.9f, "test");
    }
    const fast::Study study(*m);
    ASSERT_EQ(study.missing_snps.empty(), c.missing_every == 0);
    fast::Chain chain(study, trait_of(*m), h.rg, h.con);
    chain.start();
    Matrix mirror(*m, h.rg, h.con);
    mirror.trait = chain.trait();
    for (std::size_t k = 0; k < study.missing_snps.size(); ++k)
        for (auto cell = study.snp_cells[k]; cell < study.snp_cells[k + 1]; ++cell)
            EXPECT_GE(chain.imputed(static_cast<std::size_t>(cell)), 1);
    std::vector<std::uint8_t> slots(static_cast<std::size_t>(n));
    int most_sets = 1;
    for (int t = 0; t < 400; ++t) {
        chain.sweep();
        most_sets = std::max(most_sets, chain.nr_riskset());
        mirror_state(chain, mirror, t);
        for (std::size_t k = 0; k < study.missing_snps.size(); ++k)
            for (auto cell = study.snp_cells[k]; cell < study.snp_cells[k + 1]; ++cell)
                mirror.set_data(static_cast<int>(study.cell_individual[static_cast<std::size_t>(cell)]),
                                1 + study.missing_snps[k],
                                static_cast<float>(chain.imputed(static_cast<std::size_t>(cell))));
        mirror.generate_p_riskset_reference();
        chain.slots_of(slots.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(slots[static_cast<std::size_t>(i)], mirror.p_riskset[static_cast<std::size_t>(i)])
                << "individual " << i << " after sweep " << t;
        // What the results see of either engine: the same state.
        if (t % 50 == 0) {
            FastSampleView fv;
            MatrixSampleView mv;
            const ChainSample& a = fv.of(chain, h.con);
            const ChainSample& b = mv.of(mirror);
            ASSERT_EQ(a.nr_riskset, b.nr_riskset);
            ASSERT_EQ(a.nr_parameters(), b.nr_parameters());
            EXPECT_EQ(a.sd, b.sd);
            for (int i = 0; i < n; ++i) ASSERT_EQ(a.riskset[i], b.riskset[i]);
            for (int s = 0; s < a.nr_riskset; ++s) EXPECT_EQ(a.mean[s], b.mean[s]);
            for (int j = 0; j < c.adjust; ++j) EXPECT_EQ(a.adjust[j], b.adjust[j]);
            for (int s = 1; s < a.nr_riskset; ++s) {
                const SlotConditions &x = a.conditions[static_cast<std::size_t>(s)],
                                     &y = b.conditions[static_cast<std::size_t>(s)];
                ASSERT_EQ(x.count, y.count);
                for (int k = 0; k < x.count; ++k) {
                    EXPECT_EQ(x.parameter[k], y.parameter[k]);
                    EXPECT_EQ(x.value[k], y.value[k]);
                }
            }
            for (int j = 0; j < c.adjust; ++j)
                for (int i = 0; i < n; ++i) ASSERT_EQ(a.covariate[j][i], b.covariate[j][i]);
        }
        mirror.calc_p_likelihood();
        // The record sums in float steps; the chain in double.
        ASSERT_NEAR(chain.like(), mirror.p_like, 1e-4 * std::fabs(mirror.p_like) + 1e-3) << "after sweep " << t;
        ASSERT_NEAR(chain.like(), chain.likelihood_from_individuals(), 1e-9 * std::fabs(chain.like()) + 1e-9);
    }
    EXPECT_GE(most_sets, 3) << "the chain never reached two risk sets: the check saw little";
    EXPECT_EQ(h.pauses, 0) << h.out.str();
}

INSTANTIATE_TEST_SUITE_P(Studies, FastAgainstRecord,
                         ::testing::Values(Case{"quantitative", false, 0, 0, 0, 0, false},
                                           Case{"higher_mean_covariates", false, 1, 2, 0, 0, false},
                                           Case{"binary", true, 0, 0, 0, 0, false},
                                           Case{"binary_higher_mean_four", true, 1, 0, 0, 1, false},
                                           Case{"missing", false, 0, 1, 5, 0, false},
                                           Case{"missing_probabilities", false, 1, 0, 4, 0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FastStudy, FactorOrderAndMissingCells) {
    Harness h;
    h.set = small_settings(5, 2, 1);
    // After the first column each row holds SNP 0, SNP 1 and the factor. The zeros at individual 3
    // for SNP 0, and at individuals 0 and 2 for SNP 1, are the missing cells expected below.
    auto m = make_record(h,
                         "1 1 0 4\n"
                         "2 2 3 -1\n"
                         "3 3 0 2.5\n"
                         "4 0 1 2.5\n"
                         "5 1 2 0\n");
    const fast::Study st(*m);
    EXPECT_EQ(st.P, 3);
    // Factor values 4, -1, 2.5, 2.5, 0 in ascending order: -1, 0, 2.5, 2.5, 4.
    EXPECT_EQ(st.factor_order[0], (std::vector<std::int64_t>{1, 4, 2, 3, 0}));
    EXPECT_EQ(st.missing_snps, (std::vector<int>{0, 1}));
    // Cells are grouped by SNP and ordered by individual within each: first 3 for SNP 0, then 0
    // and 2 for SNP 1. That is why the first uncovered individual is not simply the first cell.
    EXPECT_EQ(st.cell_individual, (std::vector<std::int32_t>{3, 0, 2}));
    // No probabilities: all three uncovered, the first by individual is
    // individual 0 (at SNP 1).
    EXPECT_TRUE(st.prob_cells.empty());
    EXPECT_EQ(st.uncovered, 3);
    EXPECT_EQ(st.first_uncovered_individual, 0);
    EXPECT_EQ(st.first_uncovered_snp, 1);
    EXPECT_EQ(st.missing_index(1), 1);
    EXPECT_EQ(st.genotypes().get(2, 0), 3);
    // A missing genotype stays 0 in the packed table.
    EXPECT_EQ(st.genotypes().get(3, 0), 0);
    // log C(3, 2) = log 3.
    EXPECT_NEAR(st.log_choose(2), std::log(3.0), 1e-12);
}

// A SNP without any genotype has no allele frequency to estimate: its
// cells start from frequency 0.5, as the record imputes them, so codes 1, 2
// and 3 come a quarter, a half and a quarter of the time (an estimate of
// 0 / 0 would give code 1 only).
TEST(FastStudy, SnpWithoutGenotypeStartsFromAnEvenFrequency) {
    constexpr int n = 2000;
    Harness h;
    h.set = small_settings(n, 2, 0);
    std::string rows;
    for (int i = 0; i < n; ++i) rows += std::to_string(i % 7) + " 0 " + std::to_string(1 + i % 3) + "\n";
    auto m = make_record(h, rows);
    const fast::Study st(*m);
    ASSERT_EQ(st.missing_snps, (std::vector<int>{0}));
    fast::Chain chain(st, trait_of(*m), h.rg, h.con);
    chain.start();
    int count[4] = {0, 0, 0, 0};
    for (std::size_t c = 0; c < st.cell_individual.size(); ++c) ++count[chain.imputed(c)];
    // Binomial SDs: about 19 for a quarter of 2,000, 22 for a half.
    EXPECT_EQ(count[0], 0);
    EXPECT_NEAR(count[1], n / 4, 100);
    EXPECT_NEAR(count[2], n / 2, 110);
    EXPECT_NEAR(count[3], n / 4, 100);
}

TEST(FastStudy, RefusesCodesItCannotPack) {
    for (const char* bad : {"4", "1.5", "-1"}) {
        Harness h;
        h.set = small_settings(2, 1, 0);
        h.set.the_max_active = 1;
        auto m = make_record(h, std::string("1 1\n2 ") + bad + "\n");
        try {
            const fast::Study st(*m);
            ADD_FAILURE() << "code " << bad << " was taken";
        } catch (const UserError& e) {
            EXPECT_NE(e.message.find("individual 2, SNP 1 holds the genotype code " + std::string(bad)),
                      std::string::npos)
                << e.message;
        }
    }
}

TEST(FastStudy, PanelsPastTheRecordsBinomials) {
    // C(70000, 3) is about 5.7e13, far past 31 bits: the record refuses it,
    // the fast sampler's logarithms do not.
    const int n = 24, snps = 70000;
    Harness h;
    h.set = small_settings(n, snps, 0);
    h.set.the_max_active = 3;
    h.set.prior_only = true;
    std::ostringstream d;
    for (int i = 0; i < n; ++i) {
        d << i % 5;
        // Codes cycle through 1, 2 and 3, so the panel has no missing genotypes.
        for (int q = 0; q < snps; ++q) d << ' ' << 1 + (i + q) % 3;
        d << '\n';
    }
    auto m = make_record(h, d.str());
    const fast::Study st(*m);
    // The product is about 3.4e14, below 2^53, so the doubles hold it exactly and the expected
    // logarithm, about 31.68, is a sound yardstick.
    EXPECT_NEAR(st.log_choose(3), std::log(70000.0 * 69999.0 * 69998.0 / 6.0), 1e-6);
    fast::Chain chain(st, trait_of(*m), h.rg, h.con);
    chain.start();
    int with_three = 0;
    for (int t = 0; t < 2000; ++t) {
        chain.sweep();
        for (int s = 1; s < chain.nr_riskset(); ++s) {
            const int k = chain.nr_active(s);
            with_three += k == 3;
            for (int a = 0; a < k; ++a) {
                // There are no environmental factors here, so every condition must point to one of
                // the SNP columns, and no column may occur twice within a risk set.
                ASSERT_LT(chain.condition(s, a).q, snps);
                for (int b = 0; b < a; ++b) ASSERT_NE(chain.condition(s, a).q, chain.condition(s, b).q);
            }
        }
    }
    // Under the prior about 1/7 of the risk sets have three conditions.
    EXPECT_GT(with_three, 0);
}

}  // namespace
}  // namespace tovik::testing

// A fast null-model permutation run of a quantitative trait: its drawn trait
// and priors are those the record's own draw computes (draw_null_trait), and
// its chain, on the study as read, sweeps exactly as a chain on a study read
// with the drawn trait as its trait: nothing in it reads the study's priors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/chain.hpp"
#include "fast/planted_study.hpp"
#include "fast/study.hpp"
#include "run/fast_run.hpp"
#include "run/task.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

struct Case {
    const char* name;
    RangeBasis basis;
    float coverage;
    int use_midrange, higher_mean;
    bool informed;
    int tempering;
};

// Compares exactly, with no tolerance: both sides must do the same arithmetic on the same drawn
// trait, not merely come close.
void expect_same_priors(const TraitPriors& a, const Matrix& m) {
    EXPECT_EQ(a.trait_min, m.trait_min);
    EXPECT_EQ(a.trait_max, m.trait_max);
    EXPECT_EQ(a.midrange, m.midrange);
    EXPECT_EQ(a.kappa, m.kappa);
    EXPECT_EQ(a.average_mean, m.average_mean);
}

TEST(FastNullModel, ChainTakesTheDrawnTraitsPriors) {
    // Between them the cases take both range bases, full and partial coverage, the midrange on and
    // off, and plain, informed and tempered sweeps, since each may use the priors in its own way.
    const Case cases[] = {
        {"trait basis, coverage 0.9", RangeBasis::Trait, 0.9f, 0, 1, false, 1},
        {"adjusted basis, midrange, informed", RangeBasis::Adjusted, 1.0f, 1, 0, true, 1},
        {"adjusted basis, informed, tempered", RangeBasis::Adjusted, 1.0f, 0, 1, true, 3},
    };
    const int n = 60, snps = 4, envs = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(n, snps, envs, 1);
        h.set.range_basis = c.basis;
        h.set.range_coverage = c.coverage;
        h.set.use_midrange = c.use_midrange != 0;
        h.set.higher_mean = c.higher_mean;
        h.set.max_riskset = 4;
        h.set.the_max_active = 2;
        h.set.start_varians = 1.5f;
        auto m = make_record(h, planted_study(n, snps, envs, 1, false, 0));
        const NullFit fit = fit_null_model(m->trait_values(), m->covariate_columns());
        // A wide null-model SD, so that the drawn trait's range differs from
        // the trait's.
        const double sd = 3 * fit.sd;
        // Starts at 1 because run 0 has no priors of its own, as the second test checks. The run
        // number also shifts the seed, giving 101 and 102.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            // Two generators with one seed: the fast draw and the record's draw must consume the
            // same numbers in the same order to give equal traits.
            Rng fast_draw(100 + run), record_draw(100 + run);
            NullFit wide = fit;
            wide.sd = sd;
            const FastRunTrait drawn = fast_run_trait(*m, PermutationScheme::NullModel, run, wide, fast_draw);
            Matrix record(*m, record_draw, h.con);
            // Replaces the trait and priors in the copy `record` only; `m` keeps the study as
            // read, which the checks below and `as_read` depend on.
            record.draw_null_trait(wide.fitted, wide.sd);
            ASSERT_TRUE(drawn.priors.has_value());
            EXPECT_EQ(drawn.trait, record.trait_values());
            expect_same_priors(*drawn.priors, record);
            // Guards the test itself: if the drawn priors equalled the study's, a chain that
            // wrongly read the study's priors would still pass.
            EXPECT_NE(drawn.priors->trait_max, m->trait_max);
            EXPECT_NE(drawn.priors->average_mean, m->average_mean);

            // The two studies differ in their trait and priors. Chain `a` is handed the drawn
            // priors beside the study as read, while `b` gets no priors argument and has to take
            // them from `as_drawn`.
            const fast::Study as_read(*m), as_drawn(record);
            Rng ra(7), rb(7);
            fast::Chain a(as_read, drawn.trait, *drawn.priors, ra, h.con);
            fast::Chain b(as_drawn, drawn.trait, rb, h.con);
            // Both chains get the same options before start(), and their generators share seed 7,
            // so any later difference must come from the study or the priors.
            for (fast::Chain* ch : {&a, &b}) {
                ch->use_informed(c.informed);
                ch->use_tempering(c.tempering);
                ch->start();
            }
            // The chains are compared after every sweep, so a failure names the first sweep at
            // which they part. The risk set counts are asserted first because the loop over the
            // means uses a's count to index both chains.
            for (int sweep = 0; sweep < 150; ++sweep) {
                a.sweep();
                b.sweep();
                ASSERT_EQ(a.nr_riskset(), b.nr_riskset()) << "sweep " << sweep;
                for (int s = 0; s < a.nr_riskset(); ++s) ASSERT_EQ(a.mean(s), b.mean(s)) << "sweep " << sweep;
                ASSERT_EQ(a.like(), b.like()) << "sweep " << sweep;
                ASSERT_EQ(a.sd(), b.sd()) << "sweep " << sweep;
            }
        }
    }
}

// The other schemes, run 0 and a 0/1 trait's draws keep the study's priors.
TEST(FastNullModel, OnlyQuantitativeDrawsHavePriorsOfTheirOwn) {
    const int n = 40;
    // Two trait kinds, three schemes and two runs make twelve combinations, of which just one
    // expects priors: quantitative trait, run 1, NullModel.
    for (int binary : {0, 1}) {
        Harness h;
        h.set = small_settings(n, 2, 1, 1);
        h.set.binary_trait = binary;
        auto m = make_record(h, planted_study(n, 2, 1, 1, binary != 0, 0));
        const NullFit fit = fit_null_model(m->trait_values(), m->covariate_columns());
        for (PermutationScheme scheme :
             {PermutationScheme::Trait, PermutationScheme::Residuals, PermutationScheme::NullModel})
            for (int run : {0, 1}) {
                // A fresh generator for each combination keeps its draw independent of how many
                // numbers the earlier ones used.
                Rng r(3);
                const bool own = binary == 0 && run == 1 && scheme == PermutationScheme::NullModel;
                EXPECT_EQ(fast_run_trait(*m, scheme, run, fit, r).priors.has_value(), own)
                    << "binary " << binary << " scheme " << static_cast<int>(scheme) << " run " << run;
            }
    }
}

}  // namespace
}  // namespace tovik::testing

// The length of the prior side: under the fast sampler 20 independent draws
// of the prior per counted sample of run 0's chains together; under the
// classic record a --prior-only run of ten times run 0's counted samples
// (its sweeps skip most of the work), as many for a prior-only job.
#include <gtest/gtest.h>

#include <limits>

#include "app/prior_side.hpp"
#include "run/chain.hpp"

namespace tovik::testing {
namespace {

TEST(PriorSide, ItsLengthIsAMultipleOfTheUnpermutedRuns) {
    struct Case {
        const char* what;
        JobSettings::Sampler sampler;
        bool prior_only;
        int runtime, burn_in, sample_rate, chains;
        int multiple, samples;  // by hand: a run's counted samples per chain, or the draws
    };
    using S = JobSettings::Sampler;
    const Case cases[] = {
        // 1,500 counted samples of 10 sweeps after 5,000.
        {"classic record", S::classic, false, 20000, 5000, 10, 1, 10, 15000},
        {"fast sampler", S::fast, false, 20000, 5000, 10, 1, 20, 30000},
        {"fast sampler, 3 chains", S::fast, false, 20000, 5000, 10, 3, 20, 90000},
        {"a prior-only fast job", S::fast, true, 20000, 5000, 10, 1, 20, 30000},
        {"a prior-only job", S::classic, true, 20000, 5000, 10, 1, 1, 1500},
        {"no burn-in", S::classic, false, 300, 0, 1, 1, 10, 3000},
        {"no counted sample", S::classic, false, 100, 200, 1, 1, 10, 0},
        {"no counted sample, fast", S::fast, false, 100, 200, 1, 1, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings set;
        set.runtime = c.runtime;
        set.das_burnin = c.burn_in;
        set.sample_rate = c.sample_rate;
        set.prior_only = c.prior_only;
        set.nr_permutations = 100;
        set.print = 3;
        JobSettings job;
        job.sampler = c.sampler;
        job.chains = c.chains;
        const int multiple = prior_side_multiple(set, job);
        EXPECT_EQ(multiple, c.multiple);
        EXPECT_EQ(prior_side_by_draws(job), c.sampler == S::fast);
        if (prior_side_by_draws(job)) {
            EXPECT_EQ(prior_side_draw_count(set, job), c.samples);
            continue;
        }
        const Settings prior = prior_side_settings(set, multiple);
        EXPECT_EQ(counted_samples(prior), c.samples);
        EXPECT_EQ(prior.das_burnin, c.burn_in);
        EXPECT_TRUE(prior.prior_only);
        EXPECT_EQ(prior.nr_permutations, 0);
        EXPECT_EQ(prior.print, 0);
    }
    // A run near the largest sweep count stays below it.
    Settings set;
    set.runtime = std::numeric_limits<int>::max() - 100;
    set.das_burnin = 0;
    set.sample_rate = 1;
    EXPECT_GE(prior_side_settings(set, 10).runtime, set.runtime);
    EXPECT_LT(prior_side_settings(set, 10).runtime, std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace tovik::testing

// The length of the --prior-only run behind the Bayes factors' prior side:
// its counted samples a multiple of the unpermuted run's, as many as cost
// about one unpermuted run. A prior-only sweep of the classic record skips
// the likelihood, about 0.08 of its sweep's CPU on a 1,000 x 100 SNP study,
// so it makes 10 times the samples; the fast sampler's sweep is mostly
// membership bookkeeping that the prior side needs too (about 0.75 of it),
// so it makes as many; and a job that is itself prior-only as many.
#pragma once
#include "model/settings.hpp"
#include "run/job.hpp"

namespace tovik {

// The multiple of run 0's counted samples the prior side makes.
int prior_side_multiple(const Settings& set, const JobSettings& job);

// `set` as the prior side runs it: prior-only, no permutation run, nothing
// printed, the counted sweeps (after the same burn-in) `multiple` times as
// many, kept below the largest sweep count.
Settings prior_side_settings(const Settings& set, int multiple);

}  // namespace tovik

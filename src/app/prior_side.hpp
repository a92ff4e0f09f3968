// The prior side of the Bayes factors: how often each parameter is a
// condition of a risk set with members under the prior alone.
//
// Under the fast and informed samplers it comes from independent draws of
// the prior (fast/prior_draws.hpp): no chain, no likelihood, no
// autocorrelation, each draw a few bitset ANDs; they make 20 times as many
// samples as run 0's chains count together, whose Monte Carlo error is then
// well below that of run 0's autocorrelated samples, at a small part of
// their CPU (bench/prior-side). Under the classic sampler the prior side is
// a --prior-only run of the record, whose moves sample another law in parts
// (docs/law.md: the last parameter's inclusion, the births under
// higher_mean): its counted samples 10 times run 0's (a prior-only sweep of
// the record skips the likelihood, about 0.08 of its sweep's CPU), or as
// many where the job is itself prior-only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/settings.hpp"
#include "results/inclusion_batches.hpp"
#include "run/job.hpp"

namespace tovik {

// Whether the prior side comes from independent draws (the fast sampler,
// informed or not), not a --prior-only run.
bool prior_side_by_draws(const JobSettings& job);

// The multiple of run 0's counted samples (of all its chains together,
// for the draws; per chain for a run) the prior side makes.
int prior_side_multiple(const Settings& set, const JobSettings& job);

// The number of independent draws of the prior side by draws: the
// multiple of run 0's counted samples of all its chains together.
std::int64_t prior_side_draw_count(const Settings& set, const JobSettings& job);

// `set` as the prior side runs it: prior-only, no permutation run, nothing
// printed, the counted sweeps (after the same burn-in) `multiple` times as
// many, kept below the largest sweep count.
Settings prior_side_settings(const Settings& set, int multiple);

// Each file's prior side from `draws` independent draws of the prior on its
// study (as `set` reads it), from a generator seeded with `seed`; in 20
// batches for the Monte Carlo error.
std::vector<InclusionSide> prior_side_draws(const Settings& set, const std::vector<std::string>& files,
                                            std::uint32_t seed, std::int64_t draws);

}  // namespace tovik

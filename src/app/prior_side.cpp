/*
 * Sizes the prior side of a job and, for the fast sampler, computes it. prior_side_multiple sets
 * the scale for both ways. With draws, prior_side_draw_count turns it into a total and
 * prior_side_draws counts, file by file, which parameters the draws include. For a prior-only run,
 * prior_side_settings stretches the job's own settings by the multiple it is given.
 */
#include "app/prior_side.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>

#include "fast/prior_draws.hpp"
#include "fast/study.hpp"
#include "model/matrix.hpp"
#include "run/chain.hpp"
#include "util/console.hpp"
#include "util/rng.hpp"

namespace tovik {

bool prior_side_by_draws(const JobSettings& job) { return job.sampler == JobSettings::Sampler::fast; }

int prior_side_multiple(const Settings& set, const JobSettings& job) {
    if (prior_side_by_draws(job)) return 20;
    return set.prior_only ? 1 : 10;
}

std::int64_t prior_side_draw_count(const Settings& set, const JobSettings& job) {
    // The product starts in 64 bits so that it cannot overflow an int. 1000 counted samples in 4
    // chains under the fast sampler give 1000 * 4 * 20 = 80000 draws.
    return std::int64_t{counted_samples(set)} * std::max(job.chains, 1) * prior_side_multiple(set, job);
}

Settings prior_side_settings(const Settings& set, int multiple) {
    Settings prior = set;
    prior.prior_only = true;
    prior.nr_permutations = 0;
    prior.print = 0;
    const std::int64_t counted = std::max(set.runtime - set.das_burnin, 0);
    // One sample_rate is kept free below the largest int, so runtime + sample_rate still fits.
    // Burn-in 1000, runtime 11000 and multiple 10 give 1000 + 10000 * 10 = 101000 sweeps.
    const std::int64_t longest = std::numeric_limits<int>::max() - std::int64_t{set.sample_rate};
    prior.runtime = static_cast<int>(std::min<std::int64_t>(set.das_burnin + counted * multiple, longest));
    return prior;
}

std::vector<InclusionSide> prior_side_draws(const Settings& set, const std::vector<std::string>& files,
                                            std::uint32_t seed, std::int64_t draws) {
    std::vector<InclusionSide> sides;
    for (std::size_t f = 0; f < files.size(); ++f) {
        Settings file = set;
        file.the_filename = files[f];
        // The study as the fast sampler reads it, without a word: the job's
        // runs have read and reported it already.
        Rng rg(seed + static_cast<std::uint32_t>(f));
        std::ostringstream quiet;
        Console con(quiet, nullptr, quiet);
        Matrix record(0, rg, file, con);
        record.make_from_settings();
        if (file.use_missing_file != 0.0f) record.open_missingfile(file.missing_threshold);
        // A record without genotypes of its own takes them from the packed ones, so file.prepared
        // must be set in that case.
        const auto study = record.holds_genotypes()
                               ? std::make_unique<const fast::Study>(record)
                               : std::make_unique<const fast::Study>(file.prepared->packed, record);
        fast::PriorDraws prior(*study);
        InclusionSide side;
        side.counted = draws;
        side.included.assign(static_cast<std::size_t>(study->P), 0);
        side.batches = InclusionBatches(draws);
        for (std::int64_t d = 0; d < draws; ++d) {
            const std::vector<int>& in = prior.draw(rg);
            for (int q : in) ++side.included[static_cast<std::size_t>(q)];
            side.batches.add(study->P, in);
        }
        sides.push_back(std::move(side));
    }
    return sides;
}

}  // namespace tovik

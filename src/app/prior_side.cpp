#include "app/prior_side.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tovik {

int prior_side_multiple(const Settings& set, const JobSettings& job) {
    if (set.prior_only) return 1;
    return job.sampler == JobSettings::Sampler::classic ? 10 : 1;
}

Settings prior_side_settings(const Settings& set, int multiple) {
    Settings prior = set;
    prior.prior_only = true;
    prior.nr_permutations = 0;
    prior.print = 0;
    const std::int64_t counted = std::max(set.runtime - set.das_burnin, 0);
    const std::int64_t longest = std::numeric_limits<int>::max() - std::int64_t{set.sample_rate};
    prior.runtime = static_cast<int>(std::min<std::int64_t>(set.das_burnin + counted * multiple, longest));
    return prior;
}

}  // namespace tovik

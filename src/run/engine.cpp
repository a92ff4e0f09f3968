/*
 * Picks a job's engine and drives a chain of either kind through its sweeps. run_sweeps works
 * through the RunChain interface: it offers each sweep boundary to the checkpoint, sweeps, and at
 * sample points updates the tally before telling the observer. The move counts reach the tally
 * only after the last sweep, so a cancelled run leaves them out.
 */
#include "run/engine.hpp"

#include <algorithm>

#include "run/fast_run.hpp"
#include "run/job.hpp"
#include "run/record_chain.hpp"
#include "run/task.hpp"

namespace tovik {

std::shared_ptr<Engine> make_engine(const JobSettings& job) {
    switch (job.sampler) {
        case JobSettings::Sampler::fast: return make_fast_engine();
        case JobSettings::Sampler::classic: break;
    }
    return make_classic_engine();
}

// Codes are small integers that a float holds exactly, so the fast engine's `imputed` can cast
// them back.
std::vector<float> imputed_values(const ImputedStudy& study) {
    if (!study.codes.empty()) return std::vector<float>(study.codes.begin(), study.codes.end());
    return genotype_columns(*study.record);
}

void run_sweeps(RunChain& chain, const Settings& set, const ChainOptions& opt, Console& con, RiskSetTally& tally) {
    // Sized here, before the first sweep: nothing is allocated per sample.
    // A resumed run starts `last_counted` afresh: sample numbers only grow.
    const auto P = static_cast<std::size_t>(std::max(chain.nr_parameters(), 0));
    // A resumed tally that already has the right size keeps its counts.
    if (tally.included.size() != P) tally.included.assign(P, 0);
    std::vector<std::int64_t> last_counted(P, -1);
    RunPosition pos;
    // The saved position brings the move counts of the run's original start, so the differences
    // taken at the end also cover the sweeps before the checkpoint.
    if (opt.resume) {
        pos = *opt.resume;
    } else {
        pos.proposed0 = chain.proposed();
        pos.accepted0 = chain.accepted();
    }
    const bool prints = opt.print_samples || opt.print_blocks;
    for (; pos.t <= set.runtime; ++pos.t) {
        const int t = pos.t;
        // Comes before the cancel test, so the boundary is still reported when the run is about to
        // stop.
        if (opt.boundary) opt.boundary->at(pos, tally);
        if (opt.cancel && opt.cancel->load(std::memory_order_relaxed)) throw Cancelled{};
        chain.sweep(t);
        bool mean_check = true;
        // The counter starts at 1, so sweep 0 is no sample point. With rate 10 and burn-in 20,
        // sweeps 10 and 20 are observed but not counted, and 30 is the first counted one.
        if (pos.sample_counter * set.sample_rate == t) {
            ++pos.sample_counter;
            const bool counted = t > set.das_burnin;
            mean_check = counted;
            const ChainSample& s = chain.view();
            if (counted) {
                const SlotMembers members = chain.members(s);
                // Counted first: this raises tally.counted, which then serves as the sample's
                // unique number below. The - 1 takes off the baseline.
                tally.count(static_cast<std::size_t>(chain.nr_riskset() - 1),
                            static_cast<std::size_t>(members.nonempty - 1));
                count_included(s, members.count, tally.counted, last_counted, tally.included);
                if (prints) chain.print_sample(t, opt.print_samples, opt.print_blocks);
            }
            if (opt.observer) opt.observer->sample(s, t, counted);
        }
        // Burn-in sample points skip this check; the sweeps between sample points do not.
        if (mean_check && (set.higher_mean & 1))
            for (int s = 1; s < chain.nr_riskset(); ++s)
                if (chain.mean(0) > chain.mean(s)) con.pause("fejl med mean");
    }
    for (std::size_t k = 0; k < tally.proposed.size(); ++k) {
        tally.proposed[k] += chain.proposed()[k] - pos.proposed0[k];
        tally.accepted[k] += chain.accepted()[k] - pos.accepted0[k];
    }
}

}  // namespace tovik

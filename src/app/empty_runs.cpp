/*
 * Refuses settings whose runs would count no sample, for study inputs, before any sweep is spent
 * on them. The emptiness itself is decided by counted_samples; the rest works out which setting to
 * blame and words it with its value and source. An empty string means the settings are fine, and
 * refuse_empty_runs turns any other answer into a UserError.
 */
#include "app/empty_runs.hpp"

#include "results/setting_names.hpp"
#include "run/chain.hpp"
#include "util/console.hpp"

namespace tovik {

namespace {
// "burn_in 30000 (--set burn_in)": the setting, its value and its source.
std::string named(const OptionLines& lines, int line, int value) {
    return std::string(setting_of_line(line).name) + " " + std::to_string(value) + " (" +
           line_origin(lines, line, true) + ")";
}
}  // namespace

std::string no_counted_sample(const Settings& set, const OptionLines& lines) {
    if (counted_samples(set) > 0) return "";
    // Samples are taken at sweeps sample_rate, 2 sample_rate, ... up to
    // run_time and counted after burn_in (run_sweeps).
    const std::string burn_in = named(lines, 17, set.das_burnin), run_time = named(lines, 16, set.runtime),
                      rate = named(lines, 18, set.sample_rate);
    const char* none = " a run would count none and give probabilities of no sample";
    if (set.das_burnin >= set.runtime)
        return burn_in + " is not below " + run_time + ": samples are counted only after the burn-in, so" + none +
               " (lower burn_in or raise run_time)";
    // Reached only with burn_in below run_time, so the rate alone can be at fault here.
    if (set.sample_rate > set.runtime)
        return rate + " is above " + run_time + ": the first sample would be taken after the last sweep, so" + none +
               " (lower sample_rate)";
    // Integer division drops the sweeps after the last sample: run_time 100 and sample_rate 30
    // give 100 / 30 * 30 = 90, so a burn_in of 95 leaves nothing to count.
    const int last = set.runtime / set.sample_rate * set.sample_rate;
    return rate + " takes the last sample at sweep " + std::to_string(last) + " of " + run_time + ", not after " +
           burn_in + ", so" + none + " (lower burn_in or sample_rate)";
}

void refuse_empty_runs(const Settings& set, const OptionLines& lines) {
    if (set.nr_permutations < -1)
        throw UserError{line_origin(lines, 21, true) + ": the number of permutations " +
                        std::to_string(set.nr_permutations) + " must be at least -1 (-1: no run, 0: run 0 alone)"};
    // Returns before the sample check, since with no run an empty count does no harm.
    if (set.nr_permutations == -1) return;
    if (const std::string why = no_counted_sample(set, lines); !why.empty()) throw UserError{why};
}

}  // namespace tovik

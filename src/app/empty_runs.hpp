// Settings under which a run would give a probability of no sample: with
// study inputs an error before any sweep; data files run as written (their
// --out tables then say NA).
#pragma once
#include <string>

#include "app/options.hpp"
#include "model/settings.hpp"

namespace tovik {

// Why a run of `set` counts no sample (counted_samples is 0), naming
// burn_in, run_time and sample_rate with where each came from in `lines`;
// "" where a run counts at least one.
std::string no_counted_sample(const Settings& set, const OptionLines& lines);

// Study inputs: throws UserError for a number of permutations below -1
// and, where runs follow (-1 is no run), for settings whose runs would
// count no sample.
void refuse_empty_runs(const Settings& set, const OptionLines& lines);

}  // namespace tovik

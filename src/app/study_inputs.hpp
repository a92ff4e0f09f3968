// Runs on study inputs (PLINK or VCF genotypes with phenotype, factor and
// covariate tables): reading them into the study a run takes.
#pragma once
#include <ostream>

#include "app/command_line.hpp"
#include "app/error_stream.hpp"
#include "app/options.hpp"
#include "app/trait_choice.hpp"
#include "io/study_input.hpp"
#include "model/settings.hpp"

namespace tovik {

// Reads the inputs named on the command line, the trait as `by` says and
// the genotype probabilities with the threshold of options line 28, and
// hands the study to `set.prepared` (and its label to `set.the_filename`).
// The readers' warnings go to `err`, the line on how the trait was read to
// `notes`. The counts in `lines` are left to resolve_settings.
io::StudyInput load_study_inputs(const CommandLine& cl, const OptionLines& lines, const TraitLayer& by, Settings& set,
                                 std::ostream& err, ErrorStream& notes);

}  // namespace tovik

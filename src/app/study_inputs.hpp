// Runs on study inputs (PLINK or VCF genotypes with phenotype, factor and
// covariate tables): the settings come from --options or the defaults, the
// counts from the inputs.
#pragma once
#include <ostream>

#include "app/command_line.hpp"
#include "app/error_stream.hpp"
#include "app/options.hpp"
#include "io/study_input.hpp"
#include "model/settings.hpp"

namespace tovik {

// Reads the inputs named on the command line with the settings in `lines`
// (whose count lines it fills from the inputs, with a warning where an
// options file said otherwise), and hands the study to `set.prepared`. The
// trait is read as trait_layers chooses. Warnings go to `err`, the line on
// how the trait was read to `notes`.
io::StudyInput load_study_inputs(const CommandLine& cl, OptionLines& lines, Settings& set, std::ostream& err,
                                 ErrorStream& notes);

}  // namespace tovik

// The settings in force for one command line, resolved in one place, layer
// over layer, keeping for every options line where its value came from.
#pragma once
#include <optional>
#include <ostream>

#include "app/command_line.hpp"
#include "app/error_stream.hpp"
#include "app/options.hpp"
#include "app/run_choice.hpp"
#include "io/study_input.hpp"
#include "model/settings.hpp"
#include "util/console.hpp"

namespace tovik {

struct SettingsInForce {
    Settings set;        // the values; set.line_from names each line's source
    OptionLines lines;   // the lines in force, with their origins
    LegacyArguments la;  // with study inputs, data_files holds the study's label
    std::optional<io::StudyInput> study;
    RunChoice choice;  // the sampler, model and permutation scheme (run_choice.hpp)
    // What chose the trait's kind, as the refusals name it: options line 20
    // of data files; with study inputs the layer that chose it, or "the
    // trait read by its values".
    std::string trait_origin;
    bool run = true;  // false: data files mode without a data file (the file is only read)
};

// What the settings are resolved for: a run, or --list-settings (which
// checks the limits of a run only where a study is named, and else lists the
// built-in defaults, an options file and --set as they read).
enum class Resolving { Run, List };

// The layers, lowest first: built-in defaults (study inputs without an
// options file), the options file, the counts of the study inputs, --set.
// With study inputs, --set on a count the inputs fix is a command-line
// error; use_missing_file comes from the inputs only where neither an
// options file nor --set gives it; binary_trait is chosen by trait_layers.
// Data files: the options file, then --set (on any line). Every warning
// about settings that disagree goes to `con.err` from here; the line on how
// the trait was read to `notes`, and the line on the sampler, model and
// scheme study inputs chose by default.
SettingsInForce resolve_settings(const CommandLine& cl, Console& con, ErrorStream& notes,
                                 Resolving purpose = Resolving::Run);

// --list-settings: name, line, value, source and meaning of every line.
void list_settings(std::ostream& out, const Settings& set);

}  // namespace tovik

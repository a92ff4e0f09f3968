// The options lines by name: --set overrides and the built-in defaults.
#pragma once
#include <string>
#include <vector>

#include "app/options.hpp"
#include "model/settings.hpp"

namespace tovik {

// Every line at its default (study inputs without an options file).
OptionLines default_option_lines();

// Applies "NAME=VALUE" overrides of options lines in order; throws
// UsageError for an unknown name or a value that is not a number. Items
// that name a choice setting (find_choice) are left to apply_choices.
void apply_overrides(const std::vector<std::string>& sets, OptionLines& lines);

// Applies the "NAME=WORD" items of choice settings in order (source
// "--set"); throws UsageError for a word the setting does not take.
void apply_choices(const std::vector<std::string>& sets, Settings& set);

}  // namespace tovik

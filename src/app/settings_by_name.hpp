// The options lines by name: --set overrides and the built-in defaults.
#pragma once
#include <string>
#include <vector>

#include "app/options.hpp"

namespace tovik {

// Every line at its default (study inputs without an options file).
OptionLines default_option_lines();

// Applies "NAME=VALUE" overrides in order; throws UsageError for an unknown
// name or a value that is not a number.
void apply_overrides(const std::vector<std::string>& sets, OptionLines& lines);

}  // namespace tovik

// The options lines by name: --set overrides and the built-in defaults.
#pragma once
#include <string>
#include <vector>

#include "app/options.hpp"
#include "model/settings.hpp"
#include "results/setting_names.hpp"

namespace tovik {

// Every line at its default (study inputs without an options file).
OptionLines default_option_lines();

// The --set layer, read once: each item's options line and value, or its
// choice setting and word, in the order given. Throws UsageError at the
// first item that names no setting, gives an options line a value that is
// not a number or a choice a word it does not take, or (with study inputs)
// sets a count that the inputs hold.
struct SetLayer {
    struct LineItem {
        int line;
        float value;
    };
    struct ChoiceItem {
        const ChoiceSetting* choice;
        std::string word;
    };
    std::vector<LineItem> lines;
    std::vector<ChoiceItem> choices;
};
SetLayer read_set_layer(const std::vector<std::string>& sets, bool study_inputs);

// The layer's options lines over `lines` (origin --set), in order.
void apply_lines(const SetLayer& layer, OptionLines& lines);
// Its choices over `set` (source "--set"), in order.
void apply_choices(const SetLayer& layer, Settings& set);

}  // namespace tovik

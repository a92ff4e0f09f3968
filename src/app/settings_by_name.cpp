#include "app/settings_by_name.hpp"

#include "app/command_line.hpp"
#include "results/setting_names.hpp"
#include "util/text.hpp"

namespace tovik {

namespace {
// The defaults of a study read from PLINK or VCF inputs, by line: 20,000
// sweeps of which the first 5,000 are burn-in, a sample every 10 sweeps
// (1,500 counted samples), 100 permutation runs; the counts (lines 1-3
// and 23) come from the inputs.
constexpr const char* kDefaults[28] = {
    "0", "0", "0", "0", "3", "0", "2", "1", "0.5", "0.5", "10", "1", "0", "0",
    "0", "20000", "5000", "10", "2", "0", "100", "1", "0", "0", "0", "1", "0", "0.9",
};
}  // namespace

OptionLines default_option_lines() {
    OptionLines lines;
    for (std::size_t k = 0; k < 28; ++k) {
        lines.value[k] = atof_piece(kDefaults[k]);
        lines.column[k] = 1;
        lines.origin[k] = LineOrigin::Default;
    }
    lines.count = 28;
    return lines;
}

void apply_overrides(const std::vector<std::string>& sets, OptionLines& lines) {
    for (const std::string& item : sets) {
        const std::size_t eq = item.find('=');
        const std::string name = item.substr(0, eq), text = item.substr(eq + 1);
        // Settings that are not options lines are applied by apply_choices.
        if (find_choice(name)) continue;
        const SettingName* setting = find_setting(name);
        if (!setting) throw UsageError{"--set " + item + ": no setting is called '" + name + "' (see --list-settings)"};
        const int* line = &setting->line;
        bool complete = false;
        const float v = atof_piece(text, &complete);
        if (!complete || text.empty())
            throw UsageError{"--set " + item + ": the value '" + text + "' is not a number"};
        const auto k = static_cast<std::size_t>(*line - 1);
        lines.value[k] = v;
        lines.column[k] = 1;
        lines.origin[k] = LineOrigin::Set;
    }
}

void apply_choices(const std::vector<std::string>& sets, Settings& set) {
    for (const std::string& item : sets) {
        const std::size_t eq = item.find('=');
        const ChoiceSetting* c = find_choice(item.substr(0, eq));
        if (!c) continue;
        const std::string word = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (!set_choice(set, *c, word, "--set")) {
            std::string words = c->words;
            words.replace(words.find('|'), 1, " or ");
            throw UsageError{"--set " + item + ": " + c->name + " takes one of " + words + ", not '" + word + "'"};
        }
    }
}

}  // namespace tovik

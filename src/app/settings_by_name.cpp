#include "app/settings_by_name.hpp"

#include "app/command_line.hpp"
#include "results/setting_names.hpp"
#include "util/text.hpp"

namespace tovik {

OptionLines default_option_lines() {
    OptionLines lines;
    for (const SettingRow& row : kSettingRows) {
        const auto k = static_cast<std::size_t>(row.line - 1);
        lines.value[k] = atof_piece(row.fallback);
        lines.column[k] = 1;
        lines.origin[k] = LineOrigin::Default;
    }
    lines.count = kOptionLines;
    return lines;
}

void apply_overrides(const std::vector<std::string>& sets, OptionLines& lines) {
    for (const std::string& item : sets) {
        const std::size_t eq = item.find('=');
        const std::string name = item.substr(0, eq), text = item.substr(eq + 1);
        // Settings that are not options lines are applied by apply_choices.
        if (find_choice(name)) continue;
        const SettingRow* setting = find_setting(name);
        if (!setting) throw UsageError{"--set " + item + ": no setting is called '" + name + "' (see --list-settings)"};
        const int* line = &setting->line;
        bool complete = false;
        const float v = atof_piece(text, &complete);
        if (!complete || text.empty()) throw UsageError{"--set " + item + ": the value '" + text + "' is not a number"};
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

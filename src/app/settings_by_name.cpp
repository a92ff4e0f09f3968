/*
 * Turns --set items into a SetLayer and lays it over the options lines and the settings.
 * read_set_layer does the parsing and checking once, so the two apply functions can store values
 * without testing them again. They are separate because the options lines are changed before they
 * become Settings, while choices go into Settings directly, after any default for them.
 */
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
    // The full count makes the defaults look like an options file with every line present.
    lines.count = kOptionLines;
    return lines;
}

namespace {

// The item that names a choice setting, its word checked.
SetLayer::ChoiceItem choice_item(const std::string& item, const ChoiceSetting& c, std::string word) {
    if (!choice_takes(c, word)) {
        std::string words = c.words;
        // Turns "a|b" into "a or b" for the message. Only the first bar is replaced, and replace
        // throws if there is none, so a choice's words must contain one.
        words.replace(words.find('|'), 1, " or ");
        throw UsageError{"--set " + item + ": " + c.name + " takes one of " + words + ", not '" + word + "'"};
    }
    // Keeps a pointer to the table row, which must outlive the layer.
    return {&c, std::move(word)};
}

// The item that names an options line, its value read.
SetLayer::LineItem line_item(const std::string& item, const SettingRow& setting, const std::string& text,
                             bool study_inputs) {
    // A count is what the inputs hold: "--set snps=5" with --bfile cannot
    // mean anything.
    if (study_inputs && setting.inputs == FromInputs::Count)
        throw UsageError{"--set " + item + ": with --bfile or --vcf, " + setting.name +
                         " is the count the study inputs hold and cannot be set (choose what is read with "
                         "--extract, --snps, --env-name or --covar-name)"};
    bool complete = false;
    const float v = atof_piece(text, &complete);
    // Empty text is tested on its own, so "--set name" and "--set name=" are both refused instead
    // of being read as a number.
    if (!complete || text.empty()) throw UsageError{"--set " + item + ": the value '" + text + "' is not a number"};
    return {setting.line, v};
}

}  // namespace

SetLayer read_set_layer(const std::vector<std::string>& sets, bool study_inputs) {
    SetLayer layer;
    for (const std::string& item : sets) {
        // Splits at the first '=' only: "a=b=c" gives name "a" and text "b=c". Without one, substr
        // takes the whole item as the name.
        const std::size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string text = eq == std::string::npos ? "" : item.substr(eq + 1);
        // Choices are looked up first, so a name found in both tables would be a choice. Order is
        // kept within each list, not between them.
        if (const ChoiceSetting* c = find_choice(name)) layer.choices.push_back(choice_item(item, *c, text));
        else if (const SettingRow* setting = find_setting(name))
            layer.lines.push_back(line_item(item, *setting, text, study_inputs));
        else throw UsageError{"--set " + item + ": no setting is called '" + name + "' (see --list-settings)"};
    }
    return layer;
}

void apply_lines(const SetLayer& layer, OptionLines& lines) {
    for (const SetLayer::LineItem& item : layer.lines) {
        const auto k = static_cast<std::size_t>(item.line - 1);
        // A line set twice keeps the last value, since the items are applied in the order given.
        lines.value[k] = item.value;
        lines.column[k] = 1;
        lines.origin[k] = LineOrigin::Set;
    }
}

void apply_choices(const SetLayer& layer, Settings& set) {
    for (const SetLayer::ChoiceItem& item : layer.choices) set_choice(set, *item.choice, item.word, "--set");
}

}  // namespace tovik

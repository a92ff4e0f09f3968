// The options lines by name (their rows: kSettingRows in model/settings.hpp),
// for the results log and for setting a line by name; and the settings by
// name that are not options lines.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "model/settings.hpp"

namespace tovik {

// All kOptionLines rows, in line order (entry k is line k + 1).
std::span<const SettingRow> setting_names();

// The row of a name, or nullptr.
const SettingRow* find_setting(std::string_view name);

// The row of options line 1 ... kOptionLines; throws std::out_of_range
// for any other.
const SettingRow& setting_of_line(int line);

// The value of options line `line` in force in `set`, as the line was read
// and converted: integers in decimal, floats with the fewest digits that
// read back to them; lines 4, 5 and 6 without the one the run adds, line
// 13 as 1 or 0.
std::string setting_value(const Settings& set, int line);

// A setting that is not an options line: one word out of a few, given by
// --set NAME=WORD, with a default the settings in force may choose.
struct ChoiceSetting {
    const char* name;     // snake_case
    const char* words;    // the words it takes, '|' between them
    const char* meaning;  // a few words
};

// All of them (range_basis).
std::span<const ChoiceSetting> choice_settings();

// The entry of a name, or nullptr.
const ChoiceSetting* find_choice(std::string_view name);

// The word of the choice in force in `set`, and where it came from.
std::string choice_value(const Settings& set, const ChoiceSetting& c);
const std::string& choice_from(const Settings& set, const ChoiceSetting& c);

// Whether `word` is one of the choice's words.
bool choice_takes(const ChoiceSetting& c, std::string_view word);

// Sets the choice to `word` from `from`; false when it is none of its words.
bool set_choice(Settings& set, const ChoiceSetting& c, std::string_view word, const std::string& from);

}  // namespace tovik

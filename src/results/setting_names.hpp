// The names of the 28 options-file lines: snake_case, one per line, for the
// results log and for setting a line by name; and the settings by name that
// are not options lines.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "model/settings.hpp"

namespace tovik {

struct SettingName {
    int line;             // options-file line, from 1
    const char* name;     // snake_case
    const char* meaning;  // a few words
};

// All 28, in line order (entry k is line k + 1).
std::span<const SettingName> setting_names();

// The entry of a name, or nullptr.
const SettingName* find_setting(std::string_view name);

// The entry of options line 1 ... 28.
const SettingName& setting_of_line(int line);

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

// Sets the choice to `word` from `from`; false when it is none of its words.
bool set_choice(Settings& set, const ChoiceSetting& c, std::string_view word, const std::string& from);

}  // namespace tovik

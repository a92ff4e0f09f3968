// The names of the 28 options-file lines: snake_case, one per line, for the
// results log and for setting a line by name.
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

}  // namespace tovik

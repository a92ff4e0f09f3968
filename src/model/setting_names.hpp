// Names of the 28 options-file lines, for --set, --list-settings and the
// results files, with the defaults of a study read from PLINK or VCF files.
#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace tovik {

struct SettingName {
    int line;                  // options-file line, from 1
    const char* name;          // snake_case
    const char* default_text;  // the value without an options file (study inputs)
    const char* meaning;
};

inline constexpr int kOptionLines = 28;

const std::array<SettingName, kOptionLines>& setting_names();

// The line of a setting's name, or nothing.
std::optional<int> setting_line(std::string_view name);

}  // namespace tovik

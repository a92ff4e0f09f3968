// The 28-line options file.
#pragma once
#include <array>
#include <iostream>
#include <string>

#include "model/settings.hpp"
#include "util/console.hpp"

namespace tovik {

struct OptionLines {
    std::array<float, 28> value{};
    std::array<int, 28> column{};  // column of the value piece, from 1
    int count = 0;                 // lines present in the file (at most 28)
};

// Reads the first 28 lines of `path`; ends the run with the fatal diagnostic
// when the file cannot be opened. A line without a value piece reads as 0.
OptionLines read_option_lines(const std::string& path, Console& con);

// Converts and distributes the values into `set`, checking every limit the
// chain relies on; throws UserError naming the line and value otherwise.
void apply_option_lines(const OptionLines& lines, Settings& set, std::ostream& err = std::cerr);

}  // namespace tovik

// The options file: kOptionLines lines, one value each.
#pragma once
#include <array>
#include <iostream>
#include <string>

#include "model/settings.hpp"
#include "util/console.hpp"

namespace tovik {

// Where the value of a line in force came from.
enum class LineOrigin : unsigned char { File, Default, Set, Inputs };

struct OptionLines {
    std::array<float, kOptionLines> value{};
    std::array<int, kOptionLines> column{};  // column of the value piece, from 1
    int count = 0;                           // lines present in the file (at most kOptionLines)
    std::string file;                        // the options file, when read from one
    std::array<LineOrigin, kOptionLines> origin{};
    std::array<std::string, kOptionLines> text{};  // the value piece as written (File lines)
    std::array<bool, kOptionLines> number{};       // the piece is a number as a whole
};

// How an options file is read: as it always was (C's atof, a warning for
// every line that is not a number), or strictly (such lines, and a
// fraction where a whole number belongs, are errors: check_strictly).
enum class Reading { Written, Strict };

// Reads the first kOptionLines lines of `path`; ends the run with the fatal diagnostic
// when the file cannot be opened. A line without a value piece reads as 0.
OptionLines read_option_lines(const std::string& path, Console& con, Reading reading = Reading::Written);

// Throws UserError naming FILE:LINE:COL, the setting and the text of every
// line still from the file that is not a number, or not a whole number where
// the setting is an integer.
void check_strictly(const OptionLines& lines);

// Where line `line` got its value, for a message: "FILE:LINE" (with ":COL"
// when `column`), "--set NAME", "NAME from the inputs", or "the built-in
// default of NAME".
std::string line_origin(const OptionLines& lines, int line, bool column = false);

// Where line `line` got its value, for a table: "default", "FILE:LINE",
// "inputs" or "--set".
std::string setting_from(const OptionLines& lines, int line);

// Whether apply_option_lines checks the limits a run relies on (a listing
// of the settings without a study only converts). The fast sampler keeps
// the priors' binomials in logarithms: for it every limit but their 31 bits.
enum class Limits { Check, Skip, AnyBinomial };

// Converts and distributes the values into `set`, checking every limit the
// chain relies on; throws UserError naming the line and value otherwise.
void apply_option_lines(const OptionLines& lines, Settings& set, std::ostream& err = std::cerr,
                        Limits limits = Limits::Check);

}  // namespace tovik

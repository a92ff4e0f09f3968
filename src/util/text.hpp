// Line-oriented text input shared by the options, data and missing-genotype
// readers: a line feed ends a line, a carriage return right before it is
// dropped, numbers are separated by runs of spaces (a tab is no separator).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Reads one whole line (any length) without its end of line. Returns false
// only when the stream is at its end before anything is read.
bool read_line(std::FILE* f, std::string& line);

// Splits at spaces; empty pieces are dropped.
void split_blanks(std::string_view line, std::vector<std::string_view>& pieces);

// C atof on a piece, rounded to a 32-bit float. `complete` reports whether
// the whole piece was a number (atof reads a prefix and gives 0 for none).
float atof_piece(std::string_view piece, bool* complete = nullptr);

}  // namespace tovik

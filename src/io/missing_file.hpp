// The missing-genotype file: lines "individual SNP p1 p2 p3" (both counted
// from 0), the probabilities of genotype codes 1, 2 and 3 of one missing
// cell.
#pragma once
#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "util/console.hpp"

namespace tovik::io {

// The source line numbers the file's fatal diagnostics carry
// ("source/tovikclass  1714:missingfile is not open"). They are part of the
// written output that docs/bad-inputs.md lists and scripts match, so they
// stay as written, whatever line of this file says them.
inline constexpr int kMissingFileNotOpenLine = 1714;
inline constexpr int kMissingFileLongLineLine = 1729;

// The cells of the file in its order, for a study of `individuals`
// individuals and `snps` SNPs. Reading stops at the first line of fewer than
// five numbers (with a warning unless it is blank). Warns on standard error
// about cells that are not numbers and probabilities that are negative or
// do not add up to 1 (they are used as written); throws UserError on an
// individual or SNP outside the study, a probability that is not finite and
// a read error; ends the run with the written diagnostics (Console::fatal)
// when the file cannot be opened or a line holds more than five numbers.
std::vector<MissingCell> read_missing_file(const std::string& name, int individuals, int snps, Console& con);

}  // namespace tovik::io

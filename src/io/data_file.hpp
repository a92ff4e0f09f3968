// The text data file: one line per individual, the trait, the SNP codes,
// the factors and the covariates separated by blanks, read into plain
// columns for the record to take.
#pragma once
#include <string>
#include <vector>

#include "util/console.hpp"

namespace tovik::io {

// The source line numbers the data file's fatal diagnostics carry
// ("source/tovikclass   169:file is not open"). They are part of the
// written output that docs/bad-inputs.md lists and scripts match, so they
// stay as written, whatever line of this file says them.
inline constexpr int kDataFileNotOpenLine = 169;
inline constexpr int kDataFileLongLineLine = 185;
inline constexpr int kDataFileLineCountLine = 199;

// What the options say the file holds.
struct DataFileLayout {
    int individuals = 0;  // options line 1
    int columns = 0;      // numbers a line: the trait, the SNPs, the factors, the covariates
    int snps = 0;         // columns 1 .. snps hold genotype codes (0 missing, 1, 2, 3)
};

// Column c of the file, individual by individual: `layout.columns` columns
// of `layout.individuals` values. Warns on standard error about cells that
// are not numbers and SNP cells that are not codes 0-3; throws UserError on
// a value that is not finite and on a read error; ends the run with the
// written diagnostics (Console::fatal) when the file cannot be opened, a
// line holds too many numbers or the lines are not as many as the
// individuals.
std::vector<std::vector<float>> read_data_file(const std::string& name, const DataFileLayout& layout, Console& con);

}  // namespace tovik::io

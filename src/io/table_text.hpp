// Text pieces shared by the PLINK, table and SNP-list readers: whole files
// read at once, lines cut at line feeds, fields at runs of blanks and tabs,
// and numbers read to the same 32-bit float as the text data file gives.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tovik::io {

// The whole file; a file that cannot be read throws UserError
// "PATH: cannot read the WHAT: REASON".
std::string read_whole_file(const std::string& path, const char* what);

// Lines of a text held in memory: a line feed ends a line, a carriage return
// right before it is dropped; `number` counts from 1.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line);
    long number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    long number_ = 0;
};

// Fields separated by runs of spaces and tabs; empty fields are dropped.
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// 1 + the offset of `field` in `line`: the column of a message.
inline long column_of(std::string_view line, std::string_view field) {
    return static_cast<long>(field.data() - line.data()) + 1;
}

// C atof of the piece rounded to a 32-bit float, the value atof_piece gives
// (util/text.hpp), at from_chars speed. `complete` tells whether the whole
// piece was the number.
float to_float(std::string_view piece, bool& complete);

// One cell of a phenotype, factor or covariate table (or the .fam
// phenotype). NA, . and the number -9 (as PLINK reads it: -9.0 and -09 too,
// -8.99999999 not) are missing; a 1/2 trait's 0 is missing too, later
// (trait_coding.hpp). Other words are not numbers: PLINK reads them as
// missing, tovik refuses them, so that a column of words is not dropped
// silently.
enum class Cell { Number, Missing, NotNumber, NotFinite };
Cell read_cell(std::string_view piece, float& value);

}  // namespace tovik::io

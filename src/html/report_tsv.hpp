// Reading the --out tables back for the report: tab-separated, one header
// line, columns looked up by name (unknown ones are ignored, a missing one
// reads as absent), `NA` or an empty cell for a missing value.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::report {

// One table streamed row by row, for tables too large to hold (the trace).
class TsvReader {
public:
    // Opens `path`; `exists()` is false when there is no such file. Any other
    // failure to open or read throws UserError "PATH: REASON".
    explicit TsvReader(const std::string& path);
    ~TsvReader();
    TsvReader(const TsvReader&) = delete;
    TsvReader& operator=(const TsvReader&) = delete;

    bool exists() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::vector<std::string>& header() const { return header_; }
    // The position of column `name`, or -1.
    int column(std::string_view name) const;

    // The next row; false at the end of the table. A row with another number
    // of fields than the header throws UserError "PATH:LINE: ...".
    bool next();
    long line() const { return line_; }
    // The text of field `col` of the current row; "" for col -1.
    std::string_view text(int col) const;
    // Field `col` as a number: NaN for `NA`, an empty cell or col -1; Inf
    // and NaN as written. Anything else throws UserError
    // "PATH:LINE: column NAME: 'TEXT' is not a number".
    double number(int col) const;

private:
    void split();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<std::string> header_;
    std::string row_;
    std::vector<std::string_view> fields_;
    long line_ = 0;
};

// A whole table in memory; nullopt when the file does not exist.
struct Tsv {
    std::string path;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<long> lines;  // the file line of each row

    int column(std::string_view name) const;
    std::string_view text(std::size_t row, int col) const;
    double number(std::size_t row, int col) const;  // as TsvReader::number
};
std::optional<Tsv> read_tsv(const std::string& path);

// Parses a cell as TsvReader::number does; nullopt for anything else.
std::optional<double> parse_number(std::string_view text);

}  // namespace tovik::report

/*
 * Reads tab-separated tables with a header line and hands out their cells as text or numbers.
 * TsvReader owns the open file and holds just the current row, while read_tsv drives the same
 * reader to copy a whole file into a Tsv. In both, column() turns a name into an index, and the
 * index -1 stands for an absent column that reads as "" or NaN. A missing file is not an error,
 * but a row of the wrong length or a cell that is not a number throws UserError with its line in
 * the file.
 */
#include "html/report_tsv.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "util/console.hpp"
#include "util/text.hpp"

namespace tovik::report {

namespace {

// The fields are views into `line`, so they hold only while its buffer is unchanged. N tabs give N
// + 1 fields: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty field.
void split_tabs(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            out.push_back(line.substr(start));
            return;
        }
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

int find_column(const std::vector<std::string>& header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return static_cast<int>(i);
    return -1;
}

double number_or_throw(const std::string& path, long line, const std::string& column, std::string_view text) {
    if (const auto v = parse_number(text)) return *v;
    throw UserError{path + ":" + std::to_string(line) + ": column " + column + ": '" + std::string(text) +
                    "' is not a number"};
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    if (text.empty() || text == "NA") return NAN;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // Tested before the range error, so that a huge number with text after it, such as "1e999x",
    // is refused and not read as an infinity.
    if (end != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, overflow as an infinity, as strtod gives.
        return std::strtod(std::string(text).c_str(), nullptr);
    }
    if (ec != std::errc{}) return std::nullopt;
    return v;
}

TsvReader::TsvReader(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        if (errno == ENOENT) return;
        throw UserError{path + ": cannot open: " + std::strerror(errno)};
    }
    if (!read_line(file_, row_)) {
        // The destructor does not run for a constructor that throws, so the file is closed here by
        // hand.
        std::fclose(file_);
        file_ = nullptr;
        throw UserError{path + ": empty file, expected a header line"};
    }
    line_ = 1;
    split();
    // Copied into strings because next() overwrites row_, which fields_ points into.
    header_.assign(fields_.begin(), fields_.end());
}

TsvReader::~TsvReader() {
    if (file_) std::fclose(file_);
}

int TsvReader::column(std::string_view name) const { return find_column(header_, name); }

void TsvReader::split() { split_tabs(row_, fields_); }

bool TsvReader::next() {
    if (!file_) return false;
    // Blank lines are skipped but still counted, so line_ stays the line number in the file.
    do {
        if (!read_line(file_, row_)) {
            if (std::ferror(file_)) throw UserError{path_ + ": cannot read: " + std::strerror(errno)};
            return false;
        }
        ++line_;
    } while (row_.empty());
    split();
    // text() indexes fields_ without a check of its own and relies on this equality.
    if (fields_.size() != header_.size())
        throw UserError{path_ + ":" + std::to_string(line_) + ": " + std::to_string(fields_.size()) +
                        " fields, the header has " + std::to_string(header_.size())};
    return true;
}

std::string_view TsvReader::text(int col) const {
    return col < 0 ? std::string_view{} : fields_[static_cast<std::size_t>(col)];
}

double TsvReader::number(int col) const {
    if (col < 0) return NAN;
    return number_or_throw(path_, line_, header_[static_cast<std::size_t>(col)], text(col));
}

int Tsv::column(std::string_view name) const { return find_column(header, name); }

std::string_view Tsv::text(std::size_t row, int col) const {
    return col < 0 ? std::string_view{} : std::string_view(rows[row][static_cast<std::size_t>(col)]);
}

double Tsv::number(std::size_t row, int col) const {
    if (col < 0) return NAN;
    return number_or_throw(path, lines[row], header[static_cast<std::size_t>(col)], text(row, col));
}

std::optional<Tsv> read_tsv(const std::string& path) {
    TsvReader in(path);
    if (!in.exists()) return std::nullopt;
    Tsv t;
    t.path = path;
    t.header = in.header();
    while (in.next()) {
        std::vector<std::string> row;
        row.reserve(t.header.size());
        for (int c = 0; c < static_cast<int>(t.header.size()); ++c) row.emplace_back(in.text(c));
        t.rows.push_back(std::move(row));
        t.lines.push_back(in.line());
    }
    return t;
}

}  // namespace tovik::report

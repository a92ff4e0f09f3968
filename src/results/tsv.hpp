// One line of a tab-separated table, built into a reusable buffer: fields
// are separated by tabs, a missing value is NA, and a line ends with '\n'.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tovik {

class TsvLine {
public:
    // Text; a tab, carriage return or line feed in it becomes a blank.
    TsvLine& text(std::string_view s);
    TsvLine& integer(std::int64_t v);
    // A 32-bit model value with the fewest digits that read back to it.
    TsvLine& exact(float v);
    // As standard output prints a float: six significant digits (%g).
    TsvLine& printed(float v);
    // A derived value, up to nine significant digits; NA when not finite.
    TsvLine& number(double v);
    TsvLine& na();

    // The finished line (with its end of line); the next field starts a new one.
    std::string_view end();
    void clear();

private:
    void sep();
    std::string buf_;
    bool open_ = false;
    bool fresh_ = true;
};

// Names joined by tabs with an end of line: a header line.
std::string tsv_header(std::initializer_list<std::string_view> names);

// One column of a table: its name in the header and how a row writes its
// field. `write` adds exactly one field (a value or NA) for every row, so
// a table that is a list of columns has as many fields in each row as in
// its header.
template <class Row>
struct TsvColumn {
    std::string_view name;
    void (*write)(TsvLine& line, const Row& row);
};

// The names of a list of columns, as fields of a header line.
template <class Columns>
void add_names(TsvLine& line, const Columns& columns) {
    for (const auto& c : columns) line.text(c.name);
}

// The header line of one list of columns.
template <class Columns>
std::string columns_header(const Columns& columns) {
    TsvLine line;
    add_names(line, columns);
    return std::string(line.end());
}

// Each column's field of `row`, in order.
template <class Columns, class Row>
void add_fields(TsvLine& line, const Columns& columns, const Row& row) {
    for (const auto& c : columns) c.write(line, row);
}

}  // namespace tovik

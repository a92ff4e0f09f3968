/*
 * Loads a text file whole, then cuts it into lines, fields and numbers. Lines and fields are views
 * into the loaded text, so that text must outlive them. read_cell takes one field and tells a
 * usable number from a missing value and from two kinds of refusal.
 */
#include "io/table_text.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "util/console.hpp"
#include "util/text.hpp"

namespace tovik::io {

std::string read_whole_file(const std::string& path, const char* what) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
    auto fail = [&] { throw UserError{path + ": cannot read the " + what + ": " + std::strerror(errno)}; };
    if (!f) fail();
    std::string text;
    char buf[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
    // fread gives 0 both at the end of the file and on an error; ferror tells them apart.
    if (std::ferror(f.get())) fail();
    return text;
}

bool Lines::next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    // A last line without a line feed still counts. pos_ then ends one past the text, which the
    // first test takes as the end.
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return true;
}

void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
}

float to_float(std::string_view piece, bool& complete) { return atof_piece(piece, &complete); }

Cell read_cell(std::string_view piece, float& value) {
    if (piece == "NA" || piece == ".") return Cell::Missing;
    bool complete = false;
    // NA and . leave value untouched, while the later returns have overwritten it, so value counts
    // only together with Cell::Number.
    value = to_float(piece, complete);
    if (!complete) return Cell::NotNumber;
    if (!std::isfinite(value)) return Cell::NotFinite;
    // PLINK's missing code is the number -9 (-9.0, -09, -9e0), as a double:
    // -8.99999999 rounds to the float -9 but is a value.
    if (value == -9.0f && std::strtod(std::string(piece).c_str(), nullptr) == -9.0) return Cell::Missing;
    return Cell::Number;
}

}  // namespace tovik::io

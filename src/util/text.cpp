#include "util/text.hpp"

#include <charconv>
#include <cstdlib>

namespace tovik {

bool read_line(std::FILE* f, std::string& line) {
    line.clear();
    int c = getc_unlocked(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        c = getc_unlocked(f);
    }
    // A carriage return before the line feed (or before the end of a last
    // line without one) is the Windows line end, not part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void split_blanks(std::string_view line, std::vector<std::string_view>& pieces) {
    pieces.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) pieces.push_back(line.substr(start, i - start));
    }
}

float atof_piece(std::string_view piece, bool* complete) {
    // from_chars reads the decimal forms as strtod does (both round
    // correctly to double), without a copy; whatever it does not take whole
    // (a sign '+', hexadecimal, a value out of range, trailing text) goes
    // the C library's way.
    double fast = 0;
    const char* end_of_piece = piece.data() + piece.size();
    const auto [p, ec] = std::from_chars(piece.data(), end_of_piece, fast);
    if (ec == std::errc() && p == end_of_piece && !piece.empty()) {
        if (complete) *complete = true;
        return static_cast<float>(fast);
    }
    std::string s(piece);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (complete) *complete = end != s.c_str() && end == s.c_str() + s.size();
    return static_cast<float>(v);
}

}  // namespace tovik

#include "util/text.hpp"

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
    std::string s(piece);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (complete) *complete = end != s.c_str() && end == s.c_str() + s.size();
    return static_cast<float>(v);
}

}  // namespace tovik

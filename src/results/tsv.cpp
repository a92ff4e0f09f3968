/*
 * Builds table lines field by field. A field begins with sep(), which opens a line or adds a tab;
 * end() closes the line but leaves its text in the buffer, so the returned view holds only until
 * the object is next changed.
 */
#include "results/tsv.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tovik {

void TsvLine::sep() {
    if (!open_) {
        buf_.clear();
        open_ = true;
        fresh_ = true;
    }
    // A flag rather than an empty buffer marks the first field, so that an empty first field is
    // still followed by a tab.
    if (!fresh_) buf_ += '\t';
    fresh_ = false;
}

void TsvLine::clear() {
    buf_.clear();
    open_ = false;
}

TsvLine& TsvLine::text(std::string_view s) {
    sep();
    for (char c : s) buf_ += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return *this;
}

TsvLine& TsvLine::na() {
    sep();
    buf_ += "NA";
    return *this;
}

namespace {
template <class... A>
void append_chars(std::string& buf, A... args) {
    char tmp[64];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, args...);
    buf.append(tmp, r.ptr);
}
}  // namespace

TsvLine& TsvLine::integer(std::int64_t v) {
    sep();
    append_chars(buf_, v);
    return *this;
}

TsvLine& TsvLine::exact(float v) {
    // Tested before sep(), since na() calls sep() itself and a second call would add an empty
    // column.
    if (!std::isfinite(v)) return na();
    sep();
    append_chars(buf_, v);
    return *this;
}

TsvLine& TsvLine::printed(float v) {
    if (!std::isfinite(v)) return na();
    sep();
    append_chars(buf_, v, std::chars_format::general, 6);
    return *this;
}

TsvLine& TsvLine::number(double v) {
    if (!std::isfinite(v)) return na();
    sep();
    append_chars(buf_, v, std::chars_format::general, 9);
    return *this;
}

std::string_view TsvLine::end() {
    // Without a field since the last end(), the old line is dropped and a bare line end is
    // returned.
    if (!open_) buf_.clear();
    buf_ += '\n';
    open_ = false;
    return buf_;
}

std::string tsv_header(std::initializer_list<std::string_view> names) {
    std::string s;
    for (std::string_view n : names) {
        if (!s.empty()) s += '\t';
        s += n;
    }
    s += '\n';
    return s;
}

}  // namespace tovik

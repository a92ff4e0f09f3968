#include "app/error_stream.hpp"

namespace tovik {

namespace {
bool is_warning(const std::string& line) { return line.rfind("tovik: warning:", 0) == 0; }
}  // namespace

void ErrorStream::put(char c) {
    if (c != '\n') {
        line_ += c;
        return;
    }
    if (!(quiet_ && is_warning(line_))) to_ << line_ << '\n';
    lines_.push_back(std::move(line_));
    line_.clear();
}

void ErrorStream::note(const std::string& line) {
    if (!quiet_) to_.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n');
    lines_.emplace_back(line);
}

ErrorStream::int_type ErrorStream::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) put(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize ErrorStream::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
}

ErrorStream::~ErrorStream() {
    // A last line without its end of line still goes out.
    if (!line_.empty()) put('\n');
    to_.flush();
}

int ErrorStream::sync() {
    // A line goes out whole, once its end has come.
    to_.flush();
    return 0;
}

}  // namespace tovik

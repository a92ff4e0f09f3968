/*
 * Prints pause and fatal messages on `out`, flushing before it reads a character or throws, so the
 * text is out first.
 */
#include "util/console.hpp"

#include <cstdio>

namespace tovik {

Console::Console(std::ostream& o, std::function<int()> read_char, std::ostream& e)
    : out(o), err(e), read_char_(std::move(read_char)) {}

void Console::pause(const std::string& text) {
    out << text << '\n';
    pause();
}

void Console::pause() {
    out.flush();
    // Without a reader the pause returns at once; the character read is dropped.
    if (read_char_) read_char_();
}

void Console::fatal(const char* source, int line, const std::string& text) {
    char head[64];
    std::snprintf(head, sizeof head, "%s %5d:", source, line);
    out << head << text << '\n';
    out.flush();
    throw Exit{-1, ""};
}

}  // namespace tovik

// Where the system's own output goes, and the three kinds of message.
#pragma once
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

namespace tovik {

// Thrown to end the run: `main` prints `text` (no end of line) on standard
// output and returns `status`. Fatal diagnostics have printed already.
struct Exit {
    int status;
    std::string text;
};

// A bad input or setting found by tovik's own checks: `main` prints
// "tovik: " + message on standard error and returns 255.
struct UserError {
    std::string message;
};

class Console {
public:
    // read_char returns the character read or a negative value at end of input.
    Console(std::ostream& out, std::function<int()> read_char, std::ostream& err = std::cerr);

    std::ostream& out;
    std::ostream& err;  // tovik's own warnings

    // Pause warning: the text and an end of line, then one character is read.
    void pause(const std::string& text);
    void pause();
    // Fatal diagnostic "SOURCE LLLLL:TEXT\n", then the run ends with status -1.
    [[noreturn]] void fatal(const char* source, int line, const std::string& text);

private:
    std::function<int()> read_char_;
};

inline constexpr const char* kDriverSource = "source/tovik";
inline constexpr const char* kRecordSource = "source/tovikclass";

}  // namespace tovik

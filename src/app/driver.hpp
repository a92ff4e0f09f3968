// The whole program: command line, options, and every data file's runs.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tovik {

struct ProgramIo {
    std::ostream& out;               // the system's own output
    std::ostream& err;               // tovik's messages
    std::function<int()> read_char;  // one character at a pause, negative at end
    std::int64_t clock_seconds;      // the wall clock, for the default seed
};

// Runs tovik on the arguments after the program name; returns the exit status.
int run_program(const std::vector<std::string>& args, ProgramIo io);

}  // namespace tovik

// The whole program: command line, options, and every data file's runs.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "run/job.hpp"

namespace tovik {

class StopSignals;

struct ProgramIo {
    std::ostream& out;               // the system's own output
    std::ostream& err;               // tovik's messages
    std::function<int()> read_char;  // one character at a pause, negative at end
    std::int64_t clock_seconds;      // the wall clock, for the default seed
    JobRunner job_runner = {};       // runs the per-run-stream job instead of run_job (tovik-mpi)
    bool err_is_terminal = false;    // progress is shown in place on a terminal
    bool writes_results = true;      // --out and --report are written here (under MPI: rank 0 only)
    StopSignals* stop = nullptr;     // where SIGINT and SIGTERM are taken; null: not here
    bool shows_progress = true;      // the progress line is shown here (under MPI: rank 0 only)
};

// Runs tovik on the arguments after the program name; returns the exit status.
int run_program(const std::vector<std::string>& args, ProgramIo io);

}  // namespace tovik

// PREFIX.log: the run's version, command line, settings, seed and streams,
// times, the data files and the warnings, as a table of items.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "model/matrix.hpp"
#include "model/settings.hpp"
#include "results/atomic_file.hpp"
#include "results/model_tally.hpp"
#include "results/study_info.hpp"

namespace tovik {

// Proposals and acceptances of one run, by kind of move (MoveKind).
struct MoveCounts {
    KindCounts proposed{}, accepted{};
};

struct RunLog {
    std::vector<std::string> arguments;
    std::string working_directory;
    std::string prefix;
    bool per_run_streams = false;
    int threads = 1, chains = 1;
    std::string permutation_scheme = "trait";
    std::string sampler, tempering;                                 // empty: the classic record, no replicas
    std::string permutation_scheme_from, sampler_from, model_from;  // as RunInfo's
    std::chrono::system_clock::time_point start, end;
    double wall_seconds = 0;
    struct File {
        const StudyInfo* study;
        std::int64_t definitions = 0, untracked = 0;
        double rhat_max = 0, ess_bulk_min = 0;           // NaN: not known
        const std::vector<MoveCounts>* moves = nullptr;  // per run
    };
    std::vector<File> files;
    ResultsLimits limits;
    std::vector<std::string> warnings;
    // The line of each data file's answer (ResultsCollector::end_of_run_lines).
    std::vector<std::string> answers;
};

void write_run_log(AtomicFile& out, const Settings& set, const RunLog& log);

// The arguments joined by blanks; one holding a blank, tab, quote or
// backslash, or empty, in single quotes (a quote in it as '\'').
std::string quoted_command_line(const std::vector<std::string>& args);

// Local time as 2026-12-22T08:01:02+0100.
std::string iso_local_time(std::chrono::system_clock::time_point t);

}  // namespace tovik

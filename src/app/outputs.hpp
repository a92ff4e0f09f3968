// What a job writes besides standard output: the --out tables and their
// diagnostics, the --report page and the progress line.
#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/driver.hpp"
#include "io/study_input.hpp"
#include "model/settings.hpp"
#include "results/collector.hpp"
#include "results/convergence.hpp"
#include "results/progress.hpp"
#include "run/observer_list.hpp"

namespace tovik {

class Outputs {
public:
    // Opens every --out table (an unwritable prefix fails here, before any
    // sweep). `study` holds the names of study inputs, or is null.
    Outputs(const CommandLine& cl, const ProgramIo& io, const Settings& set, const std::vector<std::string>& files,
            const io::StudyInput* study, std::ostream& err);

    // The observer of the job's runs, or null when nothing is collected.
    JobObserver* observer(const JobSettings& job);

    // After the last run: diagnostics and their warnings, every table under
    // its final name, the report. `messages` are the lines that went to
    // standard error, for the log.
    void finish(const std::vector<std::string>& messages);

private:
    const CommandLine& cl_;
    std::ostream& err_;
    std::vector<std::string> files_;
    std::vector<StudyInfo> studies_;
    Settings set_;
    std::vector<std::string> arguments_;
    std::ostream& progress_stream_;
    bool terminal_;
    bool writes_results_;
    bool shows_progress_;
    ObserverList list_;
    std::unique_ptr<ResultsCollector> results_;
    std::unique_ptr<ConvergenceCollector> convergence_;
    std::unique_ptr<ProgressReporter> progress_;
};

}  // namespace tovik

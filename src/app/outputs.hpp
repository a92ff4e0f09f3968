// What a job writes besides standard output: the --out tables and their
// diagnostics, the --report page and the progress line.
#pragma once
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/driver.hpp"
#include "app/run_choice.hpp"
#include "app/stop_signals.hpp"
#include "io/study_input.hpp"
#include "model/settings.hpp"
#include "results/answer_line.hpp"
#include "results/collector.hpp"
#include "results/convergence_table.hpp"
#include "results/progress.hpp"
#include "results/temp_files.hpp"
#include "run/observer_list.hpp"

namespace tovik {

class Outputs {
public:
    // Opens every --out table (an unwritable prefix fails here, before any
    // sweep). `study` holds the names of study inputs, or is null.
    Outputs(const CommandLine& cl, const ProgramIo& io, const Settings& set, const std::vector<std::string>& files,
            const io::StudyInput* study, std::ostream& err);

    // The observer of the job's runs, or null when nothing is collected;
    // `choice` is the run's sampler, model and scheme with their sources.
    JobObserver* observer(const JobSettings& job, const RunChoice& choice);

    // After the last run: diagnostics and their warnings, every table under
    // its final name, the report. `messages` are the lines that went to
    // standard error, for the log.
    void finish(const std::vector<std::string>& messages);

private:
    // The run the job is in, for the line said on a stop.
    class Whereabouts : public JobObserver {
    public:
        SampleObserver* chain_observer(const StreamKey& key) override;
        void run_done(int, int, const RiskSetTally&, const RunPosterior&) override {}
        // "in run 3 of FILE (...)" or "before the first run".
        std::string text(const std::vector<std::string>& files, int permutations) const;

    private:
        std::atomic<int> file_{-1}, run_{-1};
    };
    // Study inputs: the prior side of each file's study (independent draws
    // of the prior, or a --prior-only run under the classic sampler), whose
    // inclusion counts give the Bayes factors.
    void run_prior_side();
    // On SIGINT or SIGTERM: the temporaries removed, the line said.
    void stop(int signal, std::string& message);

    const CommandLine& cl_;
    std::ostream& err_;
    std::vector<std::string> files_;
    std::vector<StudyInfo> studies_;
    Settings set_;
    std::vector<std::string> arguments_;
    std::ostream& progress_stream_;
    bool terminal_;
    bool writes_results_;
    bool study_inputs_;  // --bfile or --vcf: the answer of each file is said at the end
    bool shows_progress_;
    JobSettings job_;  // of the job observed
    ObserverList list_;
    Whereabouts where_;
    // Before results_: its files are recorded here, and the stop step stays
    // until they are gone.
    TempFiles temps_;
    StopSignals::Hook stop_hook_;
    std::unique_ptr<ResultsCollector> results_;
    std::unique_ptr<ConvergenceCollector> convergence_;
    std::unique_ptr<ProgressReporter> progress_;
    // Study inputs without --out: what the line at the end says.
    std::unique_ptr<AnswerCollector> answers_;
};

}  // namespace tovik

// The results of a job under --out PREFIX: collects what the runs report
// and writes PREFIX.log, .summary.tsv, .posterior.tsv, .inclusion.tsv,
// .pairs.tsv, .risksets.tsv, .trace.tsv, .individuals.tsv and .credible.tsv
// (docs/results-format.md), and holds the tables other writers fill (the
// diagnostics, the page); each under a temporary name until commit()
// renames them all.
//
// Use: construct, start() before the first sweep (creates every temporary,
// so that an unwritable prefix fails before any work), hand the collector
// to the run as its JobObserver, add_warning() for every line that went to
// standard error, then after the last run close() and commit() (finish()
// does both); add_table() gives the writers of other tables theirs. No file takes
// its final name before every one is complete. A collector destroyed
// without commit() (a run failed) removes its temporaries. Every write
// failure throws UserError naming the file. With a TempFiles, every
// temporary is recorded there while it exists.
#pragma once
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/settings.hpp"
#include "results/atomic_file.hpp"
#include "results/credible_sets.hpp"
#include "results/credible_tally.hpp"
#include "results/model_tally.hpp"
#include "results/inclusion_batches.hpp"
#include "results/run_log.hpp"
#include "results/study_info.hpp"
#include "run/job.hpp"
#include "stats/parameter_p_values.hpp"

namespace tovik {

// How the job runs, for the log.
struct RunInfo {
    std::vector<std::string> arguments;  // the command line after the program name
    bool per_run_streams = false;        // false: the classic single stream
    int threads = 1, chains = 1;
    std::string permutation_scheme = "trait";  // scheme_name of the job's permutation runs
    std::string sampler;                       // empty: the classic record
    // Where the scheme, the sampler and the model came from ("default",
    // "given", "study inputs"; empty: not said).
    std::string permutation_scheme_from, sampler_from, model_from;
    std::string tempering;  // the ladder of powers; empty: none
};

class ResultsCollector : public JobObserver {
public:
    // `studies`: one per data file in command-line order.
    ResultsCollector(std::string prefix, const Settings& set, RunInfo run, std::vector<StudyInfo> studies,
                     ResultsLimits limits = {}, TempFiles* temps = nullptr);
    ~ResultsCollector() override;
    ResultsCollector(const ResultsCollector&) = delete;
    ResultsCollector& operator=(const ResultsCollector&) = delete;

    // Creates the temporaries and writes the header lines; throws UserError
    // when the prefix cannot be written.
    void start();

    // For run 0: an observer that streams the chain's trace and tallies its
    // counted samples; nullptr for the permutation runs. Thread-safe.
    SampleObserver* chain_observer(const StreamKey& key) override;
    bool holds_chain_state(const StreamKey& key) const override { return key.run == 0; }
    void save_chain(const StreamKey& key, ByteWriter& w) override;
    void load_chain(const StreamKey& key, ByteReader& r) override;
    const char* chain_state_name() const override { return "results"; }
    // In output order on one thread: the posterior rows of the run; for run
    // 0 also the file's inclusion, pairs and risk-set rows and its trace.
    void run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) override;

    // Lines that went to standard error: the text up to each end of line is
    // one, and so is a last piece without one. Thread-safe.
    void add_warning(std::string_view text);

    // The worst convergence diagnostics of data file `file` (from 0) for the
    // summary's rhat_max and ess_bulk_min; NA until given.
    void set_convergence(int file, double rhat_max, double ess_bulk_min);
    // The inclusion counts of the prior side (draws of the prior, or a
    // --prior-only run) on the study of data file `file`, for the Bayes
    // factors of inclusion.tsv.
    void set_prior_inclusion(int file, InclusionSide side);
    // The genotype codes of data file `file`, for the r of the credible
    // sets (NA without them).
    void set_genotypes(int file, std::unique_ptr<SnpCodes> codes);

    // Writes the summary and the log and closes every table; the page stays
    // open for its writer.
    void close();
    // PREFIX + suffix under its temporary name, renamed with the others by
    // commit(); one added before close() is closed by it.
    AtomicFile& add_table(const std::string& suffix);
    // Where a table's content is now: its temporary while it waits for
    // commit(), else `final_path` itself.
    std::string written_path(const std::string& final_path);
    // Closes every file and gives each its final name.
    void commit();
    // close() and commit().
    void finish();

    const std::string& prefix() const { return prefix_; }

    // One line per data file with a run 0, after the last run: `tovik:
    // FILE: P(at least one risk set) = 1.00, permutation p = 0.0099 (K =
    // 100); top: ...` (see top_riskset_words); also in the log.
    std::vector<std::string> end_of_run_lines() const;

private:
    class ChainRecorder;
    struct FileSummary {
        bool run0 = false;
        std::int64_t samples = 0;
        float P0 = 0, Q0 = 0;
        int permutations = 0, above = 0, above_q = 0, at_least = 0, at_least_q = 0;
        std::int64_t definitions = 0, untracked = 0;
        // Proposals and acceptances of each run (0 .. K), by kind of move.
        std::vector<MoveCounts> moves;
        // Each run's inclusion counts (0 .. K), for the per-parameter p-values.
        std::vector<RunInclusion> inclusion;
        // The inclusion rows of run 0 without the columns that need the
        // permutation runs, which close() adds.
        std::vector<std::string> inclusion_rows;
        std::string top_words;               // the most frequent risk set in words
        InclusionBatches posterior_batches;  // run 0's, every chain
        bool has_prior = false;
        InclusionSide prior;                    // the prior side's
        CredibleTally credible;                 // run 0's signals, every chain
        std::shared_ptr<const SnpCodes> codes;  // for the r of the credible sets; may be null
        double rhat_max = std::numeric_limits<double>::quiet_NaN();
        double ess_bulk_min = std::numeric_limits<double>::quiet_NaN();
    };

    std::string path(const char* suffix) const { return prefix_ + suffix; }
    void write_posterior_rows(int file, int run, const RiskSetTally& tally);
    void finish_run0(int file);
    void write_individual_rows(int file, const std::vector<std::unique_ptr<ChainRecorder>>& chains);
    void write_summary();
    void write_inclusion();
    void write_credible();
    void write_log();

    std::string prefix_;
    Settings set_;
    RunInfo run_;
    std::vector<StudyInfo> studies_;
    ResultsLimits limits_;
    int trace_adjust_columns_ = 0;

    std::vector<AtomicFile*> files();
    TempFiles* temps_;
    AtomicFile log_, summary_, posterior_, inclusion_, pairs_, risksets_, trace_, individuals_, credible_;
    std::vector<std::unique_ptr<AtomicFile>> added_;
    std::vector<FileSummary> files_;

    std::mutex mutex_;                                                      // guards chains_ and warnings_
    std::map<std::pair<int, int>, std::unique_ptr<ChainRecorder>> chains_;  // (file, chain) of run 0
    std::vector<std::string> warnings_;

    std::string working_directory_;
    std::chrono::system_clock::time_point start_time_;
    std::chrono::steady_clock::time_point start_steady_;
    bool started_ = false, closed_ = false, finished_ = false;
};

}  // namespace tovik

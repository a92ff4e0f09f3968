// Progress of a job on standard error: on a terminal one line updated in
// place (data file i of F, run j of R, sweep, elapsed and estimated time
// left) at most every quarter second; otherwise one plain line per finished
// run; nothing when quiet. Thread-safe: chains may report from any thread.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <tuple>

#include "run/job.hpp"

namespace tovik {

struct ProgressPlan {
    int files = 1;
    int runs = 1;     // runs per data file: permutation runs + 1
    int chains = 1;   // chains per run
    int runtime = 0;  // last sweep of a run
    bool terminal = false;
    bool quiet = false;
};

class ProgressReporter : public JobObserver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    ProgressReporter(std::ostream& err, ProgressPlan plan, Clock clock = {});
    ~ProgressReporter() override;

    SampleObserver* chain_observer(const StreamKey& key) override;
    // The sweeps of chains run elsewhere count when their run is done.
    bool needs_unpermuted_chains() const override { return false; }
    void run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) override;

    // Erases the line in place (terminal), so that other text can follow.
    void clear();
    // The end of the job: clears the line.
    void finish();

    // "1:02:03", "4:05": whole seconds as [h:]mm:ss.
    static std::string clock_text(double seconds);

private:
    class Chain;
    void sweep_done(int file, int run, std::int64_t sweeps, int t);
    void render(int file, int run, int t);
    std::string estimate() const;
    double now_seconds() const;

    std::ostream& err_;
    ProgressPlan plan_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::int64_t> live_sweeps_{0};
    std::atomic<std::int64_t> next_render_ns_{0};
    std::int64_t finished_runs_ = 0;  // under mutex_
    std::mutex mutex_;
    std::size_t shown_ = 0;  // length of the line on screen
    std::map<std::tuple<int, int, int>, std::unique_ptr<Chain>> chains_;
};

}  // namespace tovik

/*
 * Turns the sweeps reported by running chains into a progress text with an estimate of the time
 * left. Chain observers add their new sweeps to an atomic counter and, on a terminal, redraw the
 * line. When a run ends, its live sweeps are withdrawn and the run counts as finished instead, so
 * they are not counted twice. The mutex guards the stream, the chain map, the finished count and
 * the length of the line shown.
 */
#include "results/progress.hpp"

#include <cmath>

namespace tovik {

namespace {
constexpr std::int64_t kRenderEveryNs = 250'000'000;
}

class ProgressReporter::Chain : public SampleObserver {
public:
    Chain(ProgressReporter& r, int file, int run) : r_(r), file_(file), run_(run) {}
    void sample(const ChainSample&, int t, bool) override {
        // `t` is the sweep reached, not a count: going from 10 to 15 adds 5. last_ ends up as the
        // chain's whole contribution, which run_done subtracts again.
        r_.sweep_done(file_, run_, t - last_, t);
        last_ = t;
    }
    int last() const { return last_; }

private:
    ProgressReporter& r_;
    int file_, run_;
    int last_ = 0;
};

// start_ is set by calling clock_, so clock_ must stay declared before it.
ProgressReporter::ProgressReporter(std::ostream& err, ProgressPlan plan, Clock clock)
    : err_(err), plan_(plan), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      start_(clock_()) {}

ProgressReporter::~ProgressReporter() = default;

double ProgressReporter::now_seconds() const { return std::chrono::duration<double>(clock_() - start_).count(); }

std::string ProgressReporter::clock_text(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "?";
    const auto s = static_cast<long long>(seconds);
    char buf[48];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

// Assumes the remaining sweeps go at the average pace so far. With 4 runs of 2000 sweeps, one done
// after 60 s, 60 * 6000 / 2000 gives 3:00 left. Reads finished_runs_, so the caller holds mutex_.
std::string ProgressReporter::estimate() const {
    const double elapsed = now_seconds();
    const double per_run = static_cast<double>(plan_.chains) * (plan_.runtime + 1.0);
    const double total = static_cast<double>(plan_.files) * plan_.runs * per_run;
    const double done = static_cast<double>(finished_runs_) * per_run + static_cast<double>(live_sweeps_.load());
    std::string s = "elapsed " + clock_text(elapsed);
    if (done > 0 && total > 0) s += ", about " + clock_text(elapsed * std::max(total - done, 0.0) / done) + " left";
    return s;
}

SampleObserver* ProgressReporter::chain_observer(const StreamKey& key) {
    if (plan_.quiet) return nullptr;
    auto chain = std::make_unique<Chain>(*this, key.file, key.run);
    SampleObserver* p = chain.get();
    std::lock_guard lock(mutex_);
    chains_[{key.file, key.run, key.chain}] = std::move(chain);
    return p;
}

void ProgressReporter::sweep_done(int file, int run, std::int64_t sweeps, int t) {
    live_sweeps_ += sweeps;
    if (!plan_.terminal) return;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - start_).count();
    if (now < next_render_ns_.load(std::memory_order_relaxed)) return;
    // A chain that finds the lock taken skips the redraw rather than wait, since a later sweep
    // will draw again.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    next_render_ns_.store(now + kRenderEveryNs, std::memory_order_relaxed);
    render(file, run, t);
}

void ProgressReporter::render(int file, int run, int t) {
    const std::string text = "tovik: file " + std::to_string(file + 1) + " of " + std::to_string(plan_.files) +
                             ", run " + std::to_string(run + 1) + " of " + std::to_string(plan_.runs) + ", sweep " +
                             std::to_string(t) + " of " + std::to_string(plan_.runtime) + ", " + estimate();
    err_ << '\r' << text;
    // Blanks cover the tail of a longer previous line.
    if (shown_ > text.size()) err_ << std::string(shown_ - text.size(), ' ');
    err_.flush();
    shown_ = text.size();
}

void ProgressReporter::run_done(int file, int run, const RiskSetTally&, const RunPosterior&) {
    std::lock_guard lock(mutex_);
    ++finished_runs_;
    // Keys sort by file, run, chain, so a run's chains are neighbours. They must have stopped
    // sampling: their observers are destroyed here.
    auto it = chains_.lower_bound({file, run, 0});
    while (it != chains_.end() && std::get<0>(it->first) == file && std::get<1>(it->first) == run) {
        live_sweeps_ -= it->second->last();
        it = chains_.erase(it);
    }
    if (plan_.quiet) return;
    if (plan_.terminal) {
        render(file, run, plan_.runtime);
        return;
    }
    err_ << "tovik: file " << file + 1 << " of " << plan_.files << ", run " << run + 1 << " of " << plan_.runs
         << " done, " << estimate() << '\n';
    err_.flush();
}

void ProgressReporter::clear() {
    std::lock_guard lock(mutex_);
    if (shown_ == 0) return;
    err_ << '\r' << std::string(shown_, ' ') << '\r';
    err_.flush();
    shown_ = 0;
}

void ProgressReporter::finish() { clear(); }

}  // namespace tovik

// One run of the chain over a record: the sweep schedule, the sample points
// and the posterior of the number of risk sets.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/matrix.hpp"
#include "run/sample_view.hpp"

namespace tovik {

// Thrown out of a run whose job was cancelled (a run before it failed).
struct Cancelled {};

// Told of every sample point, burn-in included, after the posterior tally.
class SampleObserver {
public:
    virtual ~SampleObserver() = default;
    virtual void sample(const ChainSample& s, int t, bool counted) = 0;
    // A classic record, through a view made for this call.
    void sample(const Matrix& m, int t, bool counted) {
        MatrixSampleView v;
        sample(v.of(m), t, counted);
    }
};

// How many counted samples held each number of risk sets (index = number of
// risk sets besides the baseline), with and without empty ones. Counted in
// integers; the printed fractions are 32-bit floats of them, which below
// 2^24 samples are the float sums of ones that the classic run once kept.
struct RiskSetTally {
    std::vector<std::int64_t> with, without;
    std::int64_t counted = 0;
    // Proposals and acceptances of the whole run (every sweep), by kind.
    KindCounts proposed{}, accepted{};
    // Per parameter (SNPs, then factors): counted samples in which it is a
    // condition of at least one non-empty risk set; the per-parameter
    // permutation p-values compare these between runs.
    std::vector<std::int64_t> included;
    explicit RiskSetTally(int max_riskset = 0);
    void add(const RiskSetTally& other);
    // One counted sample of `all` risk sets, `nonempty` of them not empty.
    void count(std::size_t all, std::size_t nonempty) {
        ++with[all];
        ++without[nonempty];
        ++counted;
    }
    // The fractions of the counted samples with i risk sets, with and
    // without empty ones, as 32-bit float quotients (0 with no sample).
    std::pair<float, float> fractions(std::size_t i) const;
};

using SlotCounts = std::array<int, Matrix::RISK_SET_CAPACITY>;

// Individuals in each slot of the current assignment (slots beyond the
// capacity are not counted). O(n), no allocation.
SlotCounts count_members(const ChainSample& m);

// Adds to `included` (sized nr_parameters) one for every parameter that is a
// condition of a non-empty risk set of the sample; `last` (same size) holds
// the number of the sample that last counted each, `sample` is this one's.
void count_included(const ChainSample& m, const SlotCounts& members, std::int64_t sample,
                    std::vector<std::int64_t>& last, std::vector<std::int64_t>& included);

// Where a run stands at a sweep boundary: the next sweep, the next sample
// point's number and the acceptance counts the run started from.
struct RunPosition {
    int t = 0;
    std::int64_t sample_counter = 1;
    KindCounts proposed0{}, accepted0{};
};

// Told of every sweep boundary (before sweep pos.t), for a checkpoint of the
// run's state there (the engine's chain state, which it knows, with these).
class SweepBoundary {
public:
    virtual ~SweepBoundary() = default;
    virtual void at(const RunPosition& pos, const RiskSetTally& tally) = 0;
};

struct ChainOptions {
    bool print_samples = false;  // the sample lines of run 0 (print odd)
    bool print_blocks = false;   // the condition block at every sample (print 3)
    const std::atomic<bool>* cancel = nullptr;
    SampleObserver* observer = nullptr;
    SweepBoundary* boundary = nullptr;
    // Continue a run from this position (the record and tally as they were
    // there) instead of starting it.
    const RunPosition* resume = nullptr;
};

// The counted samples of one chain of a run: the sample points after the
// burn-in (none when the burn-in reaches the run time).
int counted_samples(const Settings& set);

// One sweep t: every move in the fixed order, with the consistency checks.
void sweep(Matrix& m, const Settings& set, Console& con, int t);

// Sweeps 0 .. runtime from the record's current state, counting the samples
// after the burn-in into `tally` (run_sweeps of engine.hpp on the record).
void run_chain(Matrix& m, const Settings& set, Console& con, const ChainOptions& opt, RiskSetTally& tally);

// P(nm>0) with and without empty risk sets.
struct RunPosterior {
    float P = 0.0f, Q = 0.0f;
};

// Prints run j's posterior lines from its tally's fractions.
RunPosterior print_posterior(Console& con, const Settings& set, int j, const RiskSetTally& tally);

}  // namespace tovik

// How often each parameter is a condition of a non-empty risk set, in
// batches of consecutive counted samples of one chain, for the Monte Carlo
// error of an inclusion probability by batch means; and the observer of a
// --prior-only job that collects them with each file's inclusion counts.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "run/chain.hpp"
#include "run/job.hpp"

namespace tovik {

class InclusionBatches {
public:
    // `samples` the counted samples the chain will have: 20 batches of
    // samples / 20 (at least 1) each; the samples after the last whole
    // batch take part in no batch.
    explicit InclusionBatches(std::int64_t samples = 0, int batches = 20);
    // One counted sample; `members` from count_members.
    void add(const ChainSample& m, const SlotCounts& members);
    // One counted sample of `nr_parameters` given by the parameters it
    // includes, each once.
    void add(int nr_parameters, const std::vector<int>& included);
    // The batches of another chain join these.
    void merge(const InclusionBatches& other);
    // Standard error of the share of samples that include parameter q, from
    // the spread of the batch means; NaN with fewer than two batches.
    double mcse(int q) const;
    // As bytes, for a checkpoint (src/results/chain_bytes.cpp).
    void save(ByteWriter& w) const;
    void load(ByteReader& r);

private:
    void resize(int nr_parameters);
    void close_batch();
    std::int64_t length_ = 1, in_batch_ = 0, sample_ = 0;
    std::vector<std::int64_t> last_, now_;
    std::vector<std::vector<std::int64_t>> done_;  // per whole batch, per parameter
};

// Inclusion counts of a data file's run 0 or its prior side, with their
// batches.
struct InclusionSide {
    std::int64_t counted = 0;
    std::vector<std::int64_t> included;
    InclusionBatches batches{0};
};

// The observer of a --prior-only job (no permutation run): each file's
// inclusion counts and batches.
class PriorInclusion : public JobObserver {
public:
    explicit PriorInclusion(std::int64_t samples_per_chain);
    ~PriorInclusion() override;
    SampleObserver* chain_observer(const StreamKey& key) override;
    void run_done(int file, int run, const RiskSetTally& tally, const RunPosterior&) override;
    // File `file`'s side; empty when it had no run.
    InclusionSide side(int file) const;

private:
    class Chain;
    std::int64_t samples_;
    std::mutex mutex_;
    std::map<std::pair<int, int>, std::unique_ptr<Chain>> chains_;  // (file, chain)
    std::map<int, InclusionSide> files_;
};

}  // namespace tovik

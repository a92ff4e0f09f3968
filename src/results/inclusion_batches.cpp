/*
 * Counts per parameter how many samples include it, batch by batch, so that mcse can judge the
 * error from the spread between batches. PriorInclusion keeps one such counter per chain of run 0,
 * and when the run of a file is done it merges them into that file's InclusionSide.
 */
#include "results/inclusion_batches.hpp"

#include <algorithm>
#include <limits>

#include "stats/batch_means.hpp"

namespace tovik {

InclusionBatches::InclusionBatches(std::int64_t samples, int batches)
    : length_(std::max<std::int64_t>(1, samples / std::max(batches, 1))) {}

void InclusionBatches::resize(int nr_parameters) {
    const auto P = static_cast<std::size_t>(std::max(nr_parameters, 0));
    // A changed parameter count restarts the unfinished batch from zero.
    if (now_.size() == P) return;
    now_.assign(P, 0);
    last_.assign(P, -1);
}

void InclusionBatches::close_batch() {
    // With length 3, two calls return here and the third stores the counts.
    if (++in_batch_ < length_) return;
    done_.push_back(now_);
    std::fill(now_.begin(), now_.end(), 0);
    in_batch_ = 0;
}

void InclusionBatches::add(const ChainSample& m, const SlotCounts& members) {
    resize(m.nr_parameters());
    count_included(m, members, sample_++, last_, now_);
    close_batch();
}

void InclusionBatches::add(int nr_parameters, const std::vector<int>& included) {
    resize(nr_parameters);
    // Ids are not checked and must be below nr_parameters; a repeated id counts twice.
    for (int q : included) ++now_[static_cast<std::size_t>(q)];
    ++sample_;
    close_batch();
}

void InclusionBatches::merge(const InclusionBatches& other) {
    // Chains of one run have batches of one length.
    if (done_.empty()) length_ = other.length_;
    // Takes complete batches; the other's unfinished one is left behind.
    done_.insert(done_.end(), other.done_.begin(), other.done_.end());
}

double InclusionBatches::mcse(int q) const {
    if (q < 0) return std::numeric_limits<double>::quiet_NaN();
    return batch_means_se(done_, static_cast<std::size_t>(q), length_);
}

class PriorInclusion::Chain : public SampleObserver {
public:
    explicit Chain(std::int64_t samples) : batches(samples) {}
    void sample(const ChainSample& m, int, bool counted) override {
        if (counted) batches.add(m, count_members(m));
    }
    InclusionBatches batches;
};

PriorInclusion::PriorInclusion(std::int64_t samples_per_chain) : samples_(samples_per_chain) {}
// Defined here because destroying the owned chains needs the complete Chain type.
PriorInclusion::~PriorInclusion() = default;

SampleObserver* PriorInclusion::chain_observer(const StreamKey& key) {
    if (key.run != 0) return nullptr;
    auto chain = std::make_unique<Chain>(samples_);
    // Taken before the move, which leaves chain null. The pointer is valid until run_done erases
    // the chain.
    SampleObserver* observer = chain.get();
    std::lock_guard lock(mutex_);
    chains_[{key.file, key.chain}] = std::move(chain);
    return observer;
}

void PriorInclusion::run_done(int file, int run, const RiskSetTally& tally, const RunPosterior&) {
    if (run != 0) return;
    std::lock_guard lock(mutex_);
    InclusionSide& side = files_[file];
    side.counted = tally.counted;
    side.included = tally.included;
    // Keys are ordered by file and then chain, so batches join in chain order, whichever chain
    // ended first. Erasing destroys the observers, so sampling must be over.
    for (auto it = chains_.lower_bound({file, 0}); it != chains_.end() && it->first.first == file;) {
        side.batches.merge(it->second->batches);
        it = chains_.erase(it);
    }
}

// Returns a copy without locking, so call it once run_done is through; an unknown file gives an
// empty side.
InclusionSide PriorInclusion::side(int file) const {
    const auto it = files_.find(file);
    return it == files_.end() ? InclusionSide{} : it->second;
}

}  // namespace tovik

// Which SNP conditions take each other's place in one signal: during run 0,
// every counted sample's non-empty risk sets are grouped into signals by
// the overlap of their members, and each signal counts the samples that
// hold it and, per SNP, the samples in which one of its sets has that SNP
// as a condition. What credible_sets.hpp turns into credible sets.
//
// The overlap rule: a set joins the signal whose reference members it
// overlaps most, when that Jaccard overlap |A ∩ B| / |A ∪ B| is at least
// 0.5; a set that reaches 0.5 with none founds a new signal with its own
// members as the reference, up to kCredibleSignalsCap signals (later such
// sets are counted as unassigned).
#pragma once
#include <cstdint>
#include <vector>

#include "run/chain.hpp"
#include "run/sample_view.hpp"
#include "util/byte_stream.hpp"

namespace tovik {

inline constexpr int kCredibleSignalsCap = 10;
inline constexpr double kCredibleOverlap = 0.5;

struct CredibleSignal {
    std::vector<std::uint64_t> reference;  // a bit per individual: the founding set's members
    std::int64_t reference_size = 0;
    std::int64_t present = 0;               // counted samples holding the signal
    std::vector<std::int64_t> snp_samples;  // per SNP: samples where a set of the signal has it
    std::vector<std::int64_t> last;         // per SNP: the sample that last counted it
    std::int64_t last_present = -1;
};

class CredibleTally {
public:
    // One counted sample; `members` from count_members. Allocates only when
    // a signal is founded.
    void add(const ChainSample& m, const SlotCounts& members);
    // Another chain's signals join these: each to the signal whose
    // reference it overlaps most by the rule above, else as a new one.
    void merge(const CredibleTally& other);

    std::int64_t samples() const { return samples_; }
    std::int64_t unassigned() const { return unassigned_; }
    const std::vector<CredibleSignal>& signals() const { return signals_; }

    void save(ByteWriter& w) const;
    void load(ByteReader& r);

private:
    // The signal that the set of bits `set` (with `size` members) joins,
    // or -1.
    int assign(const std::uint64_t* set, std::int64_t size) const;
    void found(const std::uint64_t* set, std::int64_t size, int nr_snp);
    std::size_t words_ = 0;
    std::int64_t samples_ = 0, unassigned_ = 0;
    std::vector<CredibleSignal> signals_;
    std::vector<std::uint64_t> slots_;  // kSlotCapacity member bit sets, reused
};

}  // namespace tovik

/*
 * Clusters the risk sets of successive samples into signals and counts how often each signal and
 * each of its SNPs turns up. add packs the members of each slot into a bit set, lets assign look
 * for the closest signal, and calls found when there is none and room is left. A signal's
 * reference does not change after that, so the grouping depends on the order in which samples
 * arrive. merge applies the same matching to the references of another tally, and save and load
 * carry the totals.
 */
#include "results/credible_tally.hpp"

#include <algorithm>

#include "stats/jaccard.hpp"

namespace tovik {

// Reads words_ words of the set and of each reference, so they must all have that length, which
// means one number of individuals throughout a tally.
int CredibleTally::assign(const std::uint64_t* set, std::int64_t size) const {
    int best = -1;
    double best_overlap = kCredibleOverlap;
    for (std::size_t g = 0; g < signals_.size(); ++g) {
        const double o = jaccard(set, signals_[g].reference.data(), words_, size, signals_[g].reference_size);
        // An overlap of exactly 0.5 is accepted as the first match; after that only a larger one
        // replaces it, so ties go to the earlier signal. Overlaps 0.5, 0.7, 0.7 choose index 1.
        if (o >= best_overlap && (best < 0 || o > best_overlap)) {
            best = static_cast<int>(g);
            best_overlap = o;
        }
    }
    return best;
}

void CredibleTally::found(const std::uint64_t* set, std::int64_t size, int nr_snp) {
    CredibleSignal s;
    s.reference.assign(set, set + words_);
    s.reference_size = size;
    s.snp_samples.assign(static_cast<std::size_t>(nr_snp), 0);
    // Samples are numbered from 0, so -1 means not counted yet. present stays 0 because add counts
    // the founding sample itself.
    s.last.assign(static_cast<std::size_t>(nr_snp), -1);
    signals_.push_back(std::move(s));
}

void CredibleTally::add(const ChainSample& m, const SlotCounts& members) {
    // Numbered before the early return below, so samples without a non-empty set still count in
    // samples(), the denominator of the signal share.
    const std::int64_t sample = samples_++;
    const auto n = static_cast<std::size_t>(std::max(m.nr_individuals, 0));
    // Rounds up to whole words: 130 individuals need 3.
    const std::size_t words = (n + 63) / 64;
    // The second test also catches the buffer that load has emptied.
    if (words_ != words || slots_.size() != words * kSlotCapacity) {
        words_ = words;
        slots_.assign(words * kSlotCapacity, 0);
    }
    const int slots = std::min(m.nr_riskset, kSlotCapacity);
    bool any = false;
    for (int k = 1; k < slots; ++k) any = any || members[static_cast<std::size_t>(k)] > 0;
    if (!any) return;
    std::fill(slots_.begin(), slots_.end(), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int k = m.riskset[i];
        // With 3 words per slot, individual 70 in slot 2 sets bit 6 of word 7. Slot 0 and slots
        // beyond the capacity are left out.
        if (k > 0 && k < slots) slots_[static_cast<std::size_t>(k) * words + i / 64] |= std::uint64_t{1} << (i % 64);
    }
    for (int k = 1; k < slots; ++k) {
        const std::int64_t size = members[static_cast<std::size_t>(k)];
        if (size <= 0) continue;
        const std::uint64_t* set = slots_.data() + static_cast<std::size_t>(k) * words;
        int g = assign(set, size);
        if (g < 0 && static_cast<int>(signals_.size()) < kCredibleSignalsCap) {
            found(set, size, m.nr_snp);
            g = static_cast<int>(signals_.size()) - 1;
        }
        if (g < 0) {
            // Counts sets, so one sample can add several.
            ++unassigned_;
            continue;
        }
        CredibleSignal& s = signals_[static_cast<std::size_t>(g)];
        // Two sets of one sample may join the same signal; the sample number makes it count once.
        if (s.last_present != sample) {
            s.last_present = sample;
            ++s.present;
        }
        const SlotConditions& c = m.conditions[static_cast<std::size_t>(k)];
        for (int j = 0; j < c.count; ++j) {
            const int q = c.parameter[j];
            // Skips parameters that are not SNPs, and SNPs beyond the length of last, which merge
            // does not extend when it lengthens snp_samples.
            if (q < 0 || q >= m.nr_snp || static_cast<std::size_t>(q) >= s.last.size()) continue;
            auto& last = s.last[static_cast<std::size_t>(q)];
            if (last == sample) continue;
            last = sample;
            ++s.snp_samples[static_cast<std::size_t>(q)];
        }
    }
}

void CredibleTally::merge(const CredibleTally& other) {
    // An unused tally has no width of its own; without taking the other's, no reference could be
    // compared.
    if (signals_.empty() && samples_ == 0) words_ = other.words_;
    samples_ += other.samples_;
    unassigned_ += other.unassigned_;
    for (const CredibleSignal& s : other.signals_) {
        // References of different widths are never compared, since one would be read past its end.
        int g = words_ == other.words_ ? assign(s.reference.data(), s.reference_size) : -1;
        if (g < 0) {
            if (static_cast<int>(signals_.size()) >= kCredibleSignalsCap) {
                unassigned_ += s.present;
                continue;
            }
            CredibleSignal copy = s;
            // The counts are cleared because the shared code below adds them for new and matched
            // signals alike; otherwise they would be doubled. Later signals of other can join this
            // copy.
            std::fill(copy.snp_samples.begin(), copy.snp_samples.end(), 0);
            copy.present = 0;
            signals_.push_back(std::move(copy));
            g = static_cast<int>(signals_.size()) - 1;
        }
        CredibleSignal& to = signals_[static_cast<std::size_t>(g)];
        to.present += s.present;
        if (to.snp_samples.size() < s.snp_samples.size()) to.snp_samples.resize(s.snp_samples.size(), 0);
        for (std::size_t q = 0; q < s.snp_samples.size(); ++q) to.snp_samples[q] += s.snp_samples[q];
    }
}

// The order and types must match load. The last-seen marks and slots_ are left out, as load can
// rebuild them.
void CredibleTally::save(ByteWriter& w) const {
    w.put(static_cast<std::uint64_t>(words_));
    w.put(samples_);
    w.put(unassigned_);
    w.put(static_cast<std::uint32_t>(signals_.size()));
    for (const CredibleSignal& s : signals_) {
        w.put_vector(s.reference);
        w.put(s.reference_size);
        w.put(s.present);
        w.put_vector(s.snp_samples);
    }
}

void CredibleTally::load(ByteReader& r) {
    words_ = static_cast<std::size_t>(r.get<std::uint64_t>());
    samples_ = r.get<std::int64_t>();
    unassigned_ = r.get<std::int64_t>();
    const auto count = r.get<std::uint32_t>();
    signals_.clear();
    for (std::uint32_t g = 0; g < count; ++g) {
        CredibleSignal s;
        s.reference = r.get_vector<std::uint64_t>();
        s.reference_size = r.get<std::int64_t>();
        s.present = r.get<std::int64_t>();
        s.snp_samples = r.get_vector<std::int64_t>();
        // Every later sample has a higher number than these.
        s.last.assign(s.snp_samples.size(), -1);
        signals_.push_back(std::move(s));
    }
    // Empty slots_ makes the next add allocate it for the current width.
    slots_.clear();
}

}  // namespace tovik

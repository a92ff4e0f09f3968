// The class statistics the informed SNP moves read: among the members of a
// set's conditions but one, kept for the last few such sets.
#include <algorithm>
#include <bit>

#include "fast/chain.hpp"

namespace tovik::fast {

// The conditions kept, as sorted codes: the key of their statistics.
int Chain::class_stats_key(int s, int j, std::array<std::uint64_t, kSlots>& key) const {
    const int k = cur_.nr_active[static_cast<std::size_t>(s)];
    int nr_key = 0;
    for (int a = 0; a < k && nr_key < kSlots; ++a)
        if (a != j)
            key[static_cast<std::size_t>(nr_key++)] = (static_cast<std::uint64_t>(cur_cond_[index(s, a)].q) << 32) |
                                                      std::bit_cast<std::uint32_t>(cur_cond_[index(s, a)].value);
    // Sorted, so the same conditions held in another slot order give the same key.
    std::sort(key.begin(), key.begin() + nr_key);
    return nr_key;
}

const ClassStats& Chain::class_stats_without(int s, int j) {
    const int k = cur_.nr_active[static_cast<std::size_t>(s)];
    if (k == 1 && j == 0) return inf_->snps.all_individuals(st_);
    std::array<std::uint64_t, kSlots> key{};
    const int nr_key = class_stats_key(s, j, key);
    if (const ClassStats* cs = inf_->snps.cached(key.data(), nr_key)) return *cs;
    // Worked out only once the key has missed, since a hit needs no member set.
    const std::uint64_t* members = others_of(s, j);
    // A hit here also files the statistics under this key, so the next lookup stops at cached().
    if (const ClassStats* cs = inf_->snps.cached_members(members, words_, key.data(), nr_key)) return *cs;
    // The entry is claimed under its key before it holds this set's statistics, so class_stats
    // must fill it before anything looks it up.
    ClassStats& kept = inf_->snps.keep(key.data(), nr_key, members, words_);
    inf_->snps.class_stats(st_, members, kept);
    return kept;
}

Chain::KeptStats Chain::check_kept_class_stats() {
    KeptStats r;
    if (hot_)
        for (auto& h : hot_->chains) {
            const KeptStats o = h->check_kept_class_stats();
            r.checked += o.checked;
            r.stale += o.stale;
        }
    if (!inf_) return r;
    for (int s = 1; s < cur_.count; ++s) {
        const int k = cur_.nr_active[static_cast<std::size_t>(s)];
        if (k < 2) continue;  // one condition: the statistics of every individual
        for (int j = 0; j < k; ++j) {
            std::array<std::uint64_t, kSlots> key{};
            const ClassStats* kept = inf_->snps.cached(key.data(), class_stats_key(s, j, key));
            if (!kept) continue;
            // A copy, so that the recomputation leaves the kept entry as it was for the
            // comparison.
            ClassStats fresh = *kept;
            inf_->snps.class_stats(st_, others_of(s, j), fresh);
            ++r.checked;
            // Exact comparison, without tolerance: one differing count or sum makes the entry
            // stale.
            if (kept->count != fresh.count || kept->sum != fresh.sum) ++r.stale;
        }
    }
    return r;
}

// Fills the first nr entries in ascending order, as log_weights needs its skip list; a negative
// `skip` leaves no condition out.
int Chain::snp_conditions(int s, int skip, std::array<int, kSlots>& snps) const {
    int nr = 0;
    for (int a = 0; a < cur_.nr_active[static_cast<std::size_t>(s)]; ++a)
        if (a != skip && cur_cond_[index(s, a)].q < st_.nr_snp)
            snps[static_cast<std::size_t>(nr++)] = cur_cond_[index(s, a)].q;
    std::sort(snps.begin(), snps.begin() + nr);
    return nr;
}

}  // namespace tovik::fast

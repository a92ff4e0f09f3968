// The class statistics the informed SNP moves read: among the members of a
// set's conditions but one, kept for the last few such sets.
#include <algorithm>
#include <bit>

#include "fast/chain.hpp"

namespace tovik::fast {

const ClassStats& Chain::class_stats_without(int s, int j) {
    const int k = cur_.nr_active[static_cast<std::size_t>(s)];
    if (k == 1 && j == 0) return inf_->snps.all_individuals(st_);
    // The conditions kept, as sorted codes: the key of their statistics.
    std::array<std::uint64_t, kSlots> key{};
    int nr_key = 0;
    for (int a = 0; a < k && nr_key < kSlots; ++a)
        if (a != j)
            key[static_cast<std::size_t>(nr_key++)] =
                (static_cast<std::uint64_t>(cur_cond_[index(s, a)].q) << 32) | std::bit_cast<std::uint32_t>(cur_cond_[index(s, a)].value);
    std::sort(key.begin(), key.begin() + nr_key);
    if (const ClassStats* cs = inf_->snps.cached(key.data(), nr_key)) return *cs;
    const std::uint64_t* members = others_of(s, j);
    if (const ClassStats* cs = inf_->snps.cached_members(members, words_, key.data(), nr_key)) return *cs;
    ClassStats& kept = inf_->snps.keep(key.data(), nr_key, members, words_);
    inf_->snps.class_stats(st_, members, kept);
    return kept;
}

int Chain::snp_conditions(int s, int skip, std::array<int, kSlots>& snps) const {
    int nr = 0;
    for (int a = 0; a < cur_.nr_active[static_cast<std::size_t>(s)]; ++a)
        if (a != skip && cur_cond_[index(s, a)].q < st_.nr_snp) snps[static_cast<std::size_t>(nr++)] = cur_cond_[index(s, a)].q;
    std::sort(snps.begin(), snps.begin() + nr);
    return nr;
}

}  // namespace tovik::fast

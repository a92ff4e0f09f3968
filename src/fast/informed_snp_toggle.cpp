// A SNP condition added to a risk set by weight, or one of its SNP
// conditions removed (a coin). An added condition keeps those of the set's
// members in its genotype classes, so its candidates are weighed by the
// same gain as a redraw's, from the class statistics among the set's
// members; the removal's reverse addition sees the set without the removed
// condition, whose statistics the ratio reads. The addition draws 20 % of
// its candidates uniformly over every SNP; the removal takes one of the
// set's SNP conditions uniformly.
#include <algorithm>
#include <bit>
#include <cmath>

#include "fast/chain.hpp"

namespace tovik::fast {

namespace {
constexpr double kUniformShare = 0.2;
// The share of the sweeps that try it: each try costs two passes of class
// statistics and weights.
constexpr double kToggleShare = 1.0;
}  // namespace

const ClassStats& Chain::class_stats_without(int s, int j) {
    const int k = cur_.nr_active[static_cast<std::size_t>(s)];
    if (k == 1 && j == 0) return inf_.all_individuals(st_);
    // The conditions kept, as sorted codes: the key of their statistics.
    std::array<std::uint64_t, kSlots> key{};
    int nr_key = 0;
    for (int a = 0; a < k && nr_key < kSlots; ++a)
        if (a != j)
            key[static_cast<std::size_t>(nr_key++)] =
                (static_cast<std::uint64_t>(cur_cond_[index(s, a)].q) << 32) | std::bit_cast<std::uint32_t>(cur_cond_[index(s, a)].value);
    std::sort(key.begin(), key.begin() + nr_key);
    if (const ClassStats* cs = inf_.cached(key.data(), nr_key)) return *cs;
    const std::uint64_t* members = j < 0 ? entry(cur_.members[static_cast<std::size_t>(s)]) : others_of(s, j);
    if (const ClassStats* cs = inf_.cached_members(members, words_, key.data(), nr_key)) return *cs;
    ClassStats& kept = inf_.keep(key.data(), nr_key, members, words_);
    inf_.class_stats(st_, members, kept);
    return kept;
}

int Chain::snp_conditions(int s, int skip, std::array<int, kSlots>& snps) const {
    int nr = 0;
    for (int a = 0; a < cur_.nr_active[static_cast<std::size_t>(s)]; ++a)
        if (a != skip && cur_cond_[index(s, a)].q < st_.nr_snp) snps[static_cast<std::size_t>(nr++)] = cur_cond_[index(s, a)].q;
    std::sort(snps.begin(), snps.begin() + nr);
    return nr;
}

void Chain::informed_snp_toggle() {
    if (cur_.count == 1 || static_cast<double>(rg_.Random()) >= kToggleShare) return;
    const int s = rg_.IRandom(1, cur_.count - 1);
    const auto S = static_cast<std::size_t>(s);
    const bool add = rg_.IRandom(0, 1) == 1;
    const int k = cur_.nr_active[S];
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    std::array<int, kSlots> snps{};
    const int nr_snp_conds = snp_conditions(s, -1, snps);
    const auto& lp = st_.log_prior_conditions;
    // log of the prior of k + 1 conditions over k, the new one's mask
    // (uniform over nm) included; and the reverse removal's choice.
    auto log_prior_ratio = [&](int from) {
        const auto F = static_cast<std::size_t>(from);
        return (lp[F + 1] - lp[F]) - (st_.log_choose(from + 1) - st_.log_choose(from)) - std::log(static_cast<double>(nm));
    };
    WeightTable& w = inf_.w;
    double r;
    if (add) {
        if (k >= st_.max_active || nr_snp_conds >= st_.nr_snp) return;
        const ClassStats& cs = class_stats_without(s, -1);
        inf_.log_weights(st_, cs, gain_of(cur_.mean[S]), snps.data(), nr_snp_conds, w);
        const int nr = (st_.nr_snp - nr_snp_conds) * nm;
        int all, c;
        if (static_cast<double>(rg_.Random()) < kUniformShare || !(w.without(-1).total > 0)) {
            do all = rg_.IRandom(0, st_.nr_snp * nm - 1);
            while (std::binary_search(snps.begin(), snps.begin() + nr_snp_conds, all / nm));
            c = inf_.position(all / nm) < 0 ? -1 : inf_.position(all / nm) * nm + all % nm;
        } else {
            c = w.draw(-1, static_cast<double>(rg_.Random()));
            all = inf_.pool_snp(c / nm) * nm + c % nm;
        }
        r = log_prior_ratio(k) - std::log(static_cast<double>(nr_snp_conds + 1)) - w.log_proposal(c, -1, kUniformShare, nr);
        prop_cond_[index(s, k)] = Condition{all / nm, static_cast<float>(InformedWeights::mask(all % nm))};
        prop_.nr_active[S] = k + 1;
    } else {
        if (k < 2 || nr_snp_conds == 0) return;
        int pick = nr_snp_conds == 1 ? 0 : rg_.IRandom(0, nr_snp_conds - 1);
        int j = 0;
        for (; j < k; ++j)
            if (cur_cond_[index(s, j)].q < st_.nr_snp && pick-- == 0) break;
        const Condition old = cur_cond_[index(s, j)];
        std::array<int, kSlots> rest{};
        const int nr_rest = snp_conditions(s, j, rest);
        const ClassStats& cs = class_stats_without(s, j);
        inf_.log_weights(st_, cs, gain_of(cur_.mean[S]), rest.data(), nr_rest, w);
        const int nr = (st_.nr_snp - nr_rest) * nm;
        const int mi = InformedWeights::mask_index(static_cast<int>(old.value));
        const int c = inf_.position(old.q) < 0 ? -1 : inf_.position(old.q) * nm + mi;
        r = -(log_prior_ratio(k - 1) - std::log(static_cast<double>(nr_snp_conds)) - w.log_proposal(c, -1, kUniformShare, nr));
        for (int a = j; a + 1 < k; ++a) prop_cond_[index(s, a)] = cur_cond_[index(s, a + 1)];
        prop_.nr_active[S] = k - 1;
    }
    rebuild_members(s);
    for (int t = 0; t < kSlots; ++t) src_[static_cast<std::size_t>(t)] = t < prop_.count ? t : -1;
    place();
    test(r, MoveKind::activation);
}

}  // namespace tovik::fast

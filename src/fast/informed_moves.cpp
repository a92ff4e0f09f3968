// The informed proposals of the fast chain (informed_moves.hpp): a SNP or
// factor condition redrawn by weight; a birth of one SNP condition by
// weight, mixed with the written birth, and its death.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fast/bitset.hpp"
#include "fast/chain.hpp"
#include "fast/informed_moves.hpp"

namespace tovik::fast {

namespace {
// The share of a redraw drawn as the written swap draws, and of births
// drawn by weight.
constexpr double kUniformShare = 0.2;
constexpr double kInformedBirthShare = 0.5;
}  // namespace

// --- the moves

void Chain::use_informed(bool on) {
    informed_ = on && st_.nr_snp > 0;
    if (informed_) {
        inf_.prepare(st_, trait_);
        others_.assign(words_, 0);
    }
}

void Chain::informed_condition() {
    if (cur_.count == 1) return;
    const int s = rg_.IRandom(1, cur_.count - 1);
    const auto S = static_cast<std::size_t>(s);
    const int k = cur_.nr_active[S];
    const int j = k == 1 ? 0 : rg_.IRandom(0, k - 1);
    const Condition old = cur_cond_[index(s, j)];
    const int nr_snp = st_.nr_snp;
    auto eligible = [&](int q) { return q < nr_snp || inf_.eligible_factor(q - nr_snp); };
    if (!eligible(old.q)) return;  // a factor below 0: left to the written moves
    // The other conditions' parameters (not candidates), and how many
    // parameters the uniform share may draw.
    std::array<int, kSlots> skip{};
    int nr_skip = 0, skipped_eligible = 0;
    for (int a = 0; a < k; ++a)
        if (a != j) {
            const int q = cur_cond_[index(s, a)].q;
            skip[static_cast<std::size_t>(nr_skip++)] = q;
            skipped_eligible += eligible(q) ? 1 : 0;
        }
    std::sort(skip.begin(), skip.begin() + nr_skip);
    const int np = nr_snp + inf_.nr_eligible_factors() - skipped_eligible;
    if (np < 1) return;
    // The members of the other conditions and their class statistics.
    const ClassStats* cs;
    const std::uint64_t* members = nullptr;
    if (k == 1) {
        cs = &inf_.all_individuals(st_);
    } else {
        std::array<std::uint64_t, kSlots> key{};
        int nr_key = 0;
        for (int a = 0; a < k && nr_key < kSlots; ++a)
            if (a != j)
                key[static_cast<std::size_t>(nr_key++)] = (static_cast<std::uint64_t>(cur_cond_[index(s, a)].q) << 32) |
                                                          std::bit_cast<std::uint32_t>(cur_cond_[index(s, a)].value);
        std::sort(key.begin(), key.begin() + nr_key);
        const auto kept = inf_.cached(key.data(), nr_key);
        cs = kept.stats;
        members = kept.members;
        if (cs == nullptr) {
            for (int a = 0, b = 0; a < k; ++a)
                if (a != j) prop_cond_[index(s, b++)] = cur_cond_[index(s, a)];
            prop_.nr_active[S] = k - 1;
            rebuild_members(s);
            const auto [stats, bits] = inf_.keep(key.data(), nr_key);
            std::copy_n(entry(prop_.members[S]), words_, bits);
            reject();  // back to the current state, nothing proposed yet
            inf_.class_stats(st_, bits, *stats);
            cs = stats;
            members = bits;
        }
    }
    WeightTable& w = inf_.w;
    inf_.log_weights(st_, *cs, members, cur_.mean[S], cur_.mean[0], sd_, skip.data(), nr_skip, false, w);
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    auto candidate = [&](const Condition& c) {
        return c.q < nr_snp ? c.q * nm + InformedWeights::mask_index(static_cast<int>(c.value))
                            : inf_.block_of(c.q - nr_snp, c.value);
    };
    const int self = candidate(old);
    Condition now;
    if (static_cast<double>(rg_.Random()) < kUniformShare) {
        // As the written swap: a parameter not among the other conditions,
        // its value from the prior.
        int q;
        do q = rg_.IRandom(0, st_.P - 1);
        while (!eligible(q) || std::binary_search(skip.begin(), skip.begin() + nr_skip, q));
        now = Condition{q, q < nr_snp ? draw_mask() : draw_threshold(q)};
    } else {
        const int c = w.draw(self, static_cast<double>(rg_.Random()));
        const int q = inf_.parameter(c, nr_snp);
        now = Condition{q, inf_.value(c, c < inf_.nr_snp_candidates() ? 0.0 : static_cast<double>(rg_.Random()))};
    }
    const int there = candidate(now);
    // The log density of proposing condition y (candidate cy) from the
    // state whose condition is candidate cx: by weight (cx left out), or
    // by the uniform share. The reverse move sees the same members and
    // means, so the same weights; only the excluded candidate changes its
    // normaliser.
    auto log_q = [&](int cx, int cy) {
        const double by_weight = cy == cx ? 0.0 : std::exp(w.lw[static_cast<std::size_t>(cy)] - w.log_total_less(cx)) / inf_.length(cy);
        const double uniform = std::exp(inf_.log_prior(cy)) / np;
        return std::log((1.0 - kUniformShare) * by_weight + kUniformShare * uniform);
    };
    const double r = (inf_.log_prior(there) - inf_.log_prior(self)) + log_q(there, self) - log_q(self, there);
    prop_cond_[index(s, j)] = now;
    rebuild_members(s);
    for (int t = 0; t < kSlots; ++t) src_[static_cast<std::size_t>(t)] = t < prop_.count ? t : -1;
    place();
    test(r, MoveKind::swap);
}

bool Chain::informed_birth_conditions(int s) {
    if (!informed_ || static_cast<double>(rg_.Random()) >= kInformedBirthShare) return false;
    const auto S = static_cast<std::size_t>(s);
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    inf_.log_weights(st_, inf_.all_individuals(st_), nullptr, prop_.mean[S], prop_.mean[0], sd_, nullptr, 0, true, inf_.w);
    const int c = inf_.w.draw(-1, static_cast<double>(rg_.Random()));
    prop_.nr_active[S] = 1;
    prop_cond_[index(s, 0)] = Condition{c / nm, static_cast<float>(InformedWeights::mask(c % nm))};
    return true;
}

double Chain::birth_log_proposal(int k, const Condition* conds, float mean) {
    // The written birth: k uniform, a uniform k-set, values from their prior
    // (which cancel against the prior's); the informed one: one SNP condition.
    const double written = -std::log(static_cast<double>(st_.max_active)) - st_.log_choose(k);
    if (!informed_) return written;
    const double w_share = std::log1p(-kInformedBirthShare) + written;
    if (k != 1 || conds[0].q >= st_.nr_snp) return w_share;
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    inf_.log_weights(st_, inf_.all_individuals(st_), nullptr, mean, cur_.mean[0], sd_, nullptr, 0, true, inf_.w);
    const int c = conds[0].q * nm + InformedWeights::mask_index(static_cast<int>(conds[0].value));
    // Its probability times the mask's prior, as the written part's values.
    const double by_weight = std::log(kInformedBirthShare) +
                             (inf_.w.lw[static_cast<std::size_t>(c)] - inf_.w.log_total_less(-1)) +
                             std::log(static_cast<double>(nm));
    const double top = std::max(w_share, by_weight);
    return top + std::log(std::exp(w_share - top) + std::exp(by_weight - top));
}

}  // namespace tovik::fast

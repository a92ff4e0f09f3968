// Factor conditions weighted by the data. A factor condition keeps x >= t
// (value t > 0) or x <= -value (value <= 0), with t drawn uniformly in the
// factor's range and the sign by a coin; so the candidates are (factor,
// sign, block of thresholds), the blocks cut at quantiles of the factor's
// values (between neighbouring distinct values when there are few). A
// block's weight is its prior mass times the square root of the likelihood
// ratio at its middle threshold (locally balanced), from prefix sums of the
// count and trait along the factor's order over the individuals that the
// set's other conditions keep: one pass over the factor's individuals. A
// threshold is uniform within its block. The weights only shape the
// proposal: the moves' ratios hold the exact likelihood and the exact
// density of the proposal and of its reverse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast/informed_moves.hpp"

namespace tovik::fast {

struct Study;

class FactorWeights {
public:
    // Cuts and the middle thresholds' places along every factor's order
    // (allocates; not in a sweep).
    void prepare(const Study& st, int blocks = kBlocks);

    // Whether factor e (0-based among the factors) may be proposed: a range
    // of positive width.
    bool usable(int e) const { return cut_[static_cast<std::size_t>(e)].size() >= 2; }

    // The run's trait in every factor's order, and its sums over every
    // individual (allocates; after prepare() and whenever the trait changes).
    void set_trait(const Study& st, const std::vector<float>& trait);

    // The weights of every (factor, sign, block) of the factors with
    // allowed[e] != 0, for a set whose other conditions keep `members`
    // (null: every individual), over the trait of set_trait().
    void weigh(const Study& st, const std::uint64_t* members, const Gain& gain,
               const std::vector<std::uint8_t>& allowed);
    int nr_allowed() const { return nr_allowed_; }

    // A candidate by weight from u uniform in [0, 1): its factor, sign (+1,
    // -1) and the block's ends in threshold magnitude.
    struct Pick {
        int e = 0, sign = 1;
        float from = 0, to = 0;
    };
    Pick draw(double u) const;
    // log of the density of proposing `value` for factor e over its prior
    // density, when a share `uniform` of the draws comes from the prior of
    // a uniformly chosen allowed factor (after weigh()).
    double log_over_prior(const Study& st, int e, float value, double uniform) const;
    // The density of `value` for factor e over its prior when drawn by
    // weight (0: not a draw), from the weights draw() reads.
    double weighted_over_prior(int e, float value) const;

    static constexpr int kBlocks = 16;

private:
    // Per factor: cut thresholds c_0 = min < ... < c_B = max; for each block
    // the order positions where x >= middle starts and x <= middle ends.
    std::vector<std::vector<float>> cut_;
    std::vector<std::vector<std::int64_t>> above_, below_;
    // The weights: per factor, 2 × blocks (sign +, then -), as
    // exp(lw - top); each block's log prior mass.
    std::vector<std::vector<double>> lw_, p_, log_mass_;
    // Gain::fixed_part of every candidate among every individual (0/1
    // trait, a birth's weights), per factor from its first such weigh().
    std::vector<std::vector<double>> fixed_;
    std::vector<std::uint8_t> fixed_ready_;
    std::vector<std::uint8_t> allowed_;
    double top_ = 0, sum_ = 0;
    int nr_allowed_ = 0;
    // Per factor: the order positions the weights read (ascending, each
    // once) and, per block, the index among them of its above_ and below_
    // place; the trait in the factor's order; the count and trait sums of
    // every individual up to each position.
    std::vector<std::vector<std::size_t>> marks_, above_at_, below_at_;
    std::vector<std::vector<double>> trait_, all_count_, all_sum_;
    std::vector<double> count_, tsum_;  // those of the members, for one factor
    // Per factor the individuals between neighbouring marks (ranks below
    // the first, ..., from the last on), so that the members' counts are
    // popcounts (empty where they do not fit); a 0/1 trait's 1s (its sums
    // popcounts too), and the trait by individual.
    std::size_t words_ = 0;
    std::vector<std::uint64_t> ones_;
    std::vector<double> by_index_;
    std::vector<std::vector<std::uint64_t>> between_;
};

}  // namespace tovik::fast

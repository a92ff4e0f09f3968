// Independent draws of the risk sets from the prior, for the prior side of
// the Bayes factors: which parameters are conditions of a risk set with
// members. Under the prior the trait is not seen, so no chain is needed:
// - the number of slots follows its prior, times S^m for m risk sets, S the
//   prior's mass of the condition counts a set can have (at most P): the
//   chain's births of more conditions than parameters are refused;
// - the means' law (ordered by higher_mean or not) is normalised within each
//   number of risk sets, so it does not change that number's law, and the
//   risk sets' means are alike given the baseline's, so the order in which
//   they take their members (by the means) is uniformly random; the sets
//   being independent and alike, they may take them in the order drawn, and
//   no mean is drawn;
// - each set's conditions: their number from its prior (1 .. min(A, P)),
//   which parameters uniformly among the sets of that many, a SNP's mask
//   uniform over its codes, a factor's threshold of either sign, uniform in
//   magnitude over the factor's range;
// - the missing cells of the SNPs drawn follow their imputation law, the
//   chain's missing-genotype move under a constant likelihood.
// What depends on the data is which sets have members: those are counted.
#pragma once
#include <cstdint>
#include <vector>

#include "fast/factor_ranks.hpp"
#include "fast/study.hpp"
#include "util/rng.hpp"

namespace tovik::fast {

class PriorDraws {
public:
    // Allocates everything a draw uses.
    explicit PriorDraws(const Study& st);
    // One draw: the parameters that are a condition of a risk set with
    // members, each once, in no particular order. No allocation.
    const std::vector<int>& draw(Rng& rg);
    // The law of the number of slots the draws use (index: slots, baseline
    // included; 0 outside min_riskset .. max_riskset).
    const std::vector<double>& slot_law() const { return slots_; }
    // Risk sets with members in the last draw.
    int sets_with_members() const { return with_members_; }

private:
    int draw_index(Rng& rg, const std::vector<double>& cumulative) const;
    // Set s's members into m: the AND of its conditions' individuals.
    void members(int s, std::uint64_t* m, Rng& rg);
    const std::uint8_t* imputed(int mi, Rng& rg);

    const Study& st_;
    std::size_t words_ = 0;
    int most_conditions_ = 0;
    std::vector<double> slots_, slot_cdf_, condition_cdf_;
    std::vector<float> maf_;
    FactorRanks ranks_;
    // The sets of the draw: counts and conditions (parameter, value).
    std::vector<int> count_;
    std::vector<int> param_;
    std::vector<float> value_;
    // The missing cells' codes of the draw, by missing SNP, with the draw
    // they were made for.
    std::vector<std::uint8_t> codes_;
    std::vector<std::int64_t> codes_of_draw_;
    std::vector<std::int64_t> seen_;  // the draw a parameter was listed in
    std::int64_t draw_no_ = 0;
    std::vector<std::uint64_t> left_, set_, scratch_;
    std::vector<int> included_;
    int with_members_ = 0;
};

}  // namespace tovik::fast

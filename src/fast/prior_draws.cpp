/*
 * Draws risk-set configurations straight from the prior, with no chain. The constructor turns the
 * study's log priors into cumulative tables and sizes the buffers. Each draw then picks a number
 * of sets, gives each its conditions, and lets the sets claim individuals in the order drawn.
 * Finding a set's members triggers the imputation of a SNP's missing cells when they are first
 * needed. The draw number stamps both the imputed codes and the listed parameters, so neither is
 * cleared between draws. The returned list is a member that the next draw overwrites.
 */
#include "fast/prior_draws.hpp"

#include <algorithm>
#include <cmath>

#include "fast/bitset.hpp"
#include "fast/condition_members.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

namespace {
// The running sums of `w` over their total (all 0 when it is 0).
std::vector<double> cumulative(const std::vector<double>& w) {
    double total = 0;
    for (double x : w) total += x;
    std::vector<double> c(w.size(), 0.0);
    double run = 0;
    for (std::size_t j = 0; j < w.size(); ++j) {
        run += w[j];
        c[j] = total > 0 ? run / total : 0.0;
    }
    // A positive total also means that the vector is not empty, so back() exists.
    if (total > 0) c.back() = 1.0;
    return c;
}
}  // namespace

PriorDraws::PriorDraws(const Study& st) : st_(st), words_(words_for(st.n)) {
    most_conditions_ = std::max(std::min(st.max_active, st.P), 0);
    std::vector<double> conditions(static_cast<std::size_t>(most_conditions_ + 1), 0.0);
    double S = 0;
    // S falls below 1 when P cuts the counts short: with prior 4/7, 2/7, 1/7 on 1 .. 3 conditions
    // and P = 2, S is 6/7. The counts stay unnormalised here, as cumulative() divides by their
    // sum.
    for (int k = 1; k <= most_conditions_; ++k)
        S += conditions[static_cast<std::size_t>(k)] = std::exp(st.log_prior_conditions[static_cast<std::size_t>(k)]);
    // Index 1 must exist even for max_riskset below 1, for the fallback to the baseline alone.
    slots_.assign(static_cast<std::size_t>(std::max(st.max_riskset, 1) + 1), 0.0);
    // n slots are n - 1 risk sets beside the baseline. With S = 0, pow(0, 0) is 1, so only n = 1
    // keeps its mass.
    for (int n = std::max(st.min_riskset, 1); n <= st.max_riskset; ++n)
        slots_[static_cast<std::size_t>(n)] =
            std::exp(st.log_prior_slots[static_cast<std::size_t>(n)]) * std::pow(S, n - 1);
    // Without a parameter no risk set can be born: the baseline alone.
    double total = 0;
    for (double& x : slots_) total += x;
    if (!(total > 0)) {
        std::fill(slots_.begin(), slots_.end(), 0.0);
        slots_[1] = total = 1.0;
    }
    for (double& x : slots_) x /= total;
    slot_cdf_ = cumulative(slots_);
    condition_cdf_ = cumulative(conditions);
    maf_ = missing_snp_frequencies(st);
    ranks_.prepare(st);
    const auto most = static_cast<std::size_t>(kSlots * std::max(most_conditions_, 1));
    count_.assign(kSlots, 0);
    param_.assign(most, 0);
    value_.assign(most, 0.0f);
    codes_.assign(st.cell_individual.size(), 0);
    // draw() raises draw_no_ before use, so a stamp of 0 matches no draw.
    codes_of_draw_.assign(st.missing_snps.size(), 0);
    seen_.assign(static_cast<std::size_t>(st.P), 0);
    left_.assign(words_, 0);
    set_.assign(words_, 0);
    scratch_.assign(words_, 0);
    included_.reserve(static_cast<std::size_t>(st.P));
}

// Inverts the cumulative law: the first j with u < cdf[j], or the last index if there is none.
// With cdf 0, 0.5, 0.75, 1 and u = 0.6 it gives 2. An entry of weight 0 equals its predecessor and
// is passed over, so slot count 0 is not drawn.
int PriorDraws::draw_index(Rng& rg, const std::vector<double>& cdf) const {
    const double u = static_cast<double>(rg.Random());
    int j = 0;
    while (j + 1 < static_cast<int>(cdf.size()) && !(u < cdf[static_cast<std::size_t>(j)])) ++j;
    return j;
}

const std::vector<int>& PriorDraws::draw(Rng& rg) {
    ++draw_no_;
    included_.clear();
    with_members_ = 0;
    const int sets = draw_index(rg, slot_cdf_) - 1;
    const auto at = [&](int s, int a) { return static_cast<std::size_t>(s * most_conditions_ + a); };
    for (int s = 0; s < sets; ++s) {
        const int k = draw_index(rg, condition_cdf_);
        count_[static_cast<std::size_t>(s)] = k;
        // Floyd: k distinct parameters, each k-set equally likely.
        int got = 0;
        // With P = 5 and k = 2, j takes 3 and 4: drawing t = 1 twice gives 1 and then 4. Taking j
        // is possible because earlier picks lie below it.
        for (int j = st_.P - k; j < st_.P; ++j) {
            const int t = rg.IRandom(0, j);
            bool seen = false;
            for (int a = 0; a < got && !seen; ++a) seen = param_[at(s, a)] == t;
            param_[at(s, got++)] = seen ? j : t;
        }
        for (int a = 0; a < k; ++a) {
            const int q = param_[at(s, a)];
            // Wraps round for a SNP, where it is not used as an index.
            const auto e = static_cast<std::size_t>(q - st_.nr_snp);
            value_[at(s, a)] =
                q < st_.nr_snp ? draw_mask(rg, st_.allow_four) : draw_threshold(rg, st_.env_min[e], st_.env_max[e]);
        }
    }
    // left_ holds the individuals no earlier set has claimed.
    std::fill(left_.begin(), left_.end(), ~std::uint64_t{0});
    if (words_ > 0) left_.back() = last_word_mask(st_.n);
    bool anyone = words_ > 0;
    // Once everyone is claimed, later sets cannot have members and are skipped.
    for (int s = 0; s < sets && anyone; ++s) {
        members(s, set_.data(), rg);
        std::uint64_t any = 0, rest = 0;
        for (std::size_t w = 0; w < words_; ++w) {
            // With left 1111, a set 0110 takes 0110 and leaves 1001; a next set 0011 then gets
            // 0001 only.
            const std::uint64_t got = set_[w] & left_[w];
            any |= got;
            rest |= left_[w] &= ~got;
        }
        anyone = rest != 0;
        if (any == 0) continue;
        ++with_members_;
        for (int a = 0; a < count_[static_cast<std::size_t>(s)]; ++a) {
            const int q = param_[at(s, a)];
            if (seen_[static_cast<std::size_t>(q)] == draw_no_) continue;
            seen_[static_cast<std::size_t>(q)] = draw_no_;
            included_.push_back(q);
        }
    }
    return included_;
}

const std::uint8_t* PriorDraws::imputed(int mi, Rng& rg) {
    const auto M = static_cast<std::size_t>(mi);
    // Two sets of a draw on the same SNP must see the same imputed genotypes, so the codes are
    // made once per draw.
    if (codes_of_draw_[M] != draw_no_) {
        codes_of_draw_[M] = draw_no_;
        // Cells and prob_cells both ascend, so one search and a step at each match pair them up.
        std::size_t next = st_.prob_at_or_after(st_.snp_cells[M]);
        for (auto c = st_.snp_cells[M]; c < st_.snp_cells[M + 1]; ++c) {
            const bool has_prob = next < st_.prob_cells.size() && st_.prob_cells[next] == c;
            const std::array<float, 3>* prob = has_prob ? &st_.cell_prob[next++] : nullptr;
            codes_[static_cast<std::size_t>(c)] = impute_code(rg, st_.use_missing_file ? prob : nullptr, maf_[M]);
        }
    }
    return codes_.data();
}

void PriorDraws::members(int s, std::uint64_t* m, Rng& rg) {
    std::fill(m, m + words_, ~std::uint64_t{0});
    if (words_ > 0) m[words_ - 1] = last_word_mask(st_.n);
    for (int a = 0; a < count_[static_cast<std::size_t>(s)]; ++a) {
        const auto A = static_cast<std::size_t>(s * most_conditions_ + a);
        const int q = param_[A];
        const float v = value_[A];
        if (q < st_.nr_snp) {
            const unsigned codes = codes_of_mask(v);
            const int mi = st_.missing_index(q);
            // Without missing cells the target is m itself and the AND below is skipped. Otherwise
            // the observed individuals go to scratch_, as the imputed ones must join them before
            // the AND.
            observed_members(st_, q, codes, words_, mi >= 0 ? scratch_.data() : m, mi < 0);
            if (mi < 0) continue;
            const std::uint8_t* code = imputed(mi, rg);
            const auto M = static_cast<std::size_t>(mi);
            for (auto cell = st_.snp_cells[M]; cell < st_.snp_cells[M + 1]; ++cell)
                if ((codes >> code[static_cast<std::size_t>(cell)]) & 1u)
                    set_bit(scratch_.data(), st_.cell_individual[static_cast<std::size_t>(cell)]);
        } else {
            factor_members(st_, ranks_, q - st_.nr_snp, v, scratch_.data());
        }
        for (std::size_t w = 0; w < words_; ++w) m[w] &= scratch_[w];
    }
}

}  // namespace tovik::fast

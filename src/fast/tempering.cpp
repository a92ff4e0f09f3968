// Tempered replicas of the fast chain: made, started, swept and swapped.
#include "fast/tempering.hpp"

#include <cmath>
#include <utility>

#include "fast/chain.hpp"

namespace tovik::fast {

// ldexp halves exactly: 4 replicas give 1, 0.5, 0.25 and 0.125.
std::vector<double> tempering_ladder(int replicas) {
    std::vector<double> b;
    for (int i = 0; i < replicas; ++i) b.push_back(std::ldexp(1.0, -i));
    return b;
}

Chain::~Chain() = default;

void Chain::use_tempering(int replicas) {
    hot_.reset();
    if (replicas > 1) temper_with(replicas);
    make_plan();
}

void Chain::temper_with(int replicas) {
    hot_ = std::make_unique<Replicas>();
    hot_->beta = tempering_ladder(replicas);
    for (int i = 1; i < replicas; ++i) {
        hot_->rngs.push_back(std::make_unique<Rng>(rg_.BRandom()));
        hot_->chains.push_back(std::make_unique<Chain>(st_, trait_, tp_, *hot_->rngs.back(), con_));
        Chain& h = *hot_->chains.back();
        if (inf_) h.use_informed(true, inf_->pool);
        h.power_ = hot_->beta[static_cast<std::size_t>(i)];
    }
    hot_->tried.assign(static_cast<std::size_t>(replicas - 1), 0);
    hot_->swapped = hot_->tried;
}

int Chain::replicas() const { return hot_ ? static_cast<int>(hot_->beta.size()) : 1; }

const std::vector<double>& Chain::ladder() const {
    static const std::vector<double> one{1.0};
    return hot_ ? hot_->beta : one;
}

// Needs replicas, as hot_ is read directly. A pair not yet offered a swap gives 0 instead of 0 /
// 0.
double Chain::swap_rate(int pair) const {
    const auto P = static_cast<std::size_t>(pair);
    return hot_->tried[P] == 0 ? 0.0 : static_cast<double>(hot_->swapped[P]) / static_cast<double>(hot_->tried[P]);
}

void Chain::start_replicas() {
    for (auto& h : hot_->chains) h->start();
}

void Chain::trait_of_replicas(const std::vector<float>& y) {
    for (auto& h : hot_->chains) h->set_trait(y);
}

// Sweeps the replicas only; this chain joins the swaps as position 0. With 4 replicas one call
// offers pairs (0, 1) and (2, 3), the next only (1, 2).
void Chain::temper() {
    Replicas& R = *hot_;
    for (auto& h : R.chains) h->sweep();
    const int n = static_cast<int>(R.beta.size());
    auto at = [&](int i) -> Chain& { return i == 0 ? *this : *R.chains[static_cast<std::size_t>(i - 1)]; };
    for (int i = R.parity; i + 1 < n; i += 2) {
        Chain& a = at(i);
        Chain& b = at(i + 1);
        const auto I = static_cast<std::size_t>(i);
        ++R.tried[I];
        // With the likelihood held constant every swap keeps the law.
        const double d = st_.prior_only ? 0.0 : (R.beta[I] - R.beta[I + 1]) * (b.like_ - a.like_);
        // At powers 1 and 0.5 with like_ -100 and -104, d is 0.5 * -4 = -2, accepted with chance
        // 0.135. A d of 0 or more draws no random number.
        if (d >= 0 || static_cast<double>(rg_.Random()) < std::exp(d)) {
            a.swap_state(b);
            ++R.swapped[I];
        }
    }
    R.parity = 1 - R.parity;
}

void Chain::swap_state(Chain& o) {
    using std::swap;
    swap(cur_, o.cur_);
    swap(prop_, o.prop_);
    swap(cur_cond_, o.cur_cond_);
    swap(prop_cond_, o.prop_cond_);
    swap(pool_, o.pool_);
    swap(placed_, o.placed_);
    swap(p_placed_, o.p_placed_);
    swap(stats_, o.stats_);
    swap(p_stats_, o.p_stats_);
    swap(like_, o.like_);
    swap(p_like_, o.p_like_);
    swap(sd_, o.sd_);
    swap(p_sd_, o.p_sd_);
    swap(adjust_, o.adjust_);
    swap(p_adjust_, o.p_adjust_);
    swap(codes_, o.codes_);
    // The logistic model's kept terms are the state's; its step widths stay
    // with the power they were adapted for.
    if (logit_) swap(logit_->terms, o.logit_->terms);
    // The informed moves' kept class statistics are of the members under a
    // state's imputed genotypes: dropped on both sides.
    if (inf_) inf_->snps.forget();
    if (o.inf_) o.inf_->snps.forget();
}

}  // namespace tovik::fast

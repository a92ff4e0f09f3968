// The logistic model's own moves: random-walk steps of one intercept and of
// one covariate coefficient, with the ratios of their normal priors; the
// structure moves and the intercepts' draws from the prior are the written
// ones (moves.cpp).
#include <cmath>
#include <limits>

#include "fast/chain.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

// Reaches the chains in hot_ by recursion, so that they hold their widths from the same point on.
void Chain::stop_adapting() {
    if (logit_) logit_->adapting = false;
    if (hot_)
        for (auto& h : hot_->chains) h->stop_adapting();
}

void Chain::update_logistic() {
    for (int k = 0; k < cur_.count; ++k) update_intercept(k);
    for (int j = 0; j < st_.nr_adjust; ++j) update_coefficient(j);
}

void Chain::update_intercept(int chosen) {
    const int k = chosen == -1 ? rg_.IRandom(0, cur_.count - 1) : chosen;
    const auto K = static_cast<std::size_t>(k);
    // The risk sets share one width, so the outcomes of all of them count toward the same 50
    // tries; the baseline has its own.
    AdaptedStep& step = k == 0 ? logit_->base : logit_->sets;
    const float a = cur_.mean[K];
    const auto h = static_cast<float>(step.width);
    const float b = FRandom(rg_, a - h, a + h);
    prop_.mean[K] = b;
    // Under higher_mean a baseline step must also stay at or below every risk set's mean, and a
    // risk set's step at or above the baseline's.
    bool inside = b >= mp_.lo && b <= mp_.hi;
    if (st_.higher_mean)
        for (int s = 1; s < cur_.count && inside; ++s)
            inside = k == 0 ? b <= cur_.mean[static_cast<std::size_t>(s)] : (s != k || b >= cur_.mean[0]);
    // The draw is uniform and symmetric about the old value, so only the ratio of the priors
    // remains. A step outside the region gets -infinity but still counts as a try.
    const double r = inside ? logit_->log_prior_intercept(b) - logit_->log_prior_intercept(a)
                            : -std::numeric_limits<double>::infinity();
    // The order of the means is looked at only with two or more risk sets; src_ then names each
    // slot as its own source before place() runs.
    if (inside && prop_.count > 2 && order(k) == 1) {
        for (int s = 0; s < kSlots; ++s) src_[static_cast<std::size_t>(s)] = s < prop_.count ? s : -1;
        place();
    }
    step.note(test(r, MoveKind::mean), logit_->adapting);
}

void Chain::update_coefficient(int j) {
    const auto J = static_cast<std::size_t>(j);
    AdaptedStep& step = logit_->coef[J];
    const float a = adjust_[J];
    const auto h = static_cast<float>(step.width);
    const float b = FRandom(rg_, a - h, a + h);
    p_adjust_[J] = b;
    const double r = logit_->log_prior_coefficient(j, b) - logit_->log_prior_coefficient(j, a);
    const bool taken = test(r, MoveKind::adjustment);
    // Either way adjust_ and p_adjust_ agree again, so the next proposal differs in a single
    // coefficient.
    if (taken) adjust_[J] = b;
    else p_adjust_[J] = a;
    step.note(taken, logit_->adapting);
}

}  // namespace tovik::fast

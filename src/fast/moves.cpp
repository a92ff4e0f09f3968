// The fast chain's moves: those of the record, with the same proposals and
// ratios. Parameters for a birth are k distinct draws by Floyd's method
// (O(k), no permutation of all parameters); the priors' combinatorial terms
// are logarithms, so any number of parameters works.
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "fast/chain.hpp"
#include "fast/condition_members.hpp"
#include "model/mean_order.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

namespace {
// Draws of one mean move, as the record: then the prior misses the trait
// range, or, above the baseline mean, the region is too narrow to hit.
constexpr int kMeanDrawLimit = 20000000;
}

float Chain::draw_mask() { return fast::draw_mask(rg_, st_.allow_four); }

float Chain::draw_threshold(int q) {
    const auto e = static_cast<std::size_t>(q - st_.nr_snp);
    return fast::draw_threshold(rg_, st_.env_min[e], st_.env_max[e]);
}

void Chain::update_riskset_nr() {
    if (rg_.IRandom(0, 1) == 1) create_riskset();
    else delete_riskset();
}

void Chain::create_riskset() {
    const int n = cur_.count;
    if (n == st_.max_riskset) return;
    const int s = n;
    if (inf_) inf_->birth_weights_of = 0;
    // The informed birth of the logistic model weights its condition by the
    // new set's mean: drawn first.
    const bool mean_follows = birth_mean_follows();
    if (inf_ && !mean_follows) update_mean_normal(s);
    int k;
    if (informed_birth_conditions(s)) {
        k = 1;
        prop_.count = n + 1;
    } else {
        k = rg_.IRandom(1, st_.max_active);
        if (k > st_.P) return;  // more conditions than parameters: no such set
        prop_.count = n + 1;
        prop_.nr_active[static_cast<std::size_t>(s)] = k;
        // Floyd: k distinct parameters, each k-set equally likely.
        int got = 0;
        for (int j = st_.P - k; j < st_.P; ++j) {
            const int t = rg_.IRandom(0, j);
            bool seen = false;
            for (int a = 0; a < got && !seen; ++a) seen = prop_cond_[index(s, a)].q == t;
            const int q = seen ? j : t;
            prop_cond_[index(s, got++)] = Condition{q, 0.0f};
        }
        for (int a = 0; a < k; ++a) {
            Condition& c = prop_cond_[index(s, a)];
            c.value = c.q < st_.nr_snp ? draw_mask() : draw_threshold(c.q);
        }
    }
    // Prior of these k conditions over the probability of proposing them;
    // C(P, k) cancels, but is kept in logarithms for any P.
    rebuild_members(s);
    // The mean from the prior (whose density cancels the prior's), or near
    // its conditional given the new set's members, with the prior's density
    // over the proposal's.
    double r_mean = 0.0;
    if (mean_follows) r_mean = draw_birth_mean(s, birth_mean_law(entry(prop_.members[static_cast<std::size_t>(s)])));
    else if (!inf_) update_mean_normal(s);
    const double log_prior = st_.log_prior_conditions[static_cast<std::size_t>(k)] - st_.log_choose(k);
    const double log_proposal =
        birth_log_proposal(k, &prop_cond_[index(s, 0)], prop_.mean[static_cast<std::size_t>(s)]);
    double r = st_.log_slot_prior_ratio(n, n + 1) + log_prior - log_proposal + r_mean;
    if (holds_ordered_normaliser()) r += ordered_means_log_normaliser(n - 1, cur_.mean[0]);
    same_slots(n);
    place();
    test(r, MoveKind::birth);
}

void Chain::delete_riskset() {
    const int n = cur_.count;
    if (n <= st_.min_riskset || n <= 1) return;
    const double r = propose_death(rg_.IRandom(1, n - 1));
    place();
    test(r, MoveKind::death);
}

double Chain::death_log_ratio(int d) {
    const std::array<int, kSlots> src = src_;
    const double r = propose_death(d);
    reject();
    src_ = src;
    return r;
}

double Chain::propose_death(int d) {
    const int n = cur_.count;
    const int k = cur_.nr_active[static_cast<std::size_t>(d)];
    if (inf_) inf_->birth_weights_of = 0;
    prop_.count = n - 1;
    for (int j = d; j + 1 < n; ++j) {
        const auto J = static_cast<std::size_t>(j);
        prop_.mean[J] = cur_.mean[J + 1];
        prop_.nr_active[J] = cur_.nr_active[J + 1];
        prop_.members[J] = cur_.members[J + 1];
        for (int a = 0; a < cur_.nr_active[J + 1]; ++a) prop_cond_[index(j, a)] = cur_cond_[index(j + 1, a)];
    }
    const auto D = static_cast<std::size_t>(d);
    const double log_prior = st_.log_prior_conditions[static_cast<std::size_t>(k)] - st_.log_choose(k);
    const double log_proposal = birth_log_proposal(k, &cur_cond_[index(d, 0)], cur_.mean[D]);
    const double r_mean =
        birth_mean_follows() ? birth_mean_log_ratio(birth_mean_law(entry(cur_.members[D])), cur_.mean[D]) : 0.0;
    // A mean the reverse birth cannot draw: refused.
    double r = r_mean == -std::numeric_limits<double>::infinity()
                   ? r_mean
                   : -(st_.log_slot_prior_ratio(n - 1, n) + log_prior - log_proposal + r_mean);
    if (holds_ordered_normaliser()) r -= ordered_means_log_normaliser(n - 2, cur_.mean[0]);
    for (int j = 0; j < kSlots; ++j) src_[static_cast<std::size_t>(j)] = j < d ? j : (j + 1 < n ? j + 1 : -1);
    return r;
}

void Chain::update_mean_normal(int chosen) {
    const float sdev = mp_.sd;
    const float c = mp_.centre;
    float r = 0.0f;
    int n = 0;
    const int k = chosen == -1 ? rg_.IRandom(0, cur_.count - 1) : chosen;
    auto& pm = prop_.mean;
    const auto& mean = cur_.mean;
    const auto K = static_cast<std::size_t>(k);
    auto misses = [&] {
        std::ostringstream msg;
        msg << st_.filename << ": no admissible mean for " << (k == 0 ? "the baseline set" : "risk set ")
            << (k == 0 ? "" : std::to_string(k)) << " in " << kMeanDrawLimit
            << " draws: the prior of the means (centre " << c << ", sd " << sdev
            << ") puts almost no mass on the trait range " << mp_.lo << " - " << mp_.hi
            << " (options lines 12, 13, 22 and 24-26 of " << st_.optionfile << ")";
        throw UserError{msg.str()};
    };
    if (k != 0) {
        const float lowest = st_.higher_mean ? std::max(mp_.lo, pm[0]) : mp_.lo;
        if (!(lowest <= mp_.hi)) {
            std::ostringstream msg;
            msg << st_.filename << ": no admissible mean for risk set " << k << ": the trait range is " << mp_.lo
                << " - " << mp_.hi << " (options lines 22, 24-26 of " << st_.optionfile << ")";
            throw UserError{msg.str()};
        }
        for (;;) {
            pm[K] = static_cast<float>(random_normal(rg_, c, sdev));
            ++n;
            if (n == 10 && chosen == -1) {
                const float x = FRandom(rg_, pm[0], mp_.hi);
                pm[K] = x;
                r = intNormal(mean[K], x, c, sdev);
            }
            if (pm[K] < mp_.lo || pm[K] > mp_.hi || (st_.higher_mean && pm[0] > pm[K])) {
                if (n < kMeanDrawLimit) continue;
                // Above a baseline mean near the top: the prior cut to the region.
                if (lowest > mp_.lo) pm[K] = cut_normal(rg_, c, sdev, lowest, mp_.hi);
                if (!(lowest > mp_.lo) || std::isnan(pm[K])) misses();
            }
            break;
        }
    } else {
        for (;;) {
            pm[0] = static_cast<float>(random_normal(rg_, c, sdev));
            bool bad = pm[0] < mp_.lo || pm[0] > mp_.hi;
            if (st_.higher_mean)
                for (int j = 1; j < prop_.count; ++j) bad = bad || pm[0] > pm[static_cast<std::size_t>(j)];
            ++n;
            if (n == 10 && chosen == -1) {
                float u = mp_.hi;
                if (st_.higher_mean)
                    for (int j = 1; j < prop_.count; ++j) u = std::min(u, pm[static_cast<std::size_t>(j)]);
                const float x = FRandom(rg_, mp_.lo, u);
                pm[0] = x;
                r = intNormal(mean[0], x, c, sdev);
                break;
            }
            if (!bad) break;
            if (n == kMeanDrawLimit) misses();
        }
    }
    if (chosen != -1) return;
    if (prop_.count > 2 && order(k) == 1) {
        same_slots(prop_.count);
        place();
    }
    test(r, MoveKind::mean);
}

int Chain::order(int k) const {
    return mean_order_changed(prop_.mean.data(), cur_.mean.data(), prop_.count, k, st_.higher_mean != 0);
}

void Chain::update_sd(float step) {
    // The record's nesting as a loop: a proposal above the maximum is
    // replaced by one with step 0.2, tested once per level.
    int depth = 0;
    p_sd_ = FRandom(rg_, sd_ - step, sd_ + step);
    if (sd_ < 0.0f) p_sd_ = -sd_;
    while (p_sd_ > st_.max_sd) {
        ++depth;
        p_sd_ = FRandom(rg_, sd_ - 0.2f, sd_ + 0.2f);
        if (sd_ < 0.0f) p_sd_ = -sd_;
    }
    for (int level = 0; level <= depth; ++level) {
        if (test(0.0, MoveKind::sd)) sd_ = p_sd_;
        else p_sd_ = sd_;
    }
}

void Chain::update_adjust(float step) {
    if (st_.nr_adjust == 0) return;
    const int j = rg_.IRandom(0, st_.nr_adjust - 1);
    const auto J = static_cast<std::size_t>(j);
    p_adjust_[J] = FRandom(rg_, adjust_[J] - step, adjust_[J] + step);
    if (test(0.0, MoveKind::adjustment)) adjust_[J] = p_adjust_[J];
    else p_adjust_[J] = adjust_[J];
}

void Chain::update_missing() {
    if (st_.nr_snp == 0) return;
    const int s = rg_.IRandom(0, st_.nr_snp - 1);
    const int mi = st_.missing_index(s);
    if (mi < 0) return;
    if (inf_) inf_->snps.forget();
    const auto from = st_.snp_cells[static_cast<std::size_t>(mi)], to = st_.snp_cells[static_cast<std::size_t>(mi) + 1];
    const float maf = maf_[static_cast<std::size_t>(mi)];
    std::size_t next = st_.prob_at_or_after(from);
    for (auto c = from; c < to; ++c) {
        const auto C = static_cast<std::size_t>(c);
        old_codes_[static_cast<std::size_t>(c - from)] = codes_[C];
        const bool has_prob = next < st_.prob_cells.size() && st_.prob_cells[next] == c;
        const std::array<float, 3>* prob = has_prob ? &st_.cell_prob[next++] : nullptr;
        codes_[C] = impute_code(rg_, st_.use_missing_file ? prob : nullptr, maf);
    }
    bool used = false;
    for (int slot = 1; slot < cur_.count; ++slot)
        if (is_condition(cur_, cur_cond_, slot, s)) {
            rebuild_members(slot);
            used = true;
        }
    if (!used) {
        // No risk set reads the SNP: the same likelihood, accepted as the
        // record's test accepts it.
        ++proposed[static_cast<std::size_t>(MoveKind::missing)];
        ++accepted[static_cast<std::size_t>(MoveKind::missing)];
        return;
    }
    same_slots(prop_.count);
    place();
    if (!test(0.0, MoveKind::missing))
        for (auto c = from; c < to; ++c)
            codes_[static_cast<std::size_t>(c)] = old_codes_[static_cast<std::size_t>(c - from)];
}

}  // namespace tovik::fast

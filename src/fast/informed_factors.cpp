// Factor conditions by weight: the blocks' weights and densities, and the
// two moves that use them (a factor condition redrawn by weight, its factor
// too; a factor condition added by weight or one removed).
#include "fast/informed_factors.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fast/bitset.hpp"
#include "fast/chain.hpp"
#include "fast/study.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

namespace {
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
// The share of the draws from the prior of a uniformly chosen factor.
constexpr double kUniformShare = 0.2;
// The most words of the sets between marks, all factors together.
constexpr std::size_t kBetweenWords = std::size_t{1} << 20;
}  // namespace

// Cuts each factor's range into blocks and finds, per block, the ranks a threshold at its midpoint
// would split at. It sizes the storage that set_trait and weigh index without checks, so it must
// run before both.
void FactorWeights::prepare(const Study& st, int blocks) {
    const auto E = static_cast<std::size_t>(st.nr_env);
    cut_.assign(E, {});
    above_.assign(E, {});
    below_.assign(E, {});
    lw_.assign(E, {});
    p_.assign(E, {});
    log_mass_.assign(E, {});
    fixed_.assign(E, {});
    fixed_ready_.assign(E, 0);
    allowed_.assign(E, 0);
    for (std::size_t e = 0; e < E; ++e) {
        const float lo = st.env_min[e], hi = st.env_max[e];
        const auto& v = st.factor_sorted[e];
        // A factor without a range has no thresholds to draw: it gets no cuts, and its other
        // tables stay empty. Written this way, the test also catches a NaN bound.
        if (!(hi > lo)) continue;
        std::vector<float> distinct;
        for (float x : v)
            if (x > lo && x < hi && (distinct.empty() || distinct.back() != x)) distinct.push_back(x);
        std::vector<float>& c = cut_[e];
        c.push_back(lo);
        // With few distinct values each inner one becomes a cut, so every threshold strictly
        // inside a block keeps the same individuals. Values 1, 1, 2, 3, 4 on the range [1, 4] give
        // the blocks [1, 2], [2, 3] and [3, 4].
        if (distinct.size() + 1 <= static_cast<std::size_t>(blocks)) {
            c.insert(c.end(), distinct.begin(), distinct.end());
        } else {
            for (int b = 1; b < blocks; ++b) {
                const float x = v[v.size() * static_cast<std::size_t>(b) / static_cast<std::size_t>(blocks)];
                // Quantiles can repeat when values tie. Taking only larger ones keeps the cuts
                // strictly increasing, so no block has zero width, which would break the logarithm
                // below and the division in weighted_over_prior; a factor may thus end with fewer
                // blocks than asked for.
                if (x > c.back() && x < hi) c.push_back(x);
            }
        }
        c.push_back(hi);
        for (std::size_t b = 0; b + 1 < c.size(); ++b) {
            // The midpoint stands for the whole block. For values 1, 2, 2, 3 and midpoint 2,
            // above_ gets 1 and below_ gets 3: the tied values count as kept on both sides.
            const float mid = 0.5f * (c[b] + c[b + 1]);
            above_[e].push_back(std::lower_bound(v.begin(), v.end(), mid) - v.begin());
            below_[e].push_back(std::upper_bound(v.begin(), v.end(), mid) - v.begin());
        }
        // Two weights per block: the first half of the array is for sign +1, the second half for
        // sign -1.
        lw_[e].assign(2 * (c.size() - 1), 0.0);
        p_[e] = lw_[e];
        fixed_[e] = lw_[e];
        // The prior picks a sign with probability 1/2 and a uniform magnitude, so a signed block
        // has mass width / (2 range): a block of width 2.5 in a range of 10 has 2.5 / 20 = 0.125.
        const double log_range = std::log(2.0 * (static_cast<double>(c.back()) - c[0]));
        for (std::size_t b = 0; b + 1 < c.size(); ++b)
            log_mass_[e].push_back(std::log(static_cast<double>(c[b + 1]) - c[b]) - log_range);
    }
    marks_.assign(E, {});
    above_at_.assign(E, {});
    below_at_.assign(E, {});
    std::size_t most_marks = 0;
    for (std::size_t e = 0; e < E; ++e) {
        // The distinct ranks at which some block splits the order, so that one pass over the
        // members serves all blocks. With above_ {1, 3} and below_ {3, 3} the marks are {1, 3},
        // and the blocks refer to them as {0, 1} and {1, 1}.
        std::vector<std::size_t>& m = marks_[e];
        for (std::int64_t x : above_[e]) m.push_back(static_cast<std::size_t>(x));
        for (std::int64_t x : below_[e]) m.push_back(static_cast<std::size_t>(x));
        std::sort(m.begin(), m.end());
        m.erase(std::unique(m.begin(), m.end()), m.end());
        const auto at = [&m](std::int64_t x) {
            return static_cast<std::size_t>(std::lower_bound(m.begin(), m.end(), static_cast<std::size_t>(x)) -
                                            m.begin());
        };
        for (std::int64_t x : above_[e]) above_at_[e].push_back(at(x));
        for (std::int64_t x : below_[e]) below_at_[e].push_back(at(x));
        most_marks = std::max(most_marks, m.size());
    }
    // Scratch shared by all factors, so sized for the one with the most marks; the extra entry
    // holds the total over the whole order.
    count_.assign(most_marks + 1, 0.0);
    tsum_ = count_;
    trait_.assign(E, {});
    all_count_.assign(E, {});
    all_sum_.assign(E, {});
    words_ = words_for(st.n);
    between_.assign(E, {});
    std::size_t need = 0;
    for (std::size_t e = 0; e < E; ++e) need += (marks_[e].size() + 1) * words_;
    // All factors or none: past the limit every between_ stays empty, and weigh walks the order
    // rank by rank instead.
    if (need > kBetweenWords) return;
    for (std::size_t e = 0; e < E; ++e) {
        if (!usable(static_cast<int>(e))) continue;
        const auto& order = st.factor_order[e];
        const std::vector<std::size_t>& m = marks_[e];
        between_[e].assign((m.size() + 1) * words_, 0);
        // r runs on from slice to slice, so each rank lands in exactly one: slice k holds the
        // ranks from mark k - 1 up to mark k, and the last one the rest.
        for (std::size_t k = 0, r = 0; k <= m.size(); ++k)
            for (const std::size_t end = k < m.size() ? m[k] : order.size(); r < end; ++r)
                set_bit(between_[e].data() + k * words_, order[r]);
    }
}

// Puts the trait into the layouts weigh reads: by rank, by individual and, for a 0/1 trait, as a
// bitset. It must be called again whenever the trait changes, since the kept totals and the fixed
// parts of the gain depend on it; clearing fixed_ready_ makes weigh compute the latter anew. An
// empty ones_ is how weigh tells that the trait is not 0/1.
void FactorWeights::set_trait(const Study& st, const std::vector<float>& trait) {
    fixed_ready_.assign(cut_.size(), 0);
    ones_.clear();
    if (st.binary) ones_ = ones_of(trait);
    by_index_.assign(trait.begin(), trait.end());
    for (std::size_t e = 0; e < cut_.size(); ++e) {
        const auto& order = st.factor_order[e];
        std::vector<double>& t = trait_[e];
        t.resize(order.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            t[r] = static_cast<double>(trait[static_cast<std::size_t>(order[r])]);
        // Sums of every individual up to each mark, and of all (last).
        const std::vector<std::size_t>& m = marks_[e];
        all_count_[e].assign(m.size() + 1, 0.0);
        all_sum_[e].assign(m.size() + 1, 0.0);
        double n = 0, s = 0;
        std::size_t r = 0;
        for (std::size_t k = 0; k <= m.size(); ++k) {
            for (const std::size_t end = k < m.size() ? m[k] : t.size(); r < end; ++r) {
                n += 1.0;
                s += t[r];
            }
            all_count_[e][k] = n;
            all_sum_[e][k] = s;
        }
    }
}

// Gives each signed block the weight prior mass times exp(gain / 2), the gain taken from the count
// and trait sum of the members its midpoint would keep. Null members stand for every individual.
// The results stay in p_, sum_, allowed_ and nr_allowed_, which draw and the densities read, so
// both must be used before the next call overwrites them.
void FactorWeights::weigh(const Study& st, const std::uint64_t* members, const Gain& gain,
                          const std::vector<std::uint8_t>& allowed) {
    allowed_ = allowed;
    nr_allowed_ = 0;
    top_ = kMinusInfinity;
    // Among every individual, the part of a 0/1 trait's integrated gain that
    // does not hold the baseline's mean is the same in every such call: kept.
    const bool split = members == nullptr && gain.splits();
    for (std::size_t e = 0; e < cut_.size(); ++e) {
        if (allowed[e] == 0 || !usable(static_cast<int>(e))) {
            allowed_[e] = 0;
            continue;
        }
        ++nr_allowed_;
        // The members' count and trait up to each mark along the order, and
        // of all of them (every individual's: kept).
        const std::vector<std::size_t>& m = marks_[e];
        const double* cnt = all_count_[e].data();
        const double* sum = all_sum_[e].data();
        if (members != nullptr && !ones_.empty() && !between_[e].empty()) {
            // A 0/1 trait: counts of members and of their 1s, exact.
            std::int64_t n = 0, s = 0;
            const std::uint64_t* b = between_[e].data();
            // n and s are not reset between slices, so entry k covers every member below mark k.
            // Slices holding 2, 3 and 4 members give 2, 5 and 9.
            for (std::size_t k = 0; k <= m.size(); ++k, b += words_) {
                for (std::size_t w = 0; w < words_; ++w) {
                    const std::uint64_t in = members[w] & b[w];
                    n += std::popcount(in);
                    s += std::popcount(in & ones_[w]);
                }
                count_[k] = static_cast<double>(n);
                tsum_[k] = static_cast<double>(s);
            }
            cnt = count_.data();
            sum = tsum_.data();
        } else if (members != nullptr && !between_[e].empty()) {
            // Else the members between neighbouring marks by their bits:
            // counted by popcount, their trait summed in index order.
            std::int64_t n = 0;
            double s = 0;
            const std::uint64_t* b = between_[e].data();
            const double* y = by_index_.data();
            for (std::size_t k = 0; k <= m.size(); ++k, b += words_) {
                for (std::size_t w = 0; w < words_; ++w) {
                    const std::uint64_t in = members[w] & b[w];
                    n += std::popcount(in);
                    for_each_bit(in, static_cast<std::int64_t>(64 * w), [&](std::int64_t i) { s += y[i]; });
                }
                count_[k] = static_cast<double>(n);
                tsum_[k] = s;
            }
            cnt = count_.data();
            sum = tsum_.data();
        } else if (members != nullptr) {
            const auto& order = st.factor_order[e];
            const double* t = trait_[e].data();
            double n = 0, s = 0;
            std::size_t r = 0;
            for (std::size_t k = 0; k <= m.size(); ++k) {
                for (const std::size_t end = k < m.size() ? m[k] : order.size(); r < end; ++r) {
                    const std::int64_t i = order[r];
                    // 1 or 0, without a branch: adding 0 leaves the sums as they are.
                    const double in = static_cast<double>((members[i >> 6] >> (i & 63)) & 1u);
                    n += in;
                    s += in * t[r];
                }
                count_[k] = n;
                tsum_[k] = s;
            }
            cnt = count_.data();
            sum = tsum_.data();
        }
        const double n = cnt[m.size()], s = sum[m.size()];
        const std::vector<float>& c = cut_[e];
        const std::size_t B = c.size() - 1;
        // The fixed parts are computed at the first call over every individual after set_trait and
        // reused in later ones, whatever the baseline's mean is then.
        const bool fill = split && fixed_ready_[e] == 0;
        if (fill) fixed_ready_[e] = 1;
        for (std::size_t b = 0; b < B; ++b) {
            const double mass = log_mass_[e][b];
            // The plus weight scores the members at or above the midpoint, the minus weight those
            // at or below it. With cumulative counts 2, 5, 9, up = 0 and down = 1, these are 9 - 2
            // = 7 and 5 members.
            const std::size_t up = above_at_[e][b], down = below_at_[e][b];
            double& plus = lw_[e][b];
            double& minus = lw_[e][B + b];
            if (split) {
                double* f = fixed_[e].data();
                if (fill) {
                    f[b] = gain.fixed_part(n - cnt[up], s - sum[up]);
                    f[B + b] = gain.fixed_part(cnt[down], sum[down]);
                }
                plus = mass + 0.5 * (f[b] + gain.moving_part(n - cnt[up], s - sum[up]));
                minus = mass + 0.5 * (f[B + b] + gain.moving_part(cnt[down], sum[down]));
            } else {
                plus = mass + 0.5 * gain(n - cnt[up], s - sum[up]);
                minus = mass + 0.5 * gain(cnt[down], sum[down]);
            }
            top_ = std::max({top_, plus, minus});
        }
    }
    sum_ = 0;
    for (std::size_t e = 0; e < cut_.size(); ++e) {
        if (allowed_[e] == 0) continue;
        std::vector<double>& p = p_[e];
        // Subtracting the largest log weight keeps exp from overflowing and makes the largest
        // weight 1; the common scale cancels because every reader divides by sum_. Factors that
        // are not allowed keep old entries in p_, so a reader must check allowed_ first.
        for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::exp(lw_[e][k] - top_);
        for (double v : p) sum_ += v;
    }
}

// Picks a signed block with probability proportional to its weight, for u in [0, 1). With weights
// 0.5, 1, 0.5 and u = 0.6 the target is 1.2, and the running sum 0.5, 1.5 passes it at the second
// block.
FactorWeights::Pick FactorWeights::draw(double u) const {
    const double target = u * sum_;
    double acc = 0;
    Pick last;
    for (std::size_t e = 0; e < cut_.size(); ++e) {
        if (allowed_[e] == 0) continue;
        const std::size_t B = cut_[e].size() - 1;
        for (std::size_t k = 0; k < 2 * B; ++k) {
            acc += p_[e][k];
            const std::size_t b = k < B ? k : k - B;
            last = Pick{static_cast<int>(e), k < B ? 1 : -1, cut_[e][b], cut_[e][b + 1]};
            if (target < acc) return last;
        }
    }
    return last;  // rounding at the top end
}

// The density with which the weighted draw gives this factor and value, divided by the prior
// density of the value given the factor. The chance of picking the factor is thus still inside the
// result. It is 0 for a factor that is not allowed or a value outside the range.
double FactorWeights::weighted_over_prior(int e, float value) const {
    const auto E = static_cast<std::size_t>(e);
    const std::vector<float>& c = cut_[E];
    if (c.size() < 2 || allowed_[E] == 0 || nr_allowed_ == 0) return 0.0;
    const std::size_t B = c.size() - 1;
    // The draws (sign, magnitude) that give this value: +value and -value
    // where they lie in the range; each a block's share of the weights the
    // draw reads, uniform within the block.
    double by_weight = 0;
    int ways = 0;
    for (int sign : {1, -1}) {
        const float t = sign > 0 ? value : -value;
        // Both signs count only where the range reaches across zero. On [-1, 3] the value 0.5
        // arises in two ways, with prior density 2 / 8, while -2 arises only as sign -1 with
        // magnitude 2, with density 1 / 8.
        if (!(t >= c[0] && t <= c[B])) continue;
        ++ways;
        const auto at = std::upper_bound(c.begin(), c.end(), t) - c.begin() - 1;
        // A magnitude on an inner cut belongs to the block on its right; the upper limit puts the
        // top of the range into the last block. With cuts 0, 2, 5, 10, magnitude 2 falls in block
        // 1 and 10 in block 2.
        const std::size_t b = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(at, 0)), B - 1);
        by_weight += p_[E][sign > 0 ? b : B + b] / sum_ / (static_cast<double>(c[b + 1]) - c[b]);
    }
    if (ways == 0) return 0.0;
    const double prior = ways / (2.0 * (static_cast<double>(c[B]) - c[0]));
    return by_weight / prior;
}

double FactorWeights::log_over_prior(const Study& st, int e, float value, double uniform) const {
    (void)st;
    // The uniform share picks the factor with probability 1 / nr_allowed_ and its value from the
    // prior, so over the prior it adds just uniform / nr_allowed_. With a share of 0.2, 4 factors
    // and a weighted ratio of 0.5 the sum is 0.4 + 0.05 = 0.45.
    return std::log((1.0 - uniform) * weighted_over_prior(e, value) + uniform / nr_allowed_);
}

// --- the moves

const std::uint64_t* Chain::others_of(int s, int j) {
    // Gives the members that set s would have without condition j, or null when j is its only
    // condition, which weigh reads as every individual. The proposed state serves as scratch and
    // is then rejected, so call this before writing any part of a proposal. The result lies in a
    // shared buffer that the next call overwrites.
    const auto S = static_cast<std::size_t>(s);
    const int k = cur_.nr_active[S];
    if (k == 1) return nullptr;
    for (int a = 0, b = 0; a < k; ++a)
        if (a != j) prop_cond_[index(s, b++)] = cur_cond_[index(s, a)];
    prop_.nr_active[S] = k - 1;
    rebuild_members(s);
    std::copy_n(entry(prop_.members[S]), words_, inf_->others.data());
    reject();  // back to the current state, nothing proposed yet
    return inf_->others.data();
}

// Marks the factors that a new condition of set s may use: usable ones that no condition but
// `skip` holds. Skipping the condition being redrawn or removed gives the same list in both
// directions of a move; -1 skips none.
void Chain::factors_allowed(int s, int skip) {
    const auto S = static_cast<std::size_t>(s);
    for (int e = 0; e < st_.nr_env; ++e) inf_->factor_ok[static_cast<std::size_t>(e)] = inf_->factors.usable(e) ? 1 : 0;
    for (int a = 0; a < cur_.nr_active[S]; ++a) {
        const int q = cur_cond_[index(s, a)].q;
        if (a != skip && q >= st_.nr_snp) inf_->factor_ok[static_cast<std::size_t>(q - st_.nr_snp)] = 0;
    }
}

// Draws from the mixture whose density log_over_prior gives, so the share used here and the one
// passed there must be equal. It needs factor_ok as the last weigh saw it, and at least one
// allowed factor. The prior's share lets every allowed factor be drawn, however small its weights.
Condition Chain::draw_factor_condition() {
    if (static_cast<double>(rg_.Random()) < kUniformShare) {
        int pick = inf_->factors.nr_allowed() == 1 ? 0 : rg_.IRandom(0, inf_->factors.nr_allowed() - 1);
        for (int e = 0; e < st_.nr_env; ++e)
            if (inf_->factor_ok[static_cast<std::size_t>(e)] != 0 && pick-- == 0) {
                const int q = st_.nr_snp + e;
                return Condition{q, draw_threshold(q)};
            }
    }
    const FactorWeights::Pick p = inf_->factors.draw(static_cast<double>(rg_.Random()));
    // The sign is applied after a uniform draw of the magnitude: block [2, 5] with sign -1 gives a
    // threshold between -5 and -2.
    return Condition{st_.nr_snp + p.e, static_cast<float>(p.sign) * FRandom(rg_, p.from, p.to)};
}

// Picks uniformly among the factor conditions of set s and returns the place within the set, or -1
// if it has none. The toggle's log(nr_factor) terms rely on this choice being uniform.
int Chain::pick_factor_condition(int s) {
    const int k = cur_.nr_active[static_cast<std::size_t>(s)];
    int found = 0;
    for (int a = 0; a < k; ++a) found += cur_cond_[index(s, a)].q >= st_.nr_snp ? 1 : 0;
    if (found == 0) return -1;
    int pick = found == 1 ? 0 : rg_.IRandom(0, found - 1);
    for (int a = 0; a < k; ++a)
        if (cur_cond_[index(s, a)].q >= st_.nr_snp && pick-- == 0) return a;
    return -1;
}

void Chain::informed_factor_redraw() {
    if (cur_.count == 1) return;
    const int s = rg_.IRandom(1, cur_.count - 1);
    const auto S = static_cast<std::size_t>(s);
    const int j = pick_factor_condition(s);
    if (j < 0) return;
    const Condition old = cur_cond_[index(s, j)];
    if (!inf_->factors.usable(old.q - st_.nr_snp)) return;
    factors_allowed(s, j);
    // factors_allowed must have filled factor_ok by now, and others_of ends in a reject, so the
    // new condition can be written only after this call.
    inf_->factors.weigh(st_, others_of(s, j), gain_of(cur_.mean[S]), inf_->factor_ok);
    const Condition now = draw_factor_condition();
    // The weights see the set's other conditions only: the same for the
    // reverse move, an independence proposal within them.
    const double r = inf_->factors.log_over_prior(st_, old.q - st_.nr_snp, old.value, kUniformShare) -
                     inf_->factors.log_over_prior(st_, now.q - st_.nr_snp, now.value, kUniformShare);
    prop_cond_[index(s, j)] = now;
    rebuild_members(s);
    // The move neither adds nor removes a risk set, so each slot in use comes from itself and the
    // others from none.
    for (int t = 0; t < kSlots; ++t) src_[static_cast<std::size_t>(t)] = t < prop_.count ? t : -1;
    place();
    test(r, MoveKind::factor);
}

void Chain::informed_factor_toggle() {
    if (cur_.count == 1) return;
    const int s = rg_.IRandom(1, cur_.count - 1);
    const auto S = static_cast<std::size_t>(s);
    // The coin is tossed before checking what is possible, and a blocked direction just returns,
    // so adding and removing both have probability 1/2 and r needs no term for it.
    const bool add = rg_.IRandom(0, 1) == 1;
    const int k = cur_.nr_active[S];
    int nr_factor = 0;
    for (int a = 0; a < k; ++a) nr_factor += cur_cond_[index(s, a)].q >= st_.nr_snp ? 1 : 0;
    const auto& lp = st_.log_prior_conditions;
    const Gain gain = gain_of(cur_.mean[S]);
    double r;
    if (add) {
        if (k >= st_.max_active) return;
        factors_allowed(s, -1);
        // Weighed among the set's current members, which are those that others_of gives when the
        // reverse move removes the added condition: both directions read the same weights.
        inf_->factors.weigh(st_, entry(cur_.members[S]), gain, inf_->factor_ok);
        // Without an allowed factor there is nothing to draw, and log_over_prior would divide by
        // zero.
        if (inf_->factors.nr_allowed() == 0) return;
        const Condition now = draw_factor_condition();
        // Prior of k + 1 conditions over k (the value's prior is in the
        // proposal's density over it); the reverse removes one of the
        // factor conditions.
        const auto K = static_cast<std::size_t>(k);
        // If the set has one factor condition now, the reverse picks the new one out of two, which
        // gives -log 2.
        r = (lp[K + 1] - lp[K]) - (st_.log_choose(k + 1) - st_.log_choose(k)) -
            std::log(static_cast<double>(nr_factor + 1)) -
            inf_->factors.log_over_prior(st_, now.q - st_.nr_snp, now.value, kUniformShare);
        prop_cond_[index(s, k)] = now;
        prop_.nr_active[S] = k + 1;
    } else {
        // A risk set keeps at least one condition.
        if (k < 2) return;
        const int j = pick_factor_condition(s);
        if (j < 0) return;
        const Condition old = cur_cond_[index(s, j)];
        if (!inf_->factors.usable(old.q - st_.nr_snp)) return;
        factors_allowed(s, j);
        inf_->factors.weigh(st_, others_of(s, j), gain, inf_->factor_ok);
        // K is the number of conditions after the removal, so the prior terms are those of an
        // addition from K with the sign turned, and r is exactly the negative of that addition's.
        const auto K = static_cast<std::size_t>(k - 1);
        r = -((lp[K + 1] - lp[K]) - (st_.log_choose(k) - st_.log_choose(k - 1))) +
            std::log(static_cast<double>(nr_factor)) +
            inf_->factors.log_over_prior(st_, old.q - st_.nr_snp, old.value, kUniformShare);
        for (int a = j; a + 1 < k; ++a) prop_cond_[index(s, a)] = cur_cond_[index(s, a + 1)];
        prop_.nr_active[S] = k - 1;
    }
    // Both branches have left the proposed conditions packed and their number set, which the
    // members are now rebuilt from before the placement and the test.
    rebuild_members(s);
    for (int t = 0; t < kSlots; ++t) src_[static_cast<std::size_t>(t)] = t < prop_.count ? t : -1;
    place();
    test(r, MoveKind::activation);
}

}  // namespace tovik::fast

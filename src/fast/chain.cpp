// The fast chain's state: placement by bitsets, likelihood by per-slot
// sufficient statistics, acceptance, commit and roll-back.
#include "fast/chain.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "fast/bitset.hpp"
#include "fast/condition_members.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

namespace {
// Member sets in the pool: the current slots' and a proposal's new ones.
constexpr int kPool = 2 * kSlots + 2;
// Both the log-likelihood of an impossible state and, as a limit handed to likelihood(), the value
// that cuts nothing off.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

}  // namespace

Chain::Chain(const Study& study, std::vector<float> trait, Rng& rg, Console& con)
    : Chain(study, std::move(trait), study.trait_priors(), rg, con) {}

// Sizes the buffers from the study and sums the trait; it places nobody. start() sets the first
// state and has to run before the moves, since placed_ and stats_ are still zero here.
Chain::Chain(const Study& study, std::vector<float> trait, const TraitPriors& priors, Rng& rg, Console& con)
    : st_(study), tp_(priors), rg_(rg), con_(con), trait_(std::move(trait)) {
    const auto n = static_cast<std::size_t>(st_.n);
    if (trait_.size() != n) throw std::invalid_argument("a trait of another length than the study's");
    words_ = words_for(st_.n);
    // A slot's K_ statistics lie in this order: its size, the sum of y, the sum of y squared, then
    // for A covariates the A sums of x, the A sums of x times y and the A by A sums of x times x.
    // Two covariates make 3 + 4 + 4 = 11 numbers.
    const auto A = static_cast<std::size_t>(st_.nr_adjust);
    // The logistic model's likelihood reads only n and the sum of y from
    // them (its covariates go through the individuals' terms).
    K_ = st_.logistic ? 3 : 3 + 2 * A + A * A;
    // A quantitative trait is held as its distance from the average mean, which keeps the sums of
    // squares small and so loses less when place() subtracts them. A 0/1 trait stays as it is, so
    // that its sums can be counted from bits.
    centre_ = st_.binary ? 0.0 : static_cast<double>(tp_.average_mean);
    y_.resize(n);
    for (std::size_t i = 0; i < n; ++i) y_[i] = static_cast<double>(trait_[i]) - centre_;
    const auto conds = static_cast<std::size_t>(kSlots * std::max(st_.max_active, 1));
    cur_cond_.assign(conds, Condition{});
    prop_cond_ = cur_cond_;
    pool_.assign(static_cast<std::size_t>(kPool) * words_, 0);
    placed_.assign(static_cast<std::size_t>(kSlots) * words_, 0);
    p_placed_ = placed_;
    stats_.assign(static_cast<std::size_t>(kSlots) * K_, 0.0);
    p_stats_ = stats_;
    adjust_.assign(A, 0.0f);
    p_adjust_ = adjust_;
    codes_.assign(st_.cell_individual.size(), 0);
    maf_.assign(st_.missing_snps.size(), 0.0f);
    // The largest number of missing cells of one SNP, so that old_codes_ has room for the codes of
    // whichever SNP is redrawn.
    std::int64_t most = 0;
    for (std::size_t k = 0; k + 1 < st_.snp_cells.size(); ++k)
        most = std::max(most, st_.snp_cells[k + 1] - st_.snp_cells[k]);
    old_codes_.assign(static_cast<std::size_t>(most), 0);
    scratch_.assign(words_, 0);
    enter_.assign(words_, 0);
    leave_.assign(words_, 0);
    src_.fill(-1);
    mp_ = {st_.use_midrange ? tp_.midrange : tp_.average_mean, 1.0f / tp_.kappa, tp_.trait_min, tp_.trait_max,
           tp_.average_mean};
    // The logistic model has slot means on the log-odds scale, so its own prior replaces the one
    // just built from the trait's scale.
    if (st_.logistic) {
        logit_ = std::make_unique<LogisticModel>(st_, trait_);
        mp_ = logit_->mean_prior();
    }
    ranks_.prepare(st_);
    // Needs y_, words_ and K_ as set above.
    sum_totals();
    make_plan();
}

// Has to run again whenever y_ changes, because baseline_from_totals() subtracts from these
// totals. ones_ is settled before accumulate() is called, as that takes its counting path whenever
// ones_ is not empty; a value other than 0 or 1 leaves it empty and the general path is used.
void Chain::sum_totals() {
    // The 1s of a 0/1 trait (its centre is 0), for accumulate().
    ones_.clear();
    if (st_.binary && centre_ == 0.0) ones_ = ones_of(y_);
    const std::vector<std::uint64_t> all = every_individual(st_.n);
    totals_.assign(K_, 0.0);
    accumulate(totals_.data(), all.data(), 0, words_, 1.0);
}

void Chain::start() {
    // This run's allele frequencies, from the observed codes only; then
    // every missing cell drawn from them, SNP by SNP.
    maf_ = missing_snp_frequencies(st_);
    for (std::size_t k = 0; k < st_.missing_snps.size(); ++k)
        for (auto c = st_.snp_cells[k]; c < st_.snp_cells[k + 1]; ++c) {
            // One draw per allele, so a code is 1 plus the number of draws below the frequency.
            // With a frequency of 0.2, draws of 0.1 and 0.5 give code 2, and code 3 has
            // probability 0.04.
            const float r1 = FRandom(rg_, 0.0f, 1.0f), r2 = FRandom(rg_, 0.0f, 1.0f);
            codes_[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(1 + (r1 < maf_[k] ? 1 : 0) + (r2 < maf_[k] ? 1 : 0));
        }
    // The start state has the baseline slot alone, with everybody in it; the bits past the last
    // individual are masked off because accumulate() would otherwise count them.
    cur_ = Slots{};
    cur_.mean[0] = mp_.start;
    prop_ = cur_;
    std::fill(adjust_.begin(), adjust_.end(), 0.0f);
    p_adjust_ = adjust_;
    std::fill(placed_.begin(), placed_.end(), 0);
    if (words_ > 0) {
        std::fill(placed_.begin(), placed_.begin() + static_cast<std::ptrdiff_t>(words_), ~std::uint64_t{0});
        placed_[words_ - 1] = last_word_mask(st_.n);
    }
    stats_from_scratch(placed_, 1, stats_);
    float start = st_.start_sd;
    // A start SD of 0 asks for a random one, so the random stream moves on by one draw in that
    // case only. The cap below holds for a given start and a drawn one alike.
    if (!(start != 0.0f)) start = FRandom(rg_, 0.5f, 10.0f);
    if (start > st_.max_sd) start = st_.max_sd;
    sd_ = p_sd_ = start;
    // Before the likelihood, which for a logistic model with covariates is summed from these
    // terms.
    reset_terms();
    like_ = likelihood(cur_, stats_, sd_, adjust_);
    // A NaN here would make each likelihood difference in test() NaN, and so refuse the moves that
    // depend on it for ever. Minus infinity is let through: a proposal of finite likelihood then
    // wins at once.
    if (std::isnan(like_)) {
        std::ostringstream msg;
        msg << st_.filename << ": the log-likelihood of the start state is not a number (start sd " << sd_
            << ", trait mean " << tp_.average_mean << (st_.binary ? ", a 0/1 trait" : "") << ")";
        throw UserError{msg.str()};
    }
    if (hot_) start_replicas();
}

// The size is the first statistic, kept up even when only the prior is sampled. It is a whole
// number held in a double, so the cast loses nothing.
std::int64_t Chain::slot_size(int s) const {
    return static_cast<std::int64_t>(stats_[static_cast<std::size_t>(s) * K_]);
}

// `out` must have room for n bytes. The baseline is the 0 written first; the other slots' sets are
// disjoint, so the order in which they are walked does not matter.
void Chain::slots_of(std::uint8_t* out) const {
    std::memset(out, 0, static_cast<std::size_t>(st_.n));
    for (int s = 1; s < cur_.count; ++s) {
        const std::uint64_t* p = placed_.data() + static_cast<std::size_t>(s) * words_;
        for (std::size_t w = 0; w < words_; ++w)
            for_each_bit(p[w], static_cast<std::int64_t>(w * 64),
                         [&](std::int64_t i) { out[i] = static_cast<std::uint8_t>(s); });
    }
}

// For a proposal that keeps the slots' numbering: place() then updates each slot's statistics from
// the same slot of the current state. A source of -1 makes it sum the slot afresh.
void Chain::same_slots(int count) {
    for (int s = 0; s < kSlots; ++s) src_[static_cast<std::size_t>(s)] = s < count ? s : -1;
}

bool Chain::is_condition(const Slots& side, const std::vector<Condition>& conds, int s, int q) const {
    for (int k = 0; k < side.nr_active[static_cast<std::size_t>(s)]; ++k)
        if (conds[index(s, k)].q == q) return true;
    return false;
}

// An entry is in use when a non-baseline slot of either side names it. That is at most 2 * (kSlots
// - 1) entries, fewer than kPool, so the throw means that the slots' bookkeeping is broken. A slot
// whose entry is -1 holds nothing.
int Chain::free_entry() const {
    for (int e = 0; e < kPool; ++e) {
        bool used = false;
        for (int s = 1; s < cur_.count && !used; ++s) used = cur_.members[static_cast<std::size_t>(s)] == e;
        for (int s = 1; s < prop_.count && !used; ++s) used = prop_.members[static_cast<std::size_t>(s)] == e;
        if (!used) return e;
    }
    throw std::logic_error("no free member set");
}

// Intersects the members of the slot's conditions, starting from everybody, so a slot without
// conditions has everybody as a member. The result goes to an entry that no current slot holds;
// that is why reject() can roll back by restoring the entry numbers without copying any sets.
void Chain::rebuild_members(int s) {
    // Taken off the slot first, so that its old entry may be reused when
    // no current slot holds it.
    prop_.members[static_cast<std::size_t>(s)] = -1;
    const int e = free_entry();
    prop_.members[static_cast<std::size_t>(s)] = e;
    std::uint64_t* m = entry(e);
    std::fill(m, m + words_, ~std::uint64_t{0});
    if (words_ > 0) m[words_ - 1] = last_word_mask(st_.n);
    for (int k = 0; k < prop_.nr_active[static_cast<std::size_t>(s)]; ++k) {
        const Condition& c = prop_cond_[index(s, k)];
        if (c.q < st_.nr_snp) {
            const unsigned accepted_codes = codes_of_mask(c.value);
            const int mi = st_.missing_index(c.q);
            // Without missing cells the observed members are intersected straight into m. With
            // them the result goes to scratch_ first, because the imputed individuals must be
            // added before the intersection: m can only lose bits.
            observed_members(st_, c.q, accepted_codes, words_, mi >= 0 ? scratch_.data() : m, mi < 0);
            if (mi < 0) continue;
            // The imputed cells, which the packed codes hold as missing.
            const auto M = static_cast<std::size_t>(mi);
            // Bit c of accepted_codes says whether code c fulfils the condition. With binary 1100,
            // codes 2 and 3 do: shifting by code 2 leaves 11, whose lowest bit is set, while
            // shifting by code 1 leaves 110, whose lowest bit is not.
            for (auto cell = st_.snp_cells[M]; cell < st_.snp_cells[M + 1]; ++cell)
                if ((accepted_codes >> codes_[static_cast<std::size_t>(cell)]) & 1u)
                    set_bit(scratch_.data(), st_.cell_individual[static_cast<std::size_t>(cell)]);
            for (std::size_t w = 0; w < words_; ++w) m[w] &= scratch_[w];
            continue;
        }
        // Factors are numbered after the SNPs: with 100 SNPs, q = 103 is factor 3.
        factor_members(st_, ranks_, c.q - st_.nr_snp, c.value, scratch_.data());
        for (std::size_t w = 0; w < words_; ++w) m[w] &= scratch_[w];
    }
}

// Turns the proposal's member sets into disjoint risk sets and computes their statistics, all in
// the p_ buffers, so that the current state survives a refusal. The member sets must be up to date
// (rebuild_members()) and src_ must name each slot's source.
void Chain::place() {
    // The placement order of the record: descending key, ties to the higher
    // slot; a slot reached after the baseline gets nobody.
    const int count = prop_.count;
    // By distance, the baseline has key 0 and comes last, even among ties, as it is the lowest
    // slot. With higher_mean it can come earlier and cut off the slots of lower mean.
    std::array<float, kSlots> key{};
    for (int s = 0; s < count; ++s) {
        const float m = prop_.mean[static_cast<std::size_t>(s)];
        key[static_cast<std::size_t>(s)] = st_.higher_mean ? m : std::fabs(m - prop_.mean[0]);
    }
    int visited = 0;
    // Slots are inserted from the highest down and pass only strictly smaller keys, which settles
    // the ties. Keys 0, 1.5 and 0.7 for slots 0, 1 and 2 give first 2, then 1 2, then 1 2 0.
    for (int s = count - 1; s >= 0; --s) {
        // Insertion by key, the higher slot first among equals.
        int at = visited++;
        while (at > 0 && key[static_cast<std::size_t>(order_[static_cast<std::size_t>(at - 1)])] <
                             key[static_cast<std::size_t>(s)]) {
            order_[static_cast<std::size_t>(at)] = order_[static_cast<std::size_t>(at - 1)];
            --at;
        }
        order_[static_cast<std::size_t>(at)] = s;
    }
    std::array<const std::uint64_t*, kSlots> mem{};
    std::array<std::uint64_t*, kSlots> out{};
    int reach = 0;
    // The last position need not be looked at: either the baseline stands there, or it stood
    // earlier and has ended the loop.
    for (int pos = 0; pos + 1 < count; ++pos) {
        const int s = order_[static_cast<std::size_t>(pos)];
        if (s == 0) break;
        mem[static_cast<std::size_t>(reach)] = entry(prop_.members[static_cast<std::size_t>(s)]);
        out[static_cast<std::size_t>(reach)] = p_placed_.data() + static_cast<std::size_t>(s) * words_;
        ++reach;
    }
    // Slots behind the baseline get no output pointer below, so this clearing is what leaves them
    // empty.
    for (int s = 0; s < count; ++s) std::fill_n(p_placed_.data() + static_cast<std::size_t>(s) * words_, words_, 0);
    std::uint64_t* base = p_placed_.data();
    // Each individual goes to the first slot in the order that has it as a member, and the rest to
    // the baseline, so the sets share nobody and cover everybody. With left = 1111 and members
    // 0110 and 0011, the slots get 0110 and 0001 and the baseline 1000.
    for (std::size_t w = 0; w < words_; ++w) {
        std::uint64_t left = w + 1 == words_ ? last_word_mask(st_.n) : ~std::uint64_t{0};
        for (int r = 0; r < reach; ++r) {
            const std::uint64_t got = mem[static_cast<std::size_t>(r)][w] & left;
            out[static_cast<std::size_t>(r)][w] = got;
            left &= ~got;
        }
        base[w] = left;
    }
    // The statistics of each proposed risk set: those of the slot it comes
    // from, less the individuals that left, plus those that came, or summed
    // afresh where that touches fewer individuals; the baseline's from the
    // totals.
    for (int s = 1; s < count; ++s) {
        double* ps = slot_stats(p_stats_, s);
        const int from = src_[static_cast<std::size_t>(s)];
        const std::uint64_t* now = p_placed_.data() + static_cast<std::size_t>(s) * words_;
        // A slot of 500 that gained 30 and lost 10 changes by 40, so it is updated from its
        // source. An emptied slot has fresh = 0 and is set to exact zeros, without leftovers of
        // rounding.
        std::int64_t fresh = 0, changed = 0;
        if (from >= 0) {
            const std::uint64_t* was = placed_.data() + static_cast<std::size_t>(from) * words_;
            for (std::size_t w = 0; w < words_; ++w) {
                enter_[w] = now[w] & ~was[w];
                leave_[w] = was[w] & ~now[w];
                fresh += std::popcount(now[w]);
                changed += std::popcount(enter_[w]) + std::popcount(leave_[w]);
            }
        }
        if (from < 0 || fresh <= changed) {
            std::fill_n(ps, K_, 0.0);
            accumulate(ps, now, 0, words_, 1.0);
            continue;
        }
        // stats_ and placed_ still describe the current state here; they are exchanged only in
        // accept().
        std::copy_n(stats_.data() + static_cast<std::size_t>(from) * K_, K_, ps);
        accumulate(ps, enter_.data(), 0, words_, 1.0);
        accumulate(ps, leave_.data(), 0, words_, -1.0);
    }
    // Last, because the baseline is what the other slots' finished statistics leave of the totals.
    baseline_from_totals(p_stats_, count);
    placed_anew_ = true;
}

// Adds (sign 1) or takes away (sign -1) the individuals of words from .. from + words - 1; `bits`
// is indexed from the start of the set, not from `from`. Bits past the last individual must be
// zero, or y_ is read beyond its end.
void Chain::accumulate(double* s, const std::uint64_t* bits, std::size_t from, std::size_t words, double sign) const {
    const auto A = K_ == 3 ? 0 : static_cast<std::size_t>(st_.nr_adjust);
    const double* y = y_.data();
    std::int64_t count = 0;
    if (st_.prior_only) {
        // Only the sizes of the slots are read.
        for (std::size_t w = from; w < from + words; ++w) count += std::popcount(bits[w]);
        s[0] += sign * static_cast<double>(count);
        return;
    }
    double sy = 0, syy = 0;
    if (!ones_.empty()) {
        // A 0/1 trait: its sums count the 1s.
        std::int64_t c = 0;
        for (std::size_t w = from; w < from + words; ++w) {
            count += std::popcount(bits[w]);
            c += std::popcount(bits[w] & ones_[w]);
        }
        // For 0 and 1 the square is the value itself, so one count serves both sums.
        sy = syy = static_cast<double>(c);
    } else {
        for (std::size_t w = from; w < from + words; ++w) {
            std::uint64_t b = bits[w];
            count += std::popcount(b);
            const double* yw = y + w * 64;
            while (b != 0) {
                const double v = yw[std::countr_zero(b)];
                sy += v;
                syy += v * v;
                b &= b - 1;
            }
        }
    }
    s[0] += sign * static_cast<double>(count);
    s[1] += sign * sy;
    s[2] += sign * syy;
    if (A == 0) return;
    for (std::size_t w = from; w < from + words; ++w)
        for_each_bit(bits[w], static_cast<std::int64_t>(w * 64), [&](std::int64_t i) {
            const auto I = static_cast<std::size_t>(i);
            const double v = y[I];
            for (std::size_t j = 0; j < A; ++j) {
                const double x = st_.covariate[j][I];
                s[3 + j] += sign * x;
                s[3 + A + j] += sign * (x * v);
                // The whole square is filled, not one triangle, since likelihood() sums over every
                // pair (j, k).
                double* xx = s + 3 + 2 * A + j * A;
                for (std::size_t k = 0; k < A; ++k) xx[k] += sign * (x * st_.covariate[k][I]);
            }
        });
}

// Saves walking the baseline, usually filled by whoever no other slot took. Slots 1 .. count - 1
// must be summed already; the baseline also takes up their rounding errors.
void Chain::baseline_from_totals(std::vector<double>& stats, int count) const {
    double* base = stats.data();
    std::copy(totals_.begin(), totals_.end(), base);
    for (int s = 1; s < count; ++s) {
        const double* t = stats.data() + static_cast<std::size_t>(s) * K_;
        for (std::size_t k = 0; k < K_; ++k) base[k] -= t[k];
    }
}

void Chain::stats_from_scratch(const std::vector<std::uint64_t>& placed, int count, std::vector<double>& out) const {
    std::fill(out.begin(), out.end(), 0.0);
    for (int s = 1; s < count; ++s)
        accumulate(out.data() + static_cast<std::size_t>(s) * K_, placed.data() + static_cast<std::size_t>(s) * words_,
                   0, words_, 1.0);
    baseline_from_totals(out, count);
}

void Chain::reset_terms() {
    if (logit_ && st_.nr_adjust > 0)
        logit_->terms.reset({cur_.mean.data(), cur_.count, placed_.data(), adjust_.data()}, words_, y_.data());
}

// Works from the slots' statistics, without visiting individuals, except for a logistic model with
// covariates, whose terms depend on each individual. Only that model uses reject_below.
double Chain::likelihood(const Slots& side, const std::vector<double>& stats, float sd,
                         const std::vector<float>& adjust, double reject_below) {
    if (logit_ && st_.nr_adjust == 0) return logit_->log_likelihood(side.mean.data(), side.count, stats.data(), K_);
    if (logit_) {
        const LogisticTerms::State now{cur_.mean.data(), cur_.count, placed_.data(), adjust_.data()};
        // The addresses tell the current state from the proposal, so callers must pass the members
        // themselves: a copy of prop_ would be taken for the current state, and a copy of p_stats_
        // would select the current placement.
        if (&side != &prop_) return logit_->terms.sum(now, words_);
        const std::uint64_t* placed = (&stats == &p_stats_ ? p_placed_ : placed_).data();
        return logit_->terms.propose({side.mean.data(), side.count, placed, adjust.data()}, now, words_, y_.data(),
                                     reject_below);
    }
    const auto A = static_cast<std::size_t>(st_.nr_adjust);
    double S = 0;
    if (st_.binary) {
        for (int s = 0; s < side.count; ++s) {
            const double* t = stats.data() + static_cast<std::size_t>(s) * K_;
            const double mu = side.mean[static_cast<std::size_t>(s)];
            const double ones = t[1], zeros = t[0] - t[1];
            // 0 ln 0 is 0: a slot of only 0s (or 1s) may have mean 0 (or 1).
            if (ones != 0.0) S += ones * std::log(mu);
            if (zeros != 0.0) S += zeros * std::log(1.0 - mu);
        }
        return S;
    }
    if (sd <= 0.0f) return kMinusInfinity;
    for (int s = 0; s < side.count; ++s) {
        const double* t = stats.data() + static_cast<std::size_t>(s) * K_;
        // L and Q become the sum and the sum of squares of the residuals y - x * b, from the
        // expanded square: Q = Syy - 2 b Sxy + b b Sxx.
        double L = t[1], Q = t[2];
        for (std::size_t j = 0; j < A; ++j) {
            const double b = adjust[j];
            L -= b * t[3 + j];
            Q -= 2.0 * b * t[3 + A + j];
            const double* xx = t + 3 + 2 * A + j * A;
            for (std::size_t k = 0; k < A; ++k) Q += b * static_cast<double>(adjust[k]) * xx[k];
        }
        // The mean is shifted by the same centre as y_, so the centre cancels. The next line is
        // the sum of (residual - mu) squared: residuals 1 and 3 with mu = 2 give Q = 10, L = 4 and
        // 10 - 16 + 8 = 2.
        const double mu = static_cast<double>(side.mean[static_cast<std::size_t>(s)]) - centre_;
        S += Q - 2.0 * mu * L + t[0] * mu * mu;
    }
    const double n = static_cast<double>(st_.n), sigma = sd;
    return -0.5 * n * std::log(6.283185307179586) - n * std::log(sigma) - S / (2.0 * sigma * sigma);
}

// The current state's log-likelihood by another route: it reads the uncentred trait and each
// individual's slot and leaves stats_ aside, so it can be held against like_. It takes a pass over
// all individuals.
double Chain::likelihood_from_individuals() const {
    std::vector<std::uint8_t> slot(static_cast<std::size_t>(st_.n));
    slots_of(slot.data());
    double S = 0;
    // The logistic model's covariates are centred here, afresh.
    std::vector<double> centre(static_cast<std::size_t>(st_.nr_adjust), 0.0);
    for (std::size_t j = 0; j < centre.size(); ++j) {
        for (float v : st_.covariate[j]) centre[j] += v;
        centre[j] /= static_cast<double>(st_.n);
    }
    for (std::size_t i = 0; i < slot.size(); ++i) {
        const double mu = cur_.mean[slot[i]];
        const double y = trait_[i];
        if (logit_) {
            double eta = mu;
            for (std::size_t j = 0; j < centre.size(); ++j)
                eta += static_cast<double>(adjust_[j]) * (static_cast<double>(st_.covariate[j][i]) - centre[j]);
            // ln(1 + e^eta), written so that the exponent is never positive: for eta = 1000 it
            // gives 1000, where e^1000 would overflow.
            S += y * eta - (eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta)));
            continue;
        }
        if (st_.binary) {
            // The tests keep out 0 * ln 0, which would be NaN in floating point.
            if (y != 0.0) S += y * std::log(mu);
            if (y != 1.0) S += (1.0 - y) * std::log(1.0 - mu);
            continue;
        }
        double a = 0;
        for (int j = 0; j < st_.nr_adjust; ++j)
            a += static_cast<double>(adjust_[static_cast<std::size_t>(j)]) *
                 st_.covariate[static_cast<std::size_t>(j)][i];
        S += (y - mu - a) * (y - mu - a);
    }
    if (st_.binary || logit_) return S;
    const double n = static_cast<double>(st_.n), sigma = sd_;
    return -0.5 * n * std::log(6.283185307179586) - n * std::log(sigma) - S / (2.0 * sigma * sigma);
}

void Chain::run_alone(LoneMove move) {
    switch (move) {
        case LoneMove::snp_condition: informed_condition(); break;
        case LoneMove::factor_redraw: informed_factor_redraw(); break;
        case LoneMove::means: exact_means(); break;
    }
}

// The Metropolis-Hastings decision on the proposal in prop_, p_sd_ and p_adjust_. r is the log of
// the ratio's part outside the likelihood, and power_ the exponent on the likelihood. Either
// outcome leaves prop_ equal to cur_, ready for the next move.
bool Chain::test(double r, MoveKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    ++proposed[k];
    double d;
    if (st_.prior_only) {
        // A constant likelihood on its domain: no normal density has an SD
        // of 0 or below.
        p_like_ = like_;
        d = !st_.binary && !(p_sd_ > 0.0f) ? std::numeric_limits<double>::quiet_NaN() : r;
    } else if (r == kMinusInfinity) {
        // Outside the prior's support: refused whatever the likelihood.
        p_like_ = d = kMinusInfinity;
    } else {
        // Below this the ratio is under the cut of -20: refused unseen.
        const double limit = power_ > 0.0 ? like_ + (-20.0 - r) / power_ : kMinusInfinity;
        // With like_ = -1000, r = -2 and power 0.5 the limit is -1000 - 18 / 0.5 = -1036, where d
        // is exactly -20. A move that did not call place() has changed no set, so the current
        // statistics still hold for it.
        p_like_ = likelihood(prop_, placed_anew_ ? p_stats_ : stats_, p_sd_, p_adjust_, limit);
        d = power_ == 1.0 ? p_like_ + r - like_ : power_ * (p_like_ - like_) + r;
    }
    // A random number is drawn only for d from -20 up to, but not including, 0, so the stream
    // depends on the outcomes. A d of -0.7 is taken with probability of about 0.5.
    bool taken;
    if (d >= 0) taken = true;
    else if (d < -20 || std::isnan(d)) taken = false;  // the cut of the record, and NaN
    else taken = static_cast<double>(rg_.Random()) < std::exp(d);
    if (taken) {
        ++accepted[k];
        accept();
    } else {
        reject();
    }
    return taken;
}

// Swapping spares a copy of the sets and statistics; the p_ buffers are then stale until place()
// refills them. Without a new placement they must not be swapped, as they do not belong to this
// proposal. sd_ and adjust_ are not touched here.
void Chain::accept() {
    cur_ = prop_;
    std::copy(prop_cond_.begin(), prop_cond_.end(), cur_cond_.begin());
    if (placed_anew_) {
        placed_.swap(p_placed_);
        stats_.swap(p_stats_);
    }
    like_ = p_like_;
    placed_anew_ = false;
    if (logit_) logit_->terms.commit();
}

// p_placed_ and p_stats_ may keep the refused values, since place() overwrites the slots it uses
// and test() ignores them while placed_anew_ is false.
void Chain::reject() {
    prop_ = cur_;
    std::copy(cur_cond_.begin(), cur_cond_.end(), prop_cond_.begin());
    placed_anew_ = false;
    if (logit_) logit_->terms.discard();
}

// Replaces the trait under an unchanged state. Who sits in which slot depends on conditions and
// means, not on the trait, so placed_ stays; everything summed from y is redone, the totals before
// the slots and the terms before the likelihood.
void Chain::set_trait(const std::vector<float>& y) {
    if (y.size() != trait_.size()) throw std::invalid_argument("a trait of another length than the study's");
    trait_ = y;
    if (hot_) trait_of_replicas(y);
    // The centre stays that of the priors. It need not match the new trait's mean, because it
    // cancels in the likelihood.
    for (std::size_t i = 0; i < y.size(); ++i) y_[i] = static_cast<double>(y[i]) - centre_;
    sum_totals();
    if (inf_) {
        inf_->snps.prepare(st_, trait_, inf_->pool);
        inf_->factors.set_trait(st_, trait_);
    }
    stats_from_scratch(placed_, cur_.count, stats_);
    reset_terms();
    like_ = likelihood(cur_, stats_, sd_, adjust_);
}

void Chain::refresh() {
    // The state as it is, its statistics summed afresh: what the additions
    // and subtractions of the moves have rounded does not build up.
    stats_from_scratch(placed_, cur_.count, stats_);
    // When only the prior is sampled, like_ is a constant that test() passes on unchanged, so it
    // is left alone.
    if (!st_.prior_only) like_ = likelihood(cur_, stats_, sd_, adjust_);
    ++proposed[static_cast<std::size_t>(MoveKind::refresh)];
    ++accepted[static_cast<std::size_t>(MoveKind::refresh)];
}

}  // namespace tovik::fast

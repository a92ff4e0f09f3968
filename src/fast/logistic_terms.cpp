/*
 * Keeps one likelihood term per individual for a committed state and prices a proposed state by
 * recomputing only the terms that can differ. A reset must come first, since it fills the kept
 * terms and their total; each proposal then writes its new terms to scratch arrays and marks their
 * owners in a bitset. A commit moves the scratch values into the kept ones, and without it they
 * are simply overwritten by a later proposal. Slot membership comes as bitsets, walked slot by
 * slot and lowest bit first, which fixes the order of every sum.
 */
#include "fast/logistic_terms.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "fast/bitset.hpp"
#include "fast/study.hpp"

namespace tovik::fast {

namespace {
// The term y eta - log(1 + e^eta) (computed as log1p_exp computes it) and
// its derivative y - p.
inline void term_of(double eta, double y, double& t, double& g) {
    // The exponential is taken of -|eta|, so e lies between 0 and 1 and cannot overflow. At eta =
    // 800 and y = 1, e underflows to 0, the term is 800 - 800 = 0 and the derivative 1 - 1 = 0.
    const bool above = eta > 0;
    const double e = std::exp(above ? -eta : eta);
    const double l = std::log1p(e);
    t = y * eta - (above ? eta + l : l);
    g = y - (above ? 1.0 / (1.0 + e) : e / (1.0 + e));
}

// A bound below `limit` by more than this share of the magnitudes summed
// is below it whatever the rounding (that of n additions is below n
// epsilon of them).
constexpr double kMargin = 1e-6;
}  // namespace

LogisticTerms::LogisticTerms(std::vector<double> centred, std::size_t n, int A)
    : centred_(std::move(centred)), n_(n), A_(static_cast<std::size_t>(A)), eta_(n, 0.0), term_(n, 0.0), grad_(n, 0.0),
      f_eta_(n, 0.0), f_term_(n, 0.0), f_grad_(n, 0.0), fresh_(words_for(static_cast<std::int64_t>(n)), 0) {}

double LogisticTerms::eta(double a, const float* beta, std::size_t i) const {
    double e = a;
    for (std::size_t j = 0; j < A_; ++j) e += static_cast<double>(beta[j]) * centred_[j * n_ + i];
    return e;
}

// Visits individuals through the slots' bits, so one that no slot holds would keep its old values.
// A proposal still pending is dropped, as its scratch terms belong to the earlier state.
void LogisticTerms::reset(const State& s, std::size_t words, const double* y) {
    for (int k = 0; k < s.count; ++k) {
        const double a = s.alpha[k];
        const std::uint64_t* p = s.placed + static_cast<std::size_t>(k) * words;
        for (std::size_t w = 0; w < words; ++w)
            for_each_bit(p[w], static_cast<std::int64_t>(w * 64), [&](std::int64_t i) {
                const auto I = static_cast<std::size_t>(i);
                eta_[I] = eta(a, s.beta, I);
                term_of(eta_[I], y[I], term_[I], grad_[I]);
            });
    }
    total_ = sum(s, words);
    pending_ = false;
}

// Reads the kept terms without checking them against s, so s must be the state they were computed
// for.
double LogisticTerms::sum(const State& s, std::size_t words) const {
    double S = 0;
    const double* t = term_.data();
    for (int k = 0; k < s.count; ++k) {
        const std::uint64_t* p = s.placed + static_cast<std::size_t>(k) * words;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t b = p[w];
            const double* tw = t + w * 64;
            while (b != 0) {
                S += tw[std::countr_zero(b)];
                // Clears the lowest set bit: 1010 yields index 1, becomes 1000, yields index 3 and
                // ends at 0.
                b &= b - 1;
            }
        }
    }
    return S;
}

// Works in passes: mark the individuals to recompute, bound the sum by tangents, replace the
// bounds by true terms, then add everything up. `now` must be the state last reset or committed,
// because the kept terms are taken as its own.
double LogisticTerms::propose(const State& proposed, const State& now, std::size_t words, const double* y,
                              double reject_below) {
    // Cleared before any work, so that an early return leaves commit() with nothing to do.
    pending_ = false;
    // A comparison of bytes: 0 and -0 count as different, which costs a full recomputation but
    // cannot reuse a term wrongly.
    all_fresh_ = std::memcmp(proposed.beta, now.beta, A_ * sizeof(float)) != 0;
    std::fill(fresh_.begin(), fresh_.end(), 0);
    auto slot = [&](int k) { return proposed.placed + static_cast<std::size_t>(k) * words; };
    // The individuals to compute: those of a proposed slot that no committed
    // slot of the same intercept (to the bit) holds, or all of them.
    std::array<const std::uint64_t*, kSlots> same{};
    for (int k = 0; k < proposed.count; ++k) {
        const float a = proposed.alpha[k];
        int matches = 0;
        // Slots are matched by intercept, not by number. When a death moves slot 3 down to slot 2
        // with its mean unchanged, its members still match and keep their terms.
        for (int c = 0; c < now.count && !all_fresh_; ++c)
            if (std::bit_cast<std::uint32_t>(now.alpha[c]) == std::bit_cast<std::uint32_t>(a))
                same[static_cast<std::size_t>(matches++)] = now.placed + static_cast<std::size_t>(c) * words;
        const std::uint64_t* p = slot(k);
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t keep = 0;
            for (int m = 0; m < matches; ++m) keep |= same[static_cast<std::size_t>(m)][w];
            // With p = 0111 and keep = 0101 only bit 1 is marked: that individual is in this slot
            // now but was under another intercept before.
            fresh_[w] |= p[w] & ~keep;
        }
    }
    // Their new eta, and the bound of the sum: the committed sum with each
    // of their terms replaced by its tangent.
    double bound = total_, magnitude = std::fabs(total_);
    for (int k = 0; k < proposed.count; ++k) {
        const double a = proposed.alpha[k];
        const std::uint64_t* p = slot(k);
        for (std::size_t w = 0; w < words; ++w)
            for_each_bit(p[w] & fresh_[w], static_cast<std::int64_t>(w * 64), [&](std::int64_t i) {
                const auto I = static_cast<std::size_t>(i);
                f_eta_[I] = eta(a, proposed.beta, I);
                const double rise = grad_[I] * (f_eta_[I] - eta_[I]);
                bound += rise;
                magnitude += std::fabs(term_[I]) + std::fabs(rise);
            });
    }
    // The terms themselves, each in place of its bound.
    const bool limited = reject_below > -std::numeric_limits<double>::infinity();
    for (int k = 0; k < proposed.count; ++k) {
        const std::uint64_t* p = slot(k);
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t f = p[w] & fresh_[w];
            if (f == 0) continue;
            for_each_bit(f, static_cast<std::int64_t>(w * 64), [&](std::int64_t i) {
                const auto I = static_cast<std::size_t>(i);
                term_of(f_eta_[I], y[I], f_term_[I], f_grad_[I]);
                // Concavity makes this zero or negative up to rounding, so the bound only falls as
                // terms are filled in. For y = 1 and eta going from 0 to 2, the tangent gives
                // -0.693 + 0.5 * 2 = 0.307, the true term is -0.127, and the drop is -0.434.
                const double drop = f_term_[I] - (term_[I] + grad_[I] * (f_eta_[I] - eta_[I]));
                bound += drop;
                magnitude += std::fabs(drop);
            });
            // Tested once per word with marked individuals rather than after each one. The margin
            // grows with the magnitudes added: at 5000 it is about 0.005.
            if (limited && bound < reject_below - kMargin * (1.0 + magnitude))
                return -std::numeric_limits<double>::infinity();
        }
    }
    // The sum in the order of a sum from scratch.
    double S = 0;
    const double* kept = term_.data();
    const double* fresh = f_term_.data();
    for (int k = 0; k < proposed.count; ++k) {
        const std::uint64_t* p = slot(k);
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t b = p[w];
            const std::uint64_t f = fresh_[w];
            const std::size_t base = w * 64;
            while (b != 0) {
                const int bit = std::countr_zero(b);
                const std::size_t i = base + static_cast<std::size_t>(bit);
                // The bound now equals this sum but for rounding; it was added up in another
                // order, so it cannot stand in for a sum that must match to the last bit.
                S += ((f >> bit) & 1u) ? fresh[i] : kept[i];
                b &= b - 1;
            }
        }
    }
    pending_ = true;
    last_ = S;
    return S;
}

void LogisticTerms::commit() {
    if (!pending_) return;
    pending_ = false;
    total_ = last_;
    // With changed coefficients every placed individual was recomputed, so whole arrays can be
    // swapped without copying. The old values left in the scratch arrays are rewritten before they
    // are read.
    if (all_fresh_) {
        eta_.swap(f_eta_);
        term_.swap(f_term_);
        grad_.swap(f_grad_);
        return;
    }
    // Only marked entries are copied, since the rest of the scratch arrays still holds values from
    // earlier proposals.
    for (std::size_t w = 0; w < fresh_.size(); ++w)
        for_each_bit(fresh_[w], static_cast<std::int64_t>(w * 64), [&](std::int64_t i) {
            const auto I = static_cast<std::size_t>(i);
            eta_[I] = f_eta_[I];
            term_[I] = f_term_[I];
            grad_[I] = f_grad_[I];
        });
}

}  // namespace tovik::fast

// Log-likelihood of the proposed state: normal with adjustment covariates,
// or Bernoulli for a 0/1 trait.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/matrix.hpp"

namespace tovik {

namespace {

constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// y ln p with 0 ln 0 = 0: a Bernoulli mean of exactly 0 or 1 costs nothing
// where the trait gives its factor weight 0. Any other product as it comes.
float weighted_log(float log_p, float y) {
    if (y == 0.0f && log_p == kMinusInfinity) return 0.0f;
    return log_p * y;
}

}  // namespace

float Matrix::adjustment_term(int i, const std::vector<float>& coef) const {
    float a = 0.0f;
    for (int j = 0; j < nr_adjust; ++j) {
        const float x = data(i, nr_snp + nr_env + trait_column + 1 + j);
        a = static_cast<float>(static_cast<long double>(x) * coef[static_cast<std::size_t>(j)] + a);
    }
    return a;
}

const float* Matrix::adjust_terms(const std::vector<float>& coef) {
    // Two entries: the current and the proposed coefficients of a pending
    // adjustment move.
    for (auto& cache : adjust_cache_)
        if (cache.valid && cache.coef == coef) return cache.term.data();
    // Keep the entry of the committed coefficients: the next proposal of
    // the adjustment move starts from them, and a rejection returns to them.
    int victim = adjust_cache_next_;
    for (int k = 0; k < 2; ++k) {
        if (!adjust_cache_[k].valid || adjust_cache_[k].coef != adjust) {
            victim = k;
            break;
        }
    }
    adjust_cache_next_ = 1 - victim;
    AdjustCache& cache = adjust_cache_[victim];
    cache.coef = coef;
    const std::size_t n = static_cast<std::size_t>(nr_individuals);
    cache.term.assign(n, 0.0f);
    // Covariate by covariate over the columns: each individual's term gets
    // the same steps in the same order as adjustment_term.
    float* a = cache.term.data();
    for (int j = 0; j < nr_adjust; ++j) {
        const float* x = cols_[static_cast<std::size_t>(nr_snp + nr_env + trait_column + 1 + j)].data();
        const long double b = coef[static_cast<std::size_t>(j)];
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<float>(static_cast<long double>(x[i]) * b + a[i]);
    }
    cache.valid = true;
    return cache.term.data();
}

double Matrix::likelihood_sum_reference() const {
    double S = 0.0;
    for (int i = 0; i < nr_individuals; ++i) {
        const float mu = p_mean[p_riskset[static_cast<std::size_t>(i)]];
        const float y = trait[static_cast<std::size_t>(i)];
        if (binary_trait) {
            const float A = weighted_log(std::log(mu), y);
            const float B = 1.0f - y;
            const float C = weighted_log(std::log(1.0f - mu), B);
            S = static_cast<double>(S + (static_cast<long double>(C) + A));
        } else {
            const double r = static_cast<double>(y) - mu - adjustment_term(i, p_adjust);
            S = S + r * r;
        }
    }
    return S;
}

namespace {

// Individuals per block of the running sum: a sum that must be repeated from
// individual j starts at the block that holds j.
constexpr std::size_t kSumBlock = 256;

// The residual sums, in index order and with the rounding of the literal
// form; S comes in and goes out by value so it stays in a register. Kept out
// of line: inlined into residual_sum, the running sum is spilled to memory at
// every addition (3 times slower).
[[gnu::noinline]] double normal_block(double S, const float* y, const std::uint8_t* slot, const double* mu,
                                      std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        const double r = static_cast<double>(y[i]) - mu[slot[i]];
        S = S + r * r;
    }
    return S;
}

[[gnu::noinline]] double adjusted_block(double S, const float* y, const std::uint8_t* slot, const double* mu,
                                        const float* a, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        const double r = (static_cast<double>(y[i]) - mu[slot[i]]) - a[i];
        S = S + r * r;
    }
    return S;
}

// `zero_logs`: some slot mean is exactly 0 or 1, so a logarithm is -inf and
// 0 ln 0 needs its rule; otherwise the plain products.
template <bool zero_logs>
[[gnu::noinline]] double bernoulli_block(double S, const float* y, const std::uint8_t* slot, const float* log_mu,
                                         const float* log_not_mu, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        const float A = zero_logs ? weighted_log(log_mu[slot[i]], y[i]) : log_mu[slot[i]] * y[i];
        const float B = 1.0f - y[i];
        const float C = zero_logs ? weighted_log(log_not_mu[slot[i]], B) : log_not_mu[slot[i]] * B;
        S = static_cast<double>(S + (static_cast<long double>(C) + A));
    }
    return S;
}

// Whether the Bernoulli sum met 0 ln 0 (y = 0 with mean 0, or y = 1 with
// mean 1), which the literal products make a NaN.
bool meets_zero_log_zero(const float* y, const std::uint8_t* slot, const float* mean, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const float mu = mean[slot[i]];
        if ((y[i] == 0.0f && mu == 0.0f) || (1.0f - y[i] == 0.0f && 1.0f - mu == 0.0f)) return true;
    }
    return false;
}

// Start of the first block, below `limit` elements, in which a and b differ
// bytewise; `limit` when they agree up to it.
template <class T>
std::size_t agree_up_to(const T* a, const T* b, std::size_t limit) {
    for (std::size_t lo = 0; lo < limit; lo += kSumBlock) {
        const std::size_t len = std::min(kSumBlock, limit - lo);
        if (std::memcmp(a + lo, b + lo, len * sizeof(T)) != 0) return lo;
    }
    return limit;
}

}  // namespace

double Matrix::residual_sum(const float* term) {
    const std::size_t n = static_cast<std::size_t>(nr_individuals);
    const std::size_t blocks = (n + kSumBlock - 1) / kSumBlock;
    const int binary = binary_trait ? 1 : 0;
    const bool has_term = term != nullptr;
    const float* y = trait.data();
    const std::uint8_t* slot = p_riskset.data();
    // The slot means as read by the sum (all slots a byte of p_riskset may name).
    const int slots = static_cast<int>(std::min<std::size_t>(RISK_SET_CAPACITY, p_mean.size()));
    float means[RISK_SET_CAPACITY] = {};
    std::copy_n(p_mean.begin(), slots, means);
    std::uint32_t bits[RISK_SET_CAPACITY];
    for (int s = 0; s < RISK_SET_CAPACITY; ++s) bits[s] = std::bit_cast<std::uint32_t>(means[s]);

    for (SumEntry& e : sums_) {
        if (e.slot.size() != n || e.start.size() != blocks) {
            e.slot.assign(n, 0);
            e.trait.assign(n, 0.0f);
            e.start.assign(blocks, 0.0);
            e.valid = false;
        }
        if (has_term && e.term.size() != n) {
            e.term.assign(n, 0.0f);
            e.valid = false;
        }
    }

    // How far the inputs agree with an earlier sum: the pending one (the
    // same proposal summed again) or the committed one.
    int base = -1;
    std::size_t agree = 0;
    const int picks[2] = {sums_pending_, sums_pending_ == sums_current_ ? -1 : sums_current_};
    for (const int pick : picks) {
        if (pick < 0) continue;
        const SumEntry& e = sums_[pick];
        if (!e.valid || e.binary != binary || e.has_term != has_term) continue;
        std::size_t limit = n;
        for (int s = 0; s < RISK_SET_CAPACITY && limit > 0; ++s) {
            if (bits[s] == e.mean_bits[s]) continue;
            if (const void* p = std::memchr(slot, s, limit))
                limit = static_cast<std::size_t>(static_cast<const std::uint8_t*>(p) - slot);
        }
        limit = agree_up_to(slot, e.slot.data(), limit);
        limit = agree_up_to(y, e.trait.data(), limit);
        if (has_term) limit = agree_up_to(term, e.term.data(), limit);
        if (base < 0 || limit > agree) {
            base = pick;
            agree = limit;
        }
        if (agree == n) break;
    }
    if (base >= 0 && agree == n) {
        sums_pending_ = base;
        return sums_[base].total;
    }

    // Sum from the first block that differs into the entry that is not the
    // committed one, taking the blocks before it from the base.
    const int into = 1 - sums_current_;
    SumEntry& w = sums_[into];
    const std::size_t first = base >= 0 ? agree / kSumBlock : 0;
    if (base >= 0 && base != into && first > 0) {
        const SumEntry& b = sums_[base];
        const std::size_t len = first * kSumBlock;
        std::memcpy(w.slot.data(), b.slot.data(), len);
        std::memcpy(w.trait.data(), b.trait.data(), len * sizeof(float));
        if (has_term) std::memcpy(w.term.data(), b.term.data(), len * sizeof(float));
        std::memcpy(w.start.data(), b.start.data(), first * sizeof(double));
    }
    double S = first > 0 ? sums_[base].start[first] : 0.0;

    double mu[RISK_SET_CAPACITY];
    float log_mu[RISK_SET_CAPACITY], log_not_mu[RISK_SET_CAPACITY];
    bool zero_logs = false;
    for (int s = 0; s < RISK_SET_CAPACITY; ++s) {
        const float m = means[s];
        mu[s] = m;
        if (binary) {
            log_mu[s] = std::log(m);
            log_not_mu[s] = std::log(1.0f - m);
            zero_logs = zero_logs || log_mu[s] == kMinusInfinity || log_not_mu[s] == kMinusInfinity;
        }
    }
    for (std::size_t k = first; k < blocks; ++k) {
        const std::size_t lo = k * kSumBlock;
        const std::size_t len = std::min(kSumBlock, n - lo);
        w.start[k] = S;
        if (binary && zero_logs) S = bernoulli_block<true>(S, y + lo, slot + lo, log_mu, log_not_mu, len);
        else if (binary) S = bernoulli_block<false>(S, y + lo, slot + lo, log_mu, log_not_mu, len);
        else if (has_term) S = adjusted_block(S, y + lo, slot + lo, mu, term + lo, len);
        else S = normal_block(S, y + lo, slot + lo, mu, len);
        // The inputs go with the sum (copied per block, while they are in cache).
        std::memcpy(w.slot.data() + lo, slot + lo, len);
        std::memcpy(w.trait.data() + lo, y + lo, len * sizeof(float));
        if (has_term) std::memcpy(w.term.data() + lo, term + lo, len * sizeof(float));
    }
    std::memcpy(w.mean_bits, bits, sizeof bits);
    w.total = S;
    w.binary = binary;
    w.has_term = has_term;
    w.valid = true;
    sums_pending_ = into;
    return S;
}

void Matrix::calc_p_likelihood() {
    if (!binary_trait && p_sd <= 0.0f) {
        // No normal density has a deviation of 0 or below: the state is
        // impossible, and any proposal with a positive deviation leaves it.
        // Not a guarded value: the guard is for states that exist.
        p_like = kMinusInfinity;
        return;
    }
    // The binary model has no adjustment; the normal one only with covariates.
    const float* term = !binary_trait && nr_adjust > 0 ? adjust_terms(p_adjust) : nullptr;
    const double S = residual_sum(term);
    if (binary_trait) {
        p_like = static_cast<float>(S);
    } else {
        const double t1 =
            static_cast<double>(-static_cast<long double>(std::log(6.283185307179586)) * nr_individuals / 2);
        const long double sigma = p_sd;
        const long double ln_sigma_n = static_cast<long double>(std::log(p_sd)) * static_cast<float>(nr_individuals);
        p_like = static_cast<float>((t1 - ln_sigma_n) - S / (2 * sigma * sigma));
    }
    // 0 ln 0 made the literal sum NaN, which the guard never reported.
    const auto n = static_cast<std::size_t>(nr_individuals);
    if (p_like < -100000000.0f &&
        !(binary_trait && meets_zero_log_zero(trait.data(), p_riskset.data(), p_mean.data(), n))) {
        for (int s = 0; s < p_nr_riskset; ++s)
            con.out << "mean" << s << " " << p_mean[static_cast<std::size_t>(s)] << '\n';
        con.out << " fejl i calc likelihood, p_like=" << p_like << " varians " << p_sd << " temp=" << S << '\n';
        con.pause();
    }
}

}  // namespace tovik

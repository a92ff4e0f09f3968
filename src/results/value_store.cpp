/*
 * Keeps a bounded uniform sample of a stream of floats and takes quantiles from it. `seen_` counts
 * the values offered and `values_` holds those kept; add and merge weigh their draws by the seen
 * counts. The draws depend on `state_` alone, so the same calls in the same order keep the same
 * values.
 */
#include "results/value_store.hpp"

#include <algorithm>

#include "run/streams.hpp"
#include "stats/quantiles.hpp"

namespace tovik {

ValueStore::ValueStore(std::size_t cap, std::uint64_t seed) : cap_(cap), state_(seed) {}

std::uint64_t ValueStore::below(std::uint64_t n) {
    state_ += 0x9E3779B97F4A7C15ull;
    const std::uint64_t x = splitmix64_mix(state_);
    // The high half of the 128-bit product scales x to 0 .. n - 1: x = 2^63 with n = 10 gives 5.
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * n) >> 64);
}

void ValueStore::add(float v) {
    ++seen_;
    if (values_.size() < cap_) {
        values_.push_back(v);
        return;
    }
    if (cap_ == 0) return;
    // `seen_` already includes v, so v enters with chance cap_ / seen_: at a cap of 100, the 400th
    // value gets in one time in four.
    const std::uint64_t j = below(static_cast<std::uint64_t>(seen_));
    if (j < cap_) values_[j] = v;
}

void ValueStore::merge(const ValueStore& other) {
    if (other.seen_ == 0) return;
    const std::int64_t total = seen_ + other.seen_;
    if (exact() && other.exact() && values_.size() + other.values_.size() <= cap_) {
        values_.insert(values_.end(), other.values_.begin(), other.values_.end());
        seen_ = total;
        return;
    }
    // cap values of the union without replacement: how many come from each
    // side is hypergeometric; a random subset of a uniform sample is one.
    std::int64_t left_a = seen_, left_b = other.seen_;
    std::size_t from_a = 0;
    for (std::size_t k = 0; k < cap_; ++k) {
        if (below(static_cast<std::uint64_t>(left_a + left_b)) < static_cast<std::uint64_t>(left_a)) {
            ++from_a;
            --left_a;
        } else {
            --left_b;
        }
    }
    std::vector<float> a = values_, b = other.values_;
    // A partial shuffle: the first k places become a random subset. It needs k <= v.size(), which
    // holds when both stores have the same cap.
    auto pick = [this](std::vector<float>& v, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i) std::swap(v[i], v[i + below(v.size() - i)]);
        v.resize(k);
    };
    pick(a, from_a);
    pick(b, cap_ - from_a);
    a.insert(a.end(), b.begin(), b.end());
    values_ = std::move(a);
    seen_ = total;
}

std::vector<double> ValueStore::quantiles(const std::vector<double>& probs) const {
    return type7_quantiles(values_, probs);
}

}  // namespace tovik

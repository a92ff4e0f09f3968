// The values of one quantity in bounded memory: all of them up to a cap,
// then a uniform reservoir sample of cap values (Vitter's algorithm R) drawn
// by a generator of its own with a fixed seed, so that results repeat.
#pragma once
#include <cstdint>
#include <vector>

#include "util/byte_stream.hpp"

namespace tovik {

class ValueStore {
public:
    explicit ValueStore(std::size_t cap = 0, std::uint64_t seed = 0);

    void add(float v);
    // This store becomes a uniform sample of the values of both (exact when
    // both are and their union fits the cap).
    void merge(const ValueStore& other);

    std::int64_t seen() const { return seen_; }
    std::size_t kept() const { return values_.size(); }
    bool exact() const { return static_cast<std::int64_t>(values_.size()) == seen_; }

    // Quantiles of the kept values, R's type 7 (linear interpolation between
    // order statistics); NaN without values.
    std::vector<double> quantiles(const std::vector<double>& probs) const;

    // The whole store as bytes (src/results/chain_bytes.cpp), for a
    // checkpoint; load throws std::runtime_error when they end early.
    void save(ByteWriter& w) const;
    void load(ByteReader& r);

private:
    std::uint64_t below(std::uint64_t n);  // uniform in 0 .. n - 1
    std::vector<float> values_;
    std::int64_t seen_ = 0;
    std::size_t cap_;
    std::uint64_t state_;
};

}  // namespace tovik

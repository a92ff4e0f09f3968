// Sets of individuals as bits of 64-bit words, individual i in bit i % 64 of
// word i / 64. The bits past the last individual are kept zero.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik::fast {

inline std::size_t words_for(std::int64_t n) { return static_cast<std::size_t>((n + 63) / 64); }

// The word of every individual of the last word, and none past them.
inline std::uint64_t last_word_mask(std::int64_t n) {
    const auto r = static_cast<unsigned>(n % 64);
    return r == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
}

// The set of every individual, 0 .. n - 1.
inline std::vector<std::uint64_t> every_individual(std::int64_t n) {
    std::vector<std::uint64_t> w(words_for(n), ~std::uint64_t{0});
    if (!w.empty()) w.back() = last_word_mask(n);
    return w;
}

inline void set_bit(std::uint64_t* w, std::int64_t i) { w[i / 64] |= std::uint64_t{1} << (i % 64); }

// The individuals whose value is 1 when every value is 0 or 1; else empty.
template <class T>
std::vector<std::uint64_t> ones_of(const std::vector<T>& v) {
    std::vector<std::uint64_t> w(words_for(static_cast<std::int64_t>(v.size())), 0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == T{1}) w[i / 64] |= std::uint64_t{1} << (i % 64);
        else if (v[i] != T{0}) return {};
    }
    return w;
}
inline void clear_bit(std::uint64_t* w, std::int64_t i) { w[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
inline bool has_bit(const std::uint64_t* w, std::int64_t i) { return (w[i / 64] >> (i % 64)) & 1u; }

// Calls f(i) for every individual i of a word w that starts at individual base.
template <class F>
inline void for_each_bit(std::uint64_t w, std::int64_t base, F&& f) {
    while (w != 0) {
        f(base + std::countr_zero(w));
        w &= w - 1;
    }
}

}  // namespace tovik::fast

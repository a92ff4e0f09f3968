/*
 * Draws 32-bit words from a lagged ring and turns them into fractions and bounded integers.
 * Seeding fills the ring, keeps a doubled copy of it and discards 31 draws. Random and IRandom
 * both rest on BRandom, so all draws advance the same state, and save_state and load_state carry
 * that state as words in one fixed layout.
 */
#include "util/rng.hpp"

#include <cstring>

#include "util/console.hpp"

namespace tovik {

namespace {
constexpr std::uint32_t rotl(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

TRanrotWGenerator::TRanrotWGenerator(std::uint32_t seed) {
    RandomInit(seed);
    fraction_bits[0] = 0x00000000u;
    fraction_bits[1] = 0x80000000u;
    fraction_bits[2] = 0x00003FFFu;
    float_layout = 3;
}

void TRanrotWGenerator::RandomInit(std::uint32_t s) {
    std::uint32_t words[34];
    for (auto& word : words) {
        s = s * 2891336453u + 1u;
        word = s;
    }
    RandomInitWords(words);
}

void TRanrotWGenerator::RandomInitWords(const std::uint32_t (&words)[34]) {
    std::memcpy(ring, words, sizeof ring);
    fraction_bits[0] = 0x00000000u;
    fraction_bits[1] = 0x80000000u;
    fraction_bits[2] = 0x00003FFFu;
    write_pos = 0;
    lag_pos = 10;
    // Two copies end to end hold each rotation of the seeded ring as one contiguous run. They must
    // be taken before the warm-up draws change the ring.
    std::memcpy(ring_copy[0], ring, sizeof ring);
    std::memcpy(ring_copy[17], ring, sizeof ring);
    for (int i = 0; i < 31; ++i) BRandom();
}

std::uint32_t TRanrotWGenerator::BRandom() {
    // Both sums are formed before either word is stored, since they cross over: z, made from word
    // 1, goes into word 0.
    std::uint32_t y = rotl(ring[write_pos][0], 19) + ring[lag_pos][0];
    std::uint32_t z = rotl(ring[write_pos][1], 27) + ring[lag_pos][1];
    ring[write_pos][0] = z;
    ring[write_pos][1] = y;
    if (--write_pos < 0) write_pos = 16;
    if (--lag_pos < 0) lag_pos = 16;
    // One word is compared first so that the full comparison is rare. Positions 10 apart are those
    // set by seeding; another distance means the state was not seeded.
    if (ring[write_pos][0] == ring_copy[0][0] && std::memcmp(ring, ring_copy[17 - write_pos], sizeof ring) == 0) {
        if ((lag_pos - write_pos + 17) % 17 == 10) throw Exit{1, "Random number generator returned to initial state"};
        throw Exit{1, "Random number generator not initialized"};
    }
    fraction_bits[0] = z;
    fraction_bits[1] = y;
    return z;
}

long double TRanrotWGenerator::Random() {
    std::uint32_t b = BRandom();
    fraction_bits[1] = b | 0x80000000u;
    // (2^63 + (b mod 2^31) 2^32 + b) / 2^63 - 1, built from integers.
    std::uint64_t frac = (static_cast<std::uint64_t>(b & 0x7FFFFFFFu) << 32) | b;
    return static_cast<long double>(frac) * 0x1p-63L;
}

std::int32_t TRanrotWGenerator::IRandom(std::int32_t min, std::int32_t max) {
    // Unsigned arithmetic avoids signed overflow; 1 to 6 gives n = 6. A range of 2^31 values or
    // more also ends up at n <= 0.
    std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min) + 1u);
    if (n <= 0) return INT32_MIN;
    long double prod = static_cast<long double>(n) * Random();
    std::int32_t k = static_cast<std::int32_t>(prod);
    // Needed where long double is no wider than double: Random can then round up to 1 and k would
    // reach n.
    if (k >= n) k = n - 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(min) + static_cast<std::uint32_t>(k));
}

void TRanrotWGenerator::save_state(std::uint32_t (&w)[kStateWords]) const {
    w[0] = static_cast<std::uint32_t>(write_pos);
    w[1] = static_cast<std::uint32_t>(lag_pos);
    std::memcpy(w + 2, fraction_bits, sizeof fraction_bits);
    std::memcpy(w + 5, ring, sizeof ring);
    std::memcpy(w + 39, ring_copy, sizeof ring_copy);
    w[107] = static_cast<std::uint32_t>(float_layout);
}

void TRanrotWGenerator::load_state(const std::uint32_t (&w)[kStateWords]) {
    write_pos = static_cast<std::int32_t>(w[0]) % 17;
    lag_pos = static_cast<std::int32_t>(w[1]) % 17;
    std::memcpy(fraction_bits, w + 2, sizeof fraction_bits);
    std::memcpy(ring, w + 5, sizeof ring);
    std::memcpy(ring_copy, w + 39, sizeof ring_copy);
    float_layout = static_cast<std::int32_t>(w[107]);
}

}  // namespace tovik

/*
 * Hashes the seed and the chain's place into a 64-bit state that yields the generator's words.
 * Nothing is kept between calls, so the order in which chains start changes no stream.
 */
#include "run/streams.hpp"

namespace tovik {

namespace {
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
// splitmix64_mix maps 0 to 0; adding the constant first keeps a zero seed from staying zero.
std::uint64_t mix(std::uint64_t x) { return splitmix64_mix(x + kGolden); }
}  // namespace

std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

Rng stream_for(std::uint32_t seed, StreamKey key) {
    std::uint64_t k = mix(seed);
    k = mix(k ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.file)));
    k = mix(k ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.run)));
    k = mix(k ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.chain)));
    std::uint32_t words[34];
    for (int i = 0; i < 17; ++i) {
        k += kGolden;
        const std::uint64_t z = splitmix64_mix(k);
        words[2 * i] = static_cast<std::uint32_t>(z);
        words[2 * i + 1] = static_cast<std::uint32_t>(z >> 32);
    }
    Rng g(0);
    g.RandomInitWords(words);
    return g;
}

}  // namespace tovik

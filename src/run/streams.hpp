// Per-run streams: every chain of every run of a job draws from a generator
// of its own, whose whole ring is derived from the job's seed and the chain's
// place in the job, so that no two chains share a stream and any one of them
// can be repeated alone.
#pragma once
#include <cstdint>

#include "util/rng.hpp"

namespace tovik {

// Where a chain stands in a job: data file (from 0, command-line order), run
// (0 unpermuted, 1 .. K permutation runs) and chain (from 0).
struct StreamKey {
    int file = 0;
    int run = 0;
    int chain = 0;
};

// SplitMix64's output function (Steele, Lea and Flood 2014).
std::uint64_t splitmix64_mix(std::uint64_t z);

// The rule: k = mix(mix(mix(mix(seed) ^ file) ^ run) ^ chain), with
// mix(x) = splitmix64_mix(x + 0x9E3779B97F4A7C15) and seed the 32-bit pattern
// of --seed. The 34 ring words are the low and high halves of the outputs
// of a SplitMix64 sequence started at k (17 outputs, low half first), and
// the generator starts from them as from its own seeding (31 draws
// discarded).
Rng stream_for(std::uint32_t seed, StreamKey key);

}  // namespace tovik

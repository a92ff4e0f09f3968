// The process's one random number generator: RANROT type W, two 32-bit words
// per ring slot, lag 10 on a ring of 17.
#pragma once
#include <cstdint>

namespace tovik {

class TRanrotWGenerator {
public:
    explicit TRanrotWGenerator(std::uint32_t seed);

    void RandomInit(std::uint32_t seed);
    // RandomInit with every ring word given (17 slots of two words, slot by
    // slot) instead of drawn from a 32-bit seed.
    void RandomInitWords(const std::uint32_t (&words)[34]);
    // 32 random bits. Ends the process (status 1) when the state comes back
    // to the seeded state or was never seeded.
    std::uint32_t BRandom();
    // Uniform in [0, 1) with 63 fraction bits; exact in an 80-bit long double.
    long double Random();
    // Uniform integer in [min, max]; INT32_MIN without a draw when empty.
    std::int32_t IRandom(std::int32_t min, std::int32_t max);

    // The whole state as words, and the generator set to such a state: it
    // then draws exactly what the generator it came from would.
    static constexpr int kStateWords = 2 + 3 + 34 + 68 + 1;
    void save_state(std::uint32_t (&words)[kStateWords]) const;
    void load_state(const std::uint32_t (&words)[kStateWords]);

private:
    std::int32_t write_pos = 0;
    std::int32_t lag_pos = 0;
    std::uint32_t fraction_bits[3] = {0, 0, 0};
    std::uint32_t ring[17][2] = {};
    std::uint32_t ring_copy[34][2] = {};
    std::int32_t float_layout = 0;
};

using Rng = TRanrotWGenerator;

}  // namespace tovik

/*
 * Pins the output of Rng to known words and to an exact integer model of its draws. Most tests
 * work by replay: the generator is copied before a draw, the copy is stepped with BRandom, and the
 * expected value is computed from that word with fraction_of. Then same_stream checks that both
 * generators stand at the same point, which also proves how many steps the draw used. All this
 * relies on a copied Rng continuing the same sequence on its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "util/rng.hpp"

namespace tovik {
namespace {

// The fraction Random() builds from one 32-bit step b: ((b mod 2^31) 2^32 + b) / 2^63.
std::uint64_t fraction_of(std::uint32_t b) { return (static_cast<std::uint64_t>(b & 0x7FFFFFFFu) << 32) | b; }

// True when both generators produce the same next few words.
::testing::AssertionResult same_stream(Rng a, Rng b) {
    // Both arguments are copies, so the caller's generators do not move and the check can be made
    // between draws.
    for (int i = 0; i < 8; ++i) {
        std::uint32_t x = a.BRandom(), y = b.BRandom();
        if (x != y) return ::testing::AssertionFailure() << "word " << i << ": " << x << " vs " << y;
    }
    return ::testing::AssertionSuccess();
}

// Seed 1 first yields the word 0x3104B06B, whose low 31 bits over 2^31 are about 0.383; ten times
// that truncates to 3. The next word, 0xA12CC5CA, loses its top bit and gives 0.259, hence 2.
TEST(Generator, SeedOneIRandomSequence) {
    Rng rg(1);
    const int expected[] = {3, 2, 1, 8, 4, 9, 5, 2, 8, 9};
    for (int e : expected) EXPECT_EQ(rg.IRandom(0, 9), e);
}

TEST(Generator, SeedOneRandomSequence) {
    Rng rg(1);
    const double expected[] = {0.38295560106238247, 0.25917885202429697, 0.18273972840577823};
    for (double e : expected) EXPECT_EQ(static_cast<double>(rg.Random()), e);
}

// First three words after seeding; seed 0 is an ordinary seed, and the
// largest seed checks that the seeding wraps modulo 2^32.
struct SeedCase {
    std::uint32_t seed;
    std::uint32_t words[3];
};

class FirstWords : public ::testing::TestWithParam<SeedCase> {};

TEST_P(FirstWords, AfterConstruction) {
    const SeedCase& c = GetParam();
    Rng rg(c.seed);
    for (std::uint32_t w : c.words) EXPECT_EQ(rg.BRandom(), w);
}

TEST_P(FirstWords, AfterReseedingAUsedGenerator) {
    const SeedCase& c = GetParam();
    // The XOR guarantees a different first seed, so any state that survives RandomInit would show
    // in the words.
    Rng rg(c.seed ^ 0x5A5A5A5Au);
    for (int i = 0; i < 100; ++i) rg.BRandom();
    rg.RandomInit(c.seed);
    for (std::uint32_t w : c.words) EXPECT_EQ(rg.BRandom(), w);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FirstWords,
                         ::testing::Values(SeedCase{1, {0x3104B06Bu, 0xA12CC5CAu, 0x976403F2u}},
                                           SeedCase{0, {0x60217BDFu, 0xED8E05C2u, 0xD8A9DF79u}},
                                           SeedCase{0xFFFFFFFFu, {0x7F768755u, 0x39DF45BCu, 0x19E77B00u}},
                                           SeedCase{2891336453u, {0x7E7D8527u, 0xACB2FBD9u, 0x2ECBE149u}}));

TEST(Generator, SeedZeroGivesAnOrdinaryStream) {
    Rng rg(0);
    int counts[10] = {};
    for (int i = 0; i < 5000; ++i) {
        int k = rg.IRandom(0, 9);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 9);
        ++counts[k];
    }
    // Each count has mean 500 and standard deviation about 21, so the limits lie more than four
    // deviations out.
    for (int c : counts) {
        EXPECT_GT(c, 400);
        EXPECT_LT(c, 600);
    }
}

TEST(Generator, RandomIsTheExactFractionOfOneStep) {
    Rng rg(7);
    Rng replay = rg;
    for (int i = 0; i < 2000; ++i) {
        long double r = rg.Random();
        std::uint32_t b = replay.BRandom();
        // The fraction has at most 63 bits, so a long double with a 64-bit significand holds it
        // exactly and the scaling changes only the exponent.
        ASSERT_EQ(r, static_cast<long double>(fraction_of(b)) * 0x1p-63L) << "draw " << i;
        ASSERT_GE(r, 0.0L);
        ASSERT_LT(r, 1.0L);
    }
    EXPECT_TRUE(same_stream(rg, replay));
}

TEST(Generator, IRandomSingletonReturnsItAndStillDraws) {
    Rng rg(1);
    Rng replay = rg;
    EXPECT_EQ(rg.IRandom(5, 5), 5);
    replay.BRandom();
    EXPECT_TRUE(same_stream(rg, replay));
}

struct Interval {
    std::int32_t min, max;
};

class EmptyInterval : public ::testing::TestWithParam<Interval> {};

TEST_P(EmptyInterval, ReturnsInt32MinWithoutDrawing) {
    Rng rg(1);
    Rng before = rg;
    // INT32_MIN can also be an ordinary draw from an interval that starts there, such as
    // {INT32_MIN, -2} below, so the value alone does not prove the interval empty.
    EXPECT_EQ(rg.IRandom(GetParam().min, GetParam().max), INT32_MIN);
    EXPECT_TRUE(same_stream(rg, before));
}

// Below min, and intervals whose size wraps to 0 or a negative 32-bit count.
INSTANTIATE_TEST_SUITE_P(Generator, EmptyInterval,
                         ::testing::Values(Interval{5, 4}, Interval{0, -1}, Interval{100, -100},
                                           Interval{INT32_MIN, INT32_MAX}, Interval{-1, INT32_MAX},
                                           Interval{INT32_MIN, -1}));

class ScaledInterval : public ::testing::TestWithParam<Interval> {};

// k = floor(n r) for the fraction r of one step, then min + k.
TEST_P(ScaledInterval, TakesOneStepAndScalesIt) {
    const Interval iv = GetParam();
    const std::int64_t n = static_cast<std::int64_t>(iv.max) - iv.min + 1;
    Rng rg(12345);
    Rng replay = rg;
    for (int i = 0; i < 500; ++i) {
        std::int32_t got = rg.IRandom(iv.min, iv.max);
        // With n below 2^31 and the fraction below 2^63 the product can need 94 bits. Shifting it
        // by 63 is then an exact floor, with no rounding to blur the boundary between two results.
        unsigned __int128 prod = static_cast<unsigned __int128>(n) * fraction_of(replay.BRandom());
        std::int64_t k = static_cast<std::int64_t>(prod >> 63);
        ASSERT_EQ(got, iv.min + k) << "draw " << i;
        ASSERT_GE(got, iv.min);
        ASSERT_LE(got, iv.max);
    }
    EXPECT_TRUE(same_stream(rg, replay));
}

INSTANTIATE_TEST_SUITE_P(Generator, ScaledInterval,
                         ::testing::Values(Interval{0, 1}, Interval{0, 9}, Interval{-5, 5}, Interval{1, 1000},
                                           Interval{INT32_MIN, -2}, Interval{0, INT32_MAX - 1},
                                           Interval{-1000000000, 1000000000}));

}  // namespace
}  // namespace tovik

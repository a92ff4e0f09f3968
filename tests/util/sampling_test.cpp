/*
 * Checks the random draws, the ordering functions and the small numeric helpers against values
 * worked out in each test. Where a function takes an Rng, the usual check is a replay: a copy made
 * before the call is stepped by hand, the result is rebuilt from its draws, and same_stream
 * confirms that nothing more was used. Functions that take an integer seed advance it in place, so
 * a shadow seed is stepped beside it and compared. For cut_normal the number of draws is left
 * open, and the sample mean is compared with the exact one instead.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "util/rng.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

::testing::AssertionResult same_stream(Rng a, Rng b) {
    for (int i = 0; i < 8; ++i) {
        std::uint32_t x = a.BRandom(), y = b.BRandom();
        if (x != y) return ::testing::AssertionFailure() << "word " << i << ": " << x << " vs " << y;
    }
    return ::testing::AssertionSuccess();
}

// ---- random_normal ----------------------------------------------------------

struct NormalCase {
    double mean, sd;
};

class RandomNormal : public ::testing::TestWithParam<NormalCase> {};

// u1 feeds the radius and u2 the angle, in that order, and nothing else is drawn.
TEST_P(RandomNormal, UsesTwoDrawsRadiusFirst) {
    const NormalCase c = GetParam();
    Rng rg(1);
    for (int i = 0; i < 50; ++i) {
        // The copy has to be taken before the call moves rg, or the replay would start from a
        // later word.
        Rng replay = rg;
        long double got = random_normal(rg, c.mean, c.sd);
        double u1 = static_cast<double>(replay.Random());
        double u2 = static_cast<double>(replay.Random());
        // This is the Box-Muller formula. Exchanging u1 and u2 would still give normal values, but
        // other ones for the same seed, so the order of the draws is part of what is tested.
        double z = std::cos(u2 * 6.283185307179586) * std::sqrt(-2.0 * std::log(u1));
        double want = c.sd * z + c.mean;
        ASSERT_NEAR(static_cast<double>(got), want, 1e-13 * (1.0 + std::fabs(want))) << "draw " << i;
        ASSERT_TRUE(same_stream(rg, replay)) << "draw " << i;
    }
}

// With sd 0 the result is the mean whatever is drawn, yet both draws must still be used up.
INSTANTIATE_TEST_SUITE_P(Sampling, RandomNormal,
                         ::testing::Values(NormalCase{0.0, 1.0}, NormalCase{10.0, 0.5}, NormalCase{-3.0, 20.0},
                                           NormalCase{2.5, 0.0}));

TEST(RandomNormalStatistics, SampleMeanAndDeviation) {
    Rng rg(2024);
    const int n = 4000;
    double sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
        double x = static_cast<double>(random_normal(rg, 5.0, 2.0));
        sum += x;
        sum2 += x * x;
    }
    double mean = sum / n;
    double sd = std::sqrt((sum2 - n * mean * mean) / (n - 1));
    // The standard error of the mean is 2 / sqrt(4000), about 0.032, and that of the deviation
    // about 0.022, so 0.15 is more than four of either.
    EXPECT_NEAR(mean, 5.0, 0.15);
    EXPECT_NEAR(sd, 2.0, 0.15);
}

// ---- FRandom ----------------------------------------------------------------

TEST(FRandom, OneDrawRoundedOnceIntoTheInterval) {
    struct Case {
        float a, b;
    };
    const Case cases[] = {{0.0f, 1.0f}, {-2.5f, 7.25f}, {3.0f, 3.0f}, {1e-3f, 1e6f}, {5.0f, -5.0f}};
    for (const Case& c : cases) {
        Rng rg(99);
        for (int i = 0; i < 200; ++i) {
            Rng replay = rg;
            float got = FRandom(rg, c.a, c.b);
            long double r = replay.Random();
            // The whole expression is formed in long double and narrowed once. Working in float
            // would round at each operation and could differ in the last bit, which the exact
            // comparison below would catch.
            float want = static_cast<float>(c.a + (static_cast<long double>(c.b) - c.a) * r);
            ASSERT_EQ(got, want) << c.a << ".." << c.b << " draw " << i;
            // The bounds may come in either order, as in {5, -5}, hence fmin and fmax instead of a
            // and b.
            ASSERT_GE(got, std::fmin(c.a, c.b));
            ASSERT_LE(got, std::fmax(c.a, c.b));
            ASSERT_TRUE(same_stream(rg, replay));
        }
    }
}

// The first word of seed 40487304 is 0xFFFFFFCA: r lies within half a float
// step of 1, so the rounded result is the upper bound itself.
TEST(FRandom, CanReturnTheUpperBound) {
    Rng rg(40487304);
    // The low 31 bits are 54 short of 2^31, which puts r about 2.5e-8 below 1, while half the
    // float step below 1 is 2^-25, about 3.0e-8. The interval is therefore closed at both ends,
    // and a caller must not count on b being excluded.
    EXPECT_EQ(FRandom(rg, 0.0f, 1.0f), 1.0f);
}

// On an interval one float step wide, r above one half rounds up to b.
TEST(FRandom, NarrowIntervalHitsBothEnds) {
    const float a = 1.0f, b = std::nextafter(1.0f, 2.0f);
    Rng rg(5);
    int at_b = 0;
    for (int i = 0; i < 200; ++i) {
        Rng replay = rg;
        float got = FRandom(rg, a, b);
        // The comparison is strict because a tie at one half rounds to the float with the even
        // last bit, which is a = 1.0.
        EXPECT_EQ(got, replay.Random() > 0.5L ? b : a) << "draw " << i;
        at_b += got == b;
    }
    EXPECT_GT(at_b, 50);
    EXPECT_LT(at_b, 150);
}

// ---- cut_normal ---------------------------------------------------------------

// The draws stay in the interval and their mean is that of the normal cut to
// it, (phi(a) - phi(b)) / (Phi(b) - Phi(a)) in standard units, for each way
// of drawing (uniform, an exponential tail either side, plain normal).
TEST(CutNormal, DrawsInTheIntervalWithTheCutNormalsMean) {
    struct Case {
        const char* name;
        float centre, sd, lo, hi;
    };
    const Case cases[] = {{"narrow, near the centre", 1.0f, 2.0f, 0.4f, 1.8f},
                          {"upper tail", 0.0f, 1.0f, 2.0f, 6.0f},
                          {"lower tail, far out", 10.0f, 0.5f, 4.0f, 7.5f},
                          {"wide", -2.0f, 3.0f, -11.0f, 7.0f}};
    const auto phi = [](double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * 3.14159265358979323846); };
    // Written with erfc to keep precision far out in the lower tail. The third case runs from -12
    // to -5 in standard units, where the mass is only about 3e-7 and 1 + erf would lose most of
    // its digits.
    const auto Phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double a = (c.lo - c.centre) / c.sd, b = (c.hi - c.centre) / c.sd;
        const double mass = Phi(b) - Phi(a);
        const double mean = (phi(a) - phi(b)) / mass;
        // The variance of the cut normal in standard units, needed only for the tolerance. The
        // wide case runs from -3 to 3, so its mean is 0 and its variance 1 - 6 phi(3) / 0.9973,
        // about 0.973.
        const double var = 1.0 + (a * phi(a) - b * phi(b)) / mass - mean * mean;
        Rng rg(5);
        const int n = 20000;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const float x = cut_normal(rg, c.centre, c.sd, c.lo, c.hi);
            ASSERT_GE(x, c.lo);
            ASSERT_LE(x, c.hi);
            sum += (x - c.centre) / c.sd;
        }
        // Five standard errors of the mean; for the wide case that is 5 sqrt(0.973 / 20000), about
        // 0.035.
        EXPECT_NEAR(sum / n, mean, 5.0 * std::sqrt(var / n));
    }
}

TEST(CutNormal, EmptyOrSinglePointInterval) {
    Rng rg(6);
    EXPECT_EQ(cut_normal(rg, 0.0f, 1.0f, 4.0f, 4.0f), 4.0f);
    // Reversed bounds give NaN, which compares unequal even to itself, so isnan is the only way to
    // test for it.
    EXPECT_TRUE(std::isnan(cut_normal(rg, 0.0f, 1.0f, 4.0f, 3.0f)));
}

// ---- intNormal --------------------------------------------------------------

TEST(IntNormal, LogDensityChange) {
    // want is ((x0 - mu)^2 - (x1 - mu)^2) / (2 sigma^2), the log density at x1 less that at x0.
    // For 4 -> 3 with mu 10 and sigma 0.5 this is (36 - 49) / 0.5 = -26.
    struct Case {
        float x0, x1, mu, sigma, want;
    };
    const Case cases[] = {
        {1.5f, 1.5f, 0.0f, 1.0f, 0.0f},     // no move
        {0.0f, 1.0f, 0.0f, 1.0f, -0.5f},    // away from the mean
        {2.0f, 0.0f, 0.0f, 1.0f, 2.0f},     // onto the mean
        {3.0f, 1.0f, 1.0f, 2.0f, 0.5f},     // sigma enters squared
        {-1.0f, 1.0f, 0.0f, 3.0f, 0.0f},    // same distance either side
        {4.0f, 3.0f, 10.0f, 0.5f, -26.0f},  // further from mu = 10
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(intNormal(c.x0, c.x1, c.mu, c.sigma), c.want)
            << c.x0 << " -> " << c.x1 << " mu " << c.mu << " sigma " << c.sigma;
    }
}

TEST(IntNormal, SignFollowsDistanceToTheMean) {
    EXPECT_GT(intNormal(5.0f, 4.0f, 3.0f, 1.5f), 0.0f);
    EXPECT_LT(intNormal(4.0f, 5.0f, 3.0f, 1.5f), 0.0f);
    EXPECT_GT(intNormal(-7.0f, -3.5f, -3.0f, 0.2f), 0.0f);
    // Exchanging the ends must flip the sign exactly, without a tolerance: 5 -> 4 about 3 gives (4
    // - 1) / 4.5, and the way back its negative.
    EXPECT_EQ(intNormal(4.0f, 5.0f, 3.0f, 1.5f), -intNormal(5.0f, 4.0f, 3.0f, 1.5f));
}

// ---- binom ------------------------------------------------------------------

TEST(Binom, CoefficientsModulo2To32) {
    // want is the true coefficient modulo 2^32 read as a signed number, so beyond 2^31 - 1 neither
    // its size nor its sign means anything. C(34,17) becomes 2333606220 - 4294967296, and C(40,20)
    // loses 32 times 2^32.
    struct Case {
        int n, k;
        std::int32_t want;
    };
    const Case cases[] = {
        {0, 0, 1},
        {5, 0, 1},
        {5, 5, 1},
        {5, 2, 10},
        {7, 1, 7},
        {10, 3, 120},
        {20, 10, 184756},
        {50, 3, 19600},
        {32, 16, 601080390},
        {33, 16, 1166803110},
        {34, 17, -1961361076},  // 2333606220 wraps negative
        {40, 20, 407575348},    // 137846528820 mod 2^32
    };
    for (const Case& c : cases) EXPECT_EQ(binom(c.n, c.k), c.want) << "C(" << c.n << "," << c.k << ")";
}

// ---- is_in_array ------------------------------------------------------------

TEST(IsInArray, ScansOnlyTheFirstCountEntries) {
    const int a[] = {4, -2, 9, 4, 7};
    struct Case {
        int value, count, want;
    };
    const Case cases[] = {
        {4, 5, 1}, {7, 5, 1},  {-2, 5, 1}, {3, 5, 0},  // first, last, middle, absent
        {7, 4, 0}, {9, 3, 1},                          // count cuts the scan short
        {4, 0, 0}, {4, -1, 0},                         // nothing to scan
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_in_array(c.value, c.count, a), c.want) << c.value << " in first " << c.count;
}

// ---- OrderFloat2 / OrderFloat -----------------------------------------------

struct OrderCase {
    // ranks[i] is the ascending rank of values[i], and order[j] the index of the j-th largest
    // value, both from 0. Equal values rank by index, so the descending order lists the later one
    // first: {2, 5, 5, 1} has ranks {1, 2, 3, 0} and order {2, 1, 0, 3}. The two are tied by
    // order[n - 1 - ranks[i]] = i.
    std::vector<float> values;
    std::vector<int> ranks;  // OrderFloat2
    std::vector<int> order;  // OrderFloat
};

class Ordering : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Ordering, RanksAndDescendingOrder) {
    const OrderCase& c = GetParam();
    const int n = static_cast<int>(c.values.size());
    // -1 is neither a rank nor an index, so an entry left unwritten fails the comparison.
    std::vector<int> rank(c.values.size(), -1), order(c.values.size(), -1);
    OrderFloat2(c.values.data(), n, rank.data());
    OrderFloat(c.values.data(), n, order.data());
    EXPECT_EQ(rank, c.ranks);
    EXPECT_EQ(order, c.order);
}

INSTANTIATE_TEST_SUITE_P(Sampling, Ordering,
                         ::testing::Values(OrderCase{{2, 5, 5, 1}, {1, 2, 3, 0}, {2, 1, 0, 3}},
                                           OrderCase{{7, 7, 7}, {0, 1, 2}, {2, 1, 0}}, OrderCase{{3.5f}, {0}, {0}},
                                           OrderCase{{-1, -3, 0.25f, -2}, {2, 0, 3, 1}, {2, 0, 3, 1}},
                                           OrderCase{{1, 2, 3, 4}, {0, 1, 2, 3}, {3, 2, 1, 0}},
                                           // zero and negative zero compare equal: index order decides
                                           OrderCase{{0.0f, -0.0f, -1.0f}, {1, 2, 0}, {1, 0, 2}}));

// More values than the work array held on the stack.
TEST(Ordering, LongArray) {
    const int n = 45;
    std::vector<float> values(n);
    // 7 and 15 share no factor, so each value from 0 to 14 occurs three times and the rule for
    // ties is exercised throughout.
    for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>((i * 7) % 15);
    std::vector<int> order(n, -1);
    OrderFloat(values.data(), n, order.data());
    std::vector<bool> seen(n, false);
    for (int j = 0; j < n; ++j) {
        int i = order[static_cast<std::size_t>(j)];
        ASSERT_GE(i, 0);
        ASSERT_LT(i, n);
        // With n entries in range and none repeated, the order is a full permutation.
        EXPECT_FALSE(seen[static_cast<std::size_t>(i)]);
        seen[static_cast<std::size_t>(i)] = true;
        if (j > 0) {
            int prev = order[static_cast<std::size_t>(j - 1)];
            float pv = values[static_cast<std::size_t>(prev)], v = values[static_cast<std::size_t>(i)];
            EXPECT_TRUE(pv > v || (pv == v && prev > i)) << "positions " << j - 1 << ", " << j;
        }
    }
}

// ---- d_uniform_01 / i_uniform -----------------------------------------------

TEST(DUniform01, ParkMillerStep) {
    // Each step multiplies the seed by 16807 modulo 2^31 - 1. For 12345 the product 207482415 is
    // already below the modulus; 127773 is the largest seed for which that holds; 2147483646 is -1
    // modulo 2147483647 and so gives 2147483647 - 16807.
    struct Case {
        std::int32_t seed, next;
    };
    const Case cases[] = {
        {12345, 207482415},      {1, 16807}, {0, 0}, {2147483647, 0}, {2147483646, 2147466840}, {127773, 2147480811},
        {1000000000, 792978578},
    };
    for (const Case& c : cases) {
        std::int32_t seed = c.seed;
        double r = d_uniform_01(seed);
        EXPECT_EQ(seed, c.next) << "from " << c.seed;
        // The LL suffix makes the product 64 bits wide; with the largest seeds it would overflow
        // an int.
        EXPECT_EQ(seed, static_cast<std::int32_t>(16807LL * c.seed % 2147483647)) << "from " << c.seed;
        // The factor lies just under 1 / 2147483647, so even the largest seed maps below 1.
        EXPECT_EQ(r, static_cast<double>(static_cast<long double>(c.next) * 4.656612875e-10)) << "from " << c.seed;
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
}

TEST(DUniform01, Seed12345) {
    std::int32_t seed = 12345;
    EXPECT_NEAR(d_uniform_01(seed), 0.0966165285025, 1e-13);
}

// Zero is a fixed point of the multiplication. A seed of 2147483647 falls into it after one step,
// as the table above shows.
TEST(DUniform01, SeedZeroStaysZero) {
    std::int32_t seed = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d_uniform_01(seed), 0.0);
    EXPECT_EQ(seed, 0);
}

TEST(IUniform, SingletonStillAdvancesTheSeed) {
    std::int32_t seed = 12345;
    EXPECT_EQ(i_uniform(3, 3, seed), 3);
    EXPECT_EQ(seed, 207482415);
}

TEST(IUniform, TruncatesTheScaledDraw) {
    struct Case {
        int a, b;
    };
    const Case cases[] = {{1, 10}, {0, 1}, {-4, 4}, {7, 1000}};
    for (const Case& c : cases) {
        std::int32_t seed = 4242, shadow = 4242;
        for (int i = 0; i < 200; ++i) {
            int got = i_uniform(c.a, c.b, seed);
            double r = d_uniform_01(shadow);
            // Since r is below 1, truncation gives an offset from 0 to b - a. From seed 12345, r
            // is about 0.097, so {1, 10} would give 1 + 0 = 1.
            int want = c.a + static_cast<int>(static_cast<long double>(r) * (c.b - c.a + 1));
            ASSERT_EQ(got, want) << c.a << ".." << c.b << " draw " << i;
            ASSERT_GE(got, c.a);
            ASSERT_LE(got, c.b);
            ASSERT_EQ(seed, shadow);
        }
    }
}

// ---- perm_uniform -----------------------------------------------------------

TEST(PermUniform, KnownPermutations) {
    struct Case {
        int n;
        std::int32_t seed;
        std::vector<int> want;
    };
    const Case cases[] = {
        {5, 12345, {1, 5, 2, 4, 3}},
        {10, 1, {1, 3, 9, 7, 8, 4, 6, 10, 5, 2}},
        {6, 0, {1, 2, 3, 4, 5, 6}},  // seed 0 never moves
        {1, 77, {1}},
    };
    for (const Case& c : cases) {
        std::int32_t seed = c.seed, shadow = c.seed;
        std::vector<int> p(static_cast<std::size_t>(c.n), 0);
        perm_uniform(c.n, seed, p.data());
        EXPECT_EQ(p, c.want) << "n " << c.n << " seed " << c.seed;
        // Exactly n steps are used, even for n = 1 where there is nothing to choose, so the seed
        // after a call depends only on n and the starting seed.
        for (int i = 0; i < c.n; ++i) d_uniform_01(shadow);
        EXPECT_EQ(seed, shadow) << "one step per element, n " << c.n;
    }
}

TEST(PermUniform, EmptyLeavesArrayAndSeed) {
    for (int n : {0, -3}) {
        std::int32_t seed = 12345;
        // The nines mark the array, so that any write for n <= 0 would show.
        int p[3] = {9, 9, 9};
        perm_uniform(n, seed, p);
        EXPECT_EQ(seed, 12345);
        EXPECT_EQ(p[0], 9);
        EXPECT_EQ(p[1], 9);
        EXPECT_EQ(p[2], 9);
    }
}

TEST(PermUniform, AlwaysAPermutation) {
    for (std::int32_t start : {2, 999, 123456789, 2147483646}) {
        std::int32_t seed = start;
        std::vector<int> p(15);
        perm_uniform(15, seed, p.data());
        // Indexed by the value itself, 1 to 15, so slot 0 stays unused. The range assertions come
        // before the increment and stop a bad value from writing outside the vector.
        std::vector<int> seen(16, 0);
        for (int v : p) {
            ASSERT_GE(v, 1);
            ASSERT_LE(v, 15);
            ++seen[static_cast<std::size_t>(v)];
        }
        for (int v = 1; v <= 15; ++v) EXPECT_EQ(seen[static_cast<std::size_t>(v)], 1) << "seed " << start;
    }
}

// ---- powi -------------------------------------------------------------------

TEST(Powi, RepeatedSquaring) {
    struct Case {
        float x;
        int m;
        float want;
    };
    // The INT_MIN rows matter because its negation does not fit in an int. The power is even, so
    // -1 gives 1, and 2 overflows to infinity, whose reciprocal is 0.
    const Case cases[] = {
        {2.0f, 10, 1024.0f},
        {2.0f, -3, 0.125f},
        {-3.0f, 3, -27.0f},
        {-2.0f, 4, 16.0f},
        {5.0f, 0, 1.0f},
        {0.0f, 0, 1.0f},
        {0.5f, 3, 0.125f},
        {1.5f, 2, 2.25f},
        {7.0f, 1, 7.0f},
        {1.0f, INT_MIN, 1.0f},
        {-1.0f, INT_MIN, 1.0f},
        {2.0f, INT_MIN, 0.0f},
        // rounding of the squaring order: x * (x^2)^2, not ((((x x) x) x) x)
        {0.3f, 5, 0x1.3e8146p-9f},
        {1.1f, 9, 0x1.2dd14p+1f},
        // a negative power is the reciprocal of the positive one, not (1/x)^m
        {0.3f, -5, 0x1.9b85cap+8f},
    };
    // Compared exactly: the hexadecimal literals each name one float, so a different order of
    // multiplications fails even where the algebra is equal.
    for (const Case& c : cases) EXPECT_EQ(powi(c.x, c.m), c.want) << c.x << "^" << c.m;
}

}  // namespace
}  // namespace tovik

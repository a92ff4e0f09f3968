// fast_exp and fast_log against the C library's exp and log over a table of
// arguments from underflow to overflow, and their special values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/fast_math.hpp"

namespace tovik {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTolerance = 1e-13;  // relative

// `want` must be finite and nonzero: 0/0 and inf - inf give NaN, which fails the comparison with
// the tolerance. Zeros and infinities are therefore compared exactly in the special value tests.
double relative(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

TEST(FastMath, ExpIsTheLibraryExpWithinItsTolerance) {
    // The ends stay just inside the cutoffs tested below, and 0.3466/0.3467 and 0.6931/0.6932 lie
    // on either side of ln(2)/2 and ln(2).
    const double args[] = {-708.0,  -707.9, -700.0, -512.3, -100.0, -37.5,   -20.0,   -1.0,  -0.75,  -0.5,
                           -0.3466, -0.1,   -1e-8,  -1e-300, 1e-300, 1e-12,  0.25,    0.3466, 0.3467, 0.5,
                           0.6931,  0.6932, 1.0,    1.5,    2.0,     10.0,   123.456, 500.0, 708.9,  709.0};
    for (double x : args) {
        SCOPED_TRACE(x);
        EXPECT_LE(relative(fast_exp(x), std::exp(x)), kTolerance);
    }
    // Every step of 1/64 over a wide range: each part of the reduction.
    for (int i = -64 * 40; i <= 64 * 40; ++i) {
        // Sixty-fourths are exact in binary, so x carries no rounding of its own.
        const double x = i / 64.0;
        ASSERT_LE(relative(fast_exp(x), std::exp(x)), kTolerance) << x;
    }
}

TEST(FastMath, ExpSpecialValues) {
    struct Case {
        double x, want;
    };
    // The cutoffs come before the library's: exp(-708.01) and exp(709.01) are still finite and
    // nonzero in double, yet 0 and infinity are expected here.
    const Case cases[] = {
        {0.0, 1.0},           {-0.0, 1.0},   {-708.01, 0.0}, {-745.2, 0.0},  {-1e300, 0.0},
        {-kInf, 0.0},         {709.01, kInf}, {1e300, kInf},  {kInf, kInf},
    };
    for (const Case& c : cases) EXPECT_EQ(fast_exp(c.x), c.want) << c.x;
    EXPECT_TRUE(std::isnan(fast_exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(FastMath, LogIsTheLibraryLogWithinItsTolerance) {
    // Starts with subnormals and the smallest normal number. The neighbours of sqrt(1/2) and
    // sqrt(2) are adjacent doubles, and close to 1 the logarithm nearly vanishes, which makes a
    // relative bound strict.
    const double args[] = {4.9406564584124654e-324, 1e-320, 1e-310,  2.2250738585072014e-308, 1e-300, 1e-100, 1e-20,
                           0.001,                   0.1,    0.5,     0.70710678118654746,     0.70710678118654757,
                           0.9,                     0.999999, 1.0 - 1e-12, 1.0 + 1e-12, 1.000001, 1.1,
                           1.4142135623730949,      1.4142135623730951, 2.0, 2.718281828459045, 10.0, 1e10,
                           1e100,                   1e300, 1.7976931348623157e308};
    for (double x : args) {
        SCOPED_TRACE(x);
        EXPECT_LE(relative(fast_log(x), std::log(x)), kTolerance);
    }
    // Across every binade and within one.
    for (int e = -1074; e <= 1023; ++e) ASSERT_LE(relative(fast_log(std::ldexp(1.3, e)), std::log(std::ldexp(1.3, e))), kTolerance) << e;
    for (int i = 1; i < 4096; ++i) {
        const double x = 0.25 + i / 1024.0;
        // Reached at i = 768, where log is 0 and the relative error would be 0/0.
        if (x == 1.0) continue;
        ASSERT_LE(relative(fast_log(x), std::log(x)), kTolerance) << x;
    }
}

TEST(FastMath, LogSpecialValues) {
    EXPECT_EQ(fast_log(1.0), 0.0);
    EXPECT_EQ(fast_log(0.0), -kInf);
    // Negative zero counts as zero, not as a negative argument, so a test of the sign bit alone
    // would wrongly give NaN.
    EXPECT_EQ(fast_log(-0.0), -kInf);
    EXPECT_EQ(fast_log(kInf), kInf);
    EXPECT_TRUE(std::isnan(fast_log(-1.0)));
    EXPECT_TRUE(std::isnan(fast_log(-kInf)));
    EXPECT_TRUE(std::isnan(fast_log(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace tovik

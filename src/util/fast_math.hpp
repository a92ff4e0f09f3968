// An exponential and a logarithm for weights that only steer a proposal: a
// range reduction and a polynomial, within a few 1e-14 of std::exp and
// std::log (relative), inline and without errno, so that a loop over a
// table of weights vectorises. The same value for the same argument on
// every IEEE double machine (no fused multiply-adds: -ffp-contract=off).
#pragma once
#include <bit>
#include <cstdint>
#include <limits>

namespace tovik {

// e^x; 0 below -708 (where e^x is not a normal double), +inf above 709.
inline double fast_exp(double x) {
    constexpr double kLog2e = 1.4426950408889634074;
    // ln 2 in two parts, the first with 32 zero low bits: k × kLn2Hi is exact.
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    // Adding 1.5 × 2^52 rounds to an integer held in the low bits.
    constexpr double kShift = 0x1.8p52;
    // NaN fails both tests and stays NaN.
    const double low = x < -708.0 ? -708.0 : x;
    const double c = low > 709.0 ? 709.0 : low;
    const double kd = c * kLog2e + kShift;
    const double k = kd - kShift;
    // x = k ln 2 + r, |r| <= ln 2 / 2; e^r by its Taylor series to r^11.
    const double r = (c - k * kLn2Hi) - k * kLn2Lo;
    double p = 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // 2^k from k's low bits (k + 1023 within 2..2046: a normal double).
    const double scale = std::bit_cast<double>((std::bit_cast<std::uint64_t>(kd) + 1023u) << 52);
    const double y = x < -708.0 ? 0.0 : p * scale;
    return x > 709.0 ? std::numeric_limits<double>::infinity() : y;
}

// log x; -inf at 0, NaN below 0 and for NaN, +inf at +inf.
inline double fast_log(double x) {
    if (!(x > 0.0) || x == std::numeric_limits<double>::infinity()) {
        if (x == 0.0) return -std::numeric_limits<double>::infinity();
        return x > 0.0 ? x : std::numeric_limits<double>::quiet_NaN();
    }
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    // A subnormal x scaled into the normal range first.
    const bool tiny = x < 0x1p-1022;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(tiny ? x * 0x1p54 : x);
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)): e counted from sqrt(1/2)'s bits.
    constexpr std::uint64_t kSqrtHalf = 0x3fe6a09e667f3bcdu;
    const std::int64_t e = static_cast<std::int64_t>(bits - kSqrtHalf) >> 52;
    const double m = std::bit_cast<double>(bits - (static_cast<std::uint64_t>(e) << 52));
    // log m = 2 atanh s, s = (m - 1) / (m + 1), |s| <= 0.1716: to s^17.
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double p = 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    const double log_m = 2.0 * s + 2.0 * s * (s2 * p);
    const double k = static_cast<double>(e - (tiny ? 54 : 0));
    return k * kLn2Hi + (log_m + k * kLn2Lo);
}

}  // namespace tovik

// Numbers as people write them: each case's string written by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/number_text.hpp"

namespace tovik {
namespace {

TEST(FormatNumber, AsPeopleWriteThem) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const NumberStyle two{2, true};         // the line at the end of a run
    const NumberStyle page{4, false, ","};  // a report cell, groups marked
    struct Case {
        double v;
        NumberStyle style;
        const char* text;
    };
    const Case cases[] = {
        // No trailing point, the rounding carried into the next digit.
        {10, two, "10"},
        {9.96, two, "10"},
        {9.94, two, "9.9"},
        {99.6, two, "100"},
        {3.3, two, "3.3"},
        // Zeros among the significant digits kept, or dropped.
        {2, two, "2.0"},
        {0.7, two, "0.70"},
        {0.7, page, "0.7"},
        {0.0099, two, "0.0099"},
        {0.0995, two, "0.10"},
        // More digits before the point than significant ones: all of them.
        {123.4, two, "123"},
        {12345.6, page, "12,346"},
        // Small: in full down to 1e-4, then with an exponent.
        {0.000123, {3}, "0.000123"},
        {0.0000123, {3}, "1.23e-5"},
        {0.00001, two, "1.0e-5"},
        {0.00009996, {3}, "0.0001"},
        // Large: from 1e5 with an exponent, but a whole number in full.
        {1.2e5, page, "120,000"},
        {1.2e5, two, "1.2e5"},
        {123456.7, page, "1.235e5"},
        {99999.6, {4}, "1e5"},
        {2.5e20, page, "2.5e20"},
        // Negative values; zero is never "-0".
        {-2500, page, "-2,500"},
        {-0.047619, page, "-0.04762"},
        {-3.4e-7, {2}, "-3.4e-7"},
        {0.0, two, "0"},
        {-0.0, two, "0"},
        {-0.0, page, "0"},
        // Not a number.
        {std::nan(""), two, "NA"},
        {inf, page, "Inf"},
        {-inf, two, "-Inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_number(c.v, c.style), c.text) << c.v;
}

}  // namespace
}  // namespace tovik

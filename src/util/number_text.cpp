/*
 * Turns a double into text for a reader. format_number settles the special values first, then
 * whole numbers, then picks plain or exponent form from the exponent that rounding gives. The
 * helpers work on the finished text, stripping zeros before the digits are grouped.
 */
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tovik {

namespace {

// The digits before the point (after a sign) in groups of three.
std::string grouped(const std::string& s, std::string_view sep) {
    if (sep.empty()) return s;
    const std::size_t start = s[0] == '-' ? 1 : 0;
    const std::size_t end = std::min(s.find('.'), s.size());
    std::string out = s.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        out += s[i];
        // For 30000 the separator follows the second digit, where rest is 3: "30 000".
        const std::size_t rest = end - 1 - i;
        if (rest > 0 && rest % 3 == 0) out += sep;
    }
    return out + s.substr(end);
}

// Drops the zeros after the point, and the point after them.
void drop_zeros(std::string& s) {
    if (s.find('.') == std::string::npos) return;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
}

}  // namespace

std::string format_number(double v, NumberStyle style) {
    if (std::isnan(v)) return "NA";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    // Takes -0.0 as well, which would otherwise print as "-0".
    if (v == 0) return "0";
    const int digits = std::clamp(style.digits, 1, 17);
    char buf[64];
    // keep_zeros sends whole numbers on to the rounding below: 2 to two digits is "2.0".
    if (!style.keep_zeros && std::fabs(v) < 1e15 && v == std::trunc(v)) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return grouped(buf, style.thousands);
    }
    // The exponent after rounding: 9.96 to two digits is 1.0e1.
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    const char* e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    if (exponent < -4 || exponent >= 5) {
        std::string mantissa(buf, static_cast<std::size_t>(e - buf));
        if (!style.keep_zeros) drop_zeros(mantissa);
        return mantissa + "e" + std::to_string(exponent);
    }
    // 0.7 to two digits has exponent -1, so 2 - 1 + 1 = 2 decimals give "0.70" when zeros are
    // kept.
    std::snprintf(buf, sizeof buf, "%.*f", std::max(digits - 1 - exponent, 0), v);
    std::string s = buf;
    if (!style.keep_zeros) drop_zeros(s);
    return grouped(s, style.thousands);
}

}  // namespace tovik

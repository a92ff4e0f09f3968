// Numbers as a reader writes them, for the line at the end of a run and the
// report: no trailing point ("10", not "10."), no "-0", a chosen number of
// significant digits, exponents as "1.2e-5" and "3.4e7" only for the very
// small and the very large, and NA for a number that is not one.
#pragma once
#include <string>
#include <string_view>

namespace tovik {

struct NumberStyle {
    int digits = 4;                   // significant digits (1 ... 17)
    bool keep_zeros = false;          // keep the zeros among them: "2.0", "0.70"
    std::string_view thousands = {};  // between groups of three integer digits
};

// `v` rounded to style.digits significant digits, written in full from
// 1e-4 up to 1e5 and with an exponent ("1.2e5", "-3e-7") outside; a whole
// number below 1e15 is written with all its digits when zeros are not kept
// (counts, ticks: "30 000"). NaN is "NA", infinities "Inf" and "-Inf".
std::string format_number(double v, NumberStyle style = {});

}  // namespace tovik

/*
 * Decides from the values of a table's first column whether a trait is quantitative, 0/1 or 1/2
 * coded, turns 1/2 values into 0/1, and refuses a binary trait that lacks one class. The coding
 * has to be settled over the chosen rows first, since coded_trait needs it for each value and
 * check_both_classes judges the case and control counts by it.
 */
#include "io/trait_coding.hpp"

#include <limits>
#include <sstream>

#include "util/console.hpp"

namespace tovik::io {

TraitCoding trait_coding(const Table& trait, const std::vector<int>& rows, int forced) {
    if (forced == 0) return TraitCoding::Quantitative;
    bool zero_one = true, zero_one_two = true;
    int odd_row = -1;  // the first value outside {0, 1, 2}
    for (const int r : rows) {
        if (r < 0) continue;
        const float v = trait.values[0][static_cast<std::size_t>(r)];
        if (Table::is_missing(v)) continue;
        if (v != 0.0f && v != 1.0f) zero_one = false;
        if (v != 0.0f && v != 1.0f && v != 2.0f) {
            zero_one_two = false;
            if (odd_row < 0) odd_row = r;
        }
    }
    // The narrower set is tested first, so a column of 0s and 1s is not taken for 1/2 with missing
    // zeros. With no value present both flags are still true and the answer is 0/1.
    if (zero_one) return TraitCoding::ZeroOne;
    if (zero_one_two) return TraitCoding::OneTwo;
    if (forced == 1) {
        std::ostringstream msg;
        // odd_row is a valid row here: the same branch that clears zero_one_two sets it.
        msg << trait.path << ":" << trait.lines[static_cast<std::size_t>(odd_row)] << ": the trait value "
            << trait.values[0][static_cast<std::size_t>(odd_row)]
            << " is neither 0/1 nor 1/2 (control/case) coded, but the trait is set to be binary";
        throw UserError{msg.str()};
    }
    return TraitCoding::Quantitative;
}

float coded_trait(float value, TraitCoding coding) {
    if (coding != TraitCoding::OneTwo) return value;
    if (value == 1.0f) return 0.0f;
    if (value == 2.0f) return 1.0f;
    return std::numeric_limits<float>::quiet_NaN();  // 0, as in .fam
}

void check_both_classes(const TraitReading& r) {
    if (r.coding == TraitCoding::Quantitative || (r.cases > 0 && r.controls > 0)) return;
    const int n = r.cases + r.controls;
    std::ostringstream msg;
    msg << r.path << ": the trait" << (r.column.empty() ? "" : " column " + r.column) << " is read as "
        << (r.coding == TraitCoding::OneTwo ? "case/control (1 = control, 2 = case)" : "0/1 (0 = control, 1 = case)")
        << ", but there are no " << (r.cases > 0 ? "controls" : "cases") << " among the " << n << " individual"
        << (n == 1 ? "" : "s") << " with a phenotype (all are " << (r.cases > 0 ? "cases" : "controls") << ")";
    throw UserError{msg.str()};
}

}  // namespace tovik::io

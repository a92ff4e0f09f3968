// How a trait column is read: quantitative, 0/1, or PLINK's 1/2
// (control/case, with 0 missing).
#pragma once
#include <vector>

#include "io/table.hpp"

namespace tovik::io {

enum class TraitCoding { Quantitative, ZeroOne, OneTwo };

// The coding of the trait values of `rows` (rows of `trait`; -1 entries are
// passed over) under `forced`: -1 detects (present values all in {0, 1}:
// 0/1; else all in {0, 1, 2}: 1/2), 0 is quantitative, 1 binary. A forced
// binary trait with another value throws UserError naming its line.
TraitCoding trait_coding(const Table& trait, const std::vector<int>& rows, int forced);

// The value in the data column, or NaN when it is missing under the coding.
float coded_trait(float value, TraitCoding coding);

}  // namespace tovik::io

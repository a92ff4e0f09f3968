// How a trait column is read: quantitative, 0/1, or PLINK's 1/2
// (control/case, with 0 missing).
#pragma once
#include <string>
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

// What a study's trait column was read as, for the line that says so.
struct TraitReading {
    std::string path;    // the table or .fam
    std::string column;  // its column name; empty for the .fam phenotype
    TraitCoding coding = TraitCoding::Quantitative;
    bool codable = false;  // every present value is in {0, 1, 2}: a binary reading was possible
    // Of the individuals kept: cases and controls (binary), values and
    // their range (quantitative).
    int cases = 0, controls = 0, values = 0;
    float low = 0, high = 0;
    int missing = 0;  // individuals of the genotype file in the table whose trait is missing
};

// Throws UserError when a binary reading leaves no case or no control.
void check_both_classes(const TraitReading& r);

}  // namespace tovik::io

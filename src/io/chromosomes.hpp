// Chromosome names as PLINK reads them, and --chr lists.
//
// A name is a chromosome code after an optional "chr" (any case): 1 .. 26
// or 0, or X (23), Y (24), XY (25, the pseudo-autosomal region), M or MT
// (26). Other names (contigs) are matched as written.
#pragma once
#include <bitset>
#include <set>
#include <string>
#include <string_view>

namespace tovik::io {

// The code of a name (0 .. 26), or -1 for a name without one.
int chromosome_code(std::string_view name);

struct ChromosomeSet {
    std::bitset<27> codes;
    std::set<std::string> names;  // contigs, as written
    bool contains(std::string_view chromosome) const;
    std::size_t size() const { return codes.count() + names.size(); }
};

// A --chr list: items separated by commas, each a name or a range A-B of
// two codes (A at most B), such as "1,3-5,X". Returns the fault ("" for
// none), such as "the range 5-3 runs backwards".
std::string parse_chromosome_list(std::string_view text, ChromosomeSet& out);

}  // namespace tovik::io

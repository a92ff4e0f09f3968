// PLINK's sample and SNP filters as given on the command line: --keep,
// --remove, --chr with --from-bp/--to-bp, --mind, --geno, --hwe, --maf.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "io/chromosomes.hpp"

namespace tovik::io {

// A threshold as given (for messages) and as read; no text: not given.
struct Threshold {
    std::string text;
    double value = 0;
    bool given() const { return !text.empty(); }
};

struct StudyFilters {
    std::string keep, remove;   // files of FID IID lines
    std::string chr;            // the --chr list as given; empty: none
    ChromosomeSet chromosomes;  // that list read
    std::string from_text, to_text;
    std::int64_t from_bp = -1, to_bp = -1;  // -1: not given
    Threshold mind, geno, hwe, maf;

    bool region() const { return !chr.empty(); }
    bool by_genotypes() const { return mind.given() || geno.given() || hwe.given() || maf.given(); }
    bool any() const { return !keep.empty() || !remove.empty() || region() || by_genotypes(); }
    // A site kept by --chr, --from-bp and --to-bp (positions inclusive; an
    // unknown position, -1, is outside any range).
    bool in_region(std::string_view chromosome, std::int64_t pos) const {
        if (!region()) return true;
        if (!chromosomes.contains(chromosome)) return false;
        if ((from_bp >= 0 || to_bp >= 0) && pos < 0) return false;
        return (from_bp < 0 || pos >= from_bp) && (to_bp < 0 || pos <= to_bp);
    }
    // "--chr 1 --from-bp 100 --to-bp 200", for messages.
    std::string region_text() const {
        std::string s = "--chr " + chr;
        if (from_bp >= 0) s += " --from-bp " + from_text;
        if (to_bp >= 0) s += " --to-bp " + to_text;
        return s;
    }
};

}  // namespace tovik::io

// The SNPs a study uses: those named by --extract (a file of IDs) and
// --snps, or all of them.
#pragma once
#include <string>
#include <vector>

#include "io/genotype_block.hpp"

namespace tovik::io {

// IDs from the file `extract` (blank- or line-separated; none given: "")
// and the list `snps`. Throws UserError for a file that cannot be read or
// holds no ID.
SnpChoice read_snp_choice(const std::string& extract, const std::vector<std::string>& snps);

// After the genotype file is read: a warning counting chosen IDs it lacks,
// or one when all of more than 300 SNPs are used; an error when a choice
// found none. With `filtered` (a sample or SNP filter is given) the warning
// on the number waits for the filters: warn_many_snps, after them.
void check_snp_choice(const SnpChoice& choice, const GenotypeBlock& block, std::vector<std::string>& warnings,
                      bool filtered = false);
void warn_many_snps(const SnpChoice& choice, const GenotypeBlock& block, std::vector<std::string>& warnings);

// Above this many SNPs a study without a choice gets a warning: the chain
// is meant for candidate regions.
inline constexpr std::size_t kManySnps = 300;

}  // namespace tovik::io

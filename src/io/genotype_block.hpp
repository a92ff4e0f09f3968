// What a genotype reader (PLINK or VCF) hands to load_study: the chosen
// SNPs of every sample of the file, before individuals are matched.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "io/filter_options.hpp"
#include "io/packed_genotypes.hpp"
#include "io/study_input.hpp"

namespace tovik::io {

// The SNPs asked for by name (`all` when none was named) and by place
// (--chr, --from-bp, --to-bp: readers skip the sites outside).
struct SnpChoice {
    bool all = true;
    std::vector<std::string> listed;  // the IDs as given, first occurrence only
    std::unordered_set<std::string> ids;
    const StudyFilters* filters = nullptr;  // null: no filter given
    bool wants(std::string_view name) const { return all || ids.count(std::string(name)) != 0; }
    bool in_region(std::string_view chromosome, std::int64_t pos) const {
        return !filters || filters->in_region(chromosome, pos);
    }
};

// How a reader holds the codes: a byte per cell (GenotypeBlock::codes) or
// two bits (GenotypeBlock::packed).
enum class GenotypeLayout { Codes, Packed };

struct GenotypeBlock {
    std::string label;                             // the genotype file, for messages and StudyInput::label
    std::vector<std::string> samples;              // matching key per sample: "FID IID" or the VCF sample name
    std::vector<long> sample_lines;                // .fam line of each sample (0 for VCF)
    std::vector<std::string> snp_names;            // chosen SNPs in file order
    std::vector<SnpSite> snp_sites;                // their places and alleles
    std::vector<std::vector<std::uint8_t>> codes;  // [snp][sample]: 0 missing, else 1 + copies
    PackedGenotypes packed;                        // the same codes of every sample, with GenotypeLayout::Packed
    std::vector<MissingCell> missing;              // individual = sample index
    std::vector<std::int64_t> fixed_by_gp;         // per sample, cells fixed by GP (VCF --gp); empty otherwise
    std::vector<std::string> skipped_snps;         // chosen by name but skipped (not biallelic)
    // Sites chosen by name but outside --chr/--from-bp/--to-bp: their count,
    // and their names where SNPs were chosen by name.
    std::int64_t outside_region = 0;
    std::vector<std::string> outside_region_names;
    // With VCF --gp and a filter by genotypes (which may drop sites):
    // [snp][sample], the cells fixed_by_gp counts.
    std::vector<std::vector<bool>> fixed_cells;
    std::vector<std::string> warnings;
    std::int64_t bytes_read = 0;  // of the genotype file (the .bed: its header and the chosen blocks)
};

// The missing-genotype file's rule: the first genotype (in the order 1, 2,
// 3) whose probability is above t is fixed, else 0.
inline int fixed_genotype(const float p[3], float t) {
    if (p[0] > t) return 1;
    if (p[1] > t) return 2;
    if (p[2] > t) return 3;
    return 0;
}

}  // namespace tovik::io

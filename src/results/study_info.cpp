/*
 * Turns indices and genotype codes into labels, falling back to numbers where a study has no names
 * or alleles. It also builds plain entries whose sizes come from the options alone.
 */
#include "results/study_info.hpp"

namespace tovik {

namespace {
// An index out of range or an empty name gives the stem and a number from 1: index 0 with the stem
// snp gives snp1.
std::string pick(const std::vector<std::string>& names, int k, const char* stem) {
    if (k >= 0 && static_cast<std::size_t>(k) < names.size() && !names[static_cast<std::size_t>(k)].empty())
        return names[static_cast<std::size_t>(k)];
    return stem + std::to_string(k + 1);
}
}  // namespace

// Factors follow the SNPs: with 10 SNPs, q = 12 is factor index 2, named factor3 by default.
std::string StudyInfo::parameter_name(int q) const {
    return q < snps ? pick(snp_names, q, "snp") : pick(factor_names, q - snps, "factor");
}

std::string StudyInfo::covariate_name(int j) const { return pick(covariate_names, j, "cov"); }

const io::SnpSite* StudyInfo::site(int s) const {
    return s >= 0 && static_cast<std::size_t>(s) < snp_sites.size() ? &snp_sites[static_cast<std::size_t>(s)] : nullptr;
}

// With a1 = T and a2 = C, the codes 1, 2 and 3 give C/C, C/T and T/T.
std::string StudyInfo::genotype(int s, int code) const {
    const io::SnpSite* at = site(s);
    if (!at || code < 1 || code > 3) return std::to_string(code);
    // Code = 1 + copies of a1, the counted allele.
    return (code == 3 ? at->a1 : at->a2) + '/' + (code == 1 ? at->a2 : at->a1);
}

std::string StudyInfo::genotypes(int s, int mask) const {
    // The codes of each mask: 1, 2, 3 alone; 4 any; 5 1 or 2; 6 2 or 3; 7 1 or 3.
    static constexpr int kCodes[8][3] = {{0}, {1}, {2}, {3}, {1, 2, 3}, {1, 2}, {2, 3}, {1, 3}};
    if (mask < 1 || mask > 7) return std::to_string(mask);
    std::string out;
    for (int code : kCodes[mask]) {
        // Shorter rows are padded with zeros, and 0 is no genotype code, so it ends the list.
        if (code == 0) break;
        if (!out.empty()) out += '|';
        out += genotype(s, code);
    }
    return out;
}

std::vector<StudyInfo> studies_from_settings(const std::vector<std::string>& files, const Settings& set) {
    std::vector<StudyInfo> out;
    for (const std::string& f : files) {
        // The genotype counts stay at -1, which makes write_run_log leave out their rows.
        StudyInfo s;
        s.name = f;
        s.individuals = set.nr_individuals;
        s.snps = set.nr_snp;
        s.factors = set.nr_env;
        s.covariates = set.nr_adjust;
        s.model = trait_model(set);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace tovik

#include "results/study_info.hpp"

namespace tovik {

namespace {
std::string pick(const std::vector<std::string>& names, int k, const char* stem) {
    if (k >= 0 && static_cast<std::size_t>(k) < names.size() && !names[static_cast<std::size_t>(k)].empty())
        return names[static_cast<std::size_t>(k)];
    return stem + std::to_string(k + 1);
}
}  // namespace

std::string StudyInfo::parameter_name(int q) const {
    return q < snps ? pick(snp_names, q, "snp") : pick(factor_names, q - snps, "factor");
}

std::string StudyInfo::covariate_name(int j) const { return pick(covariate_names, j, "cov"); }

std::vector<StudyInfo> studies_from_settings(const std::vector<std::string>& files, const Settings& set) {
    std::vector<StudyInfo> out;
    for (const std::string& f : files) {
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

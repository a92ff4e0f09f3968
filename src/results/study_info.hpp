// What the results need to know of a data file: its name, sizes and the
// names of its parameters and covariates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "model/settings.hpp"
#include "model/trait_model.hpp"

namespace tovik {

struct StudyInfo {
    std::string name;
    int individuals = 0, snps = 0, factors = 0, covariates = 0;
    TraitModel model = TraitModel::normal;
    // Empty: snp1 ... snpS, factor1 ... factorE, cov1 ... covA.
    std::vector<std::string> snp_names, factor_names, covariate_names;
    // Per SNP its place and alleles (PLINK, VCF); empty for a data file.
    std::vector<io::SnpSite> snp_sites;
    // Family and individual ID of each individual, in order; empty: none.
    struct Id {
        std::string fid, iid;
    };
    std::vector<Id> individual_ids;
    // Study inputs: the genotype cells by where they came from (a call, the
    // probabilities of GP, PL or GL, a draw from the allele frequency);
    // -1 for a data file.
    std::int64_t genotypes_called = -1, genotypes_from_probabilities = -1, genotypes_imputed = -1;

    // Name of parameter q (SNPs first, then factors), of covariate j.
    std::string parameter_name(int q) const;
    std::string covariate_name(int j) const;
    // SNP s's site, or null without one.
    const io::SnpSite* site(int s) const;
    // Genotype code 1, 2 or 3 of SNP s by its alleles (`T/T`, `C/T`), or
    // the code itself without them.
    std::string genotype(int s, int code) const;
    // The genotypes a mask code 1 ... 7 accepts, joined by `|` (`C/T|T/T`,
    // `2|3`); another code as its number.
    std::string genotypes(int s, int mask) const;
};

// One StudyInfo per data file with the sizes of the options and no names.
std::vector<StudyInfo> studies_from_settings(const std::vector<std::string>& files, const Settings& set);

}  // namespace tovik

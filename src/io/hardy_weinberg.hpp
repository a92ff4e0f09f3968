// The Hardy-Weinberg exact test of one SNP (Wigginton, Cutler & Abecasis
// 2005, the test of PLINK's --hwe): given the genotype counts, the
// probability under equilibrium, conditional on the allele counts, of a
// heterozygote count at most as likely as the one observed.
#pragma once
#include <cstdint>
#include <vector>

namespace tovik::io {

// hets, hom1 and hom2: the counts of the three called genotypes. 1 when no
// genotype is called. `work` is room the test reuses between calls.
double hwe_exact_p(std::int64_t hets, std::int64_t hom1, std::int64_t hom2, std::vector<double>& work);

}  // namespace tovik::io

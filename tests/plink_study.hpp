// A PLINK study made up for the reading tests and the benchmark: a .bed of
// `individuals` x `snps` whose bytes follow a formula, its .bim and .fam,
// and FID IID tables of a trait and two covariates (age, sex).
#pragma once
#include <fstream>
#include <string>

namespace tovik::testing {

inline unsigned char plink_study_byte(int snp, int b) { return static_cast<unsigned char>(snp * 31 + b * 7); }

// The code of individual i at SNP s by the .bed layout: 2 bits an
// individual from the lowest; 00 two copies of A1 (code 3), 01 missing,
// 10 one copy, 11 none.
inline float plink_study_code(int s, int i) {
    const int v = (plink_study_byte(s, i / 4) >> (2 * (i % 4))) & 3;
    return static_cast<float>(v == 0 ? 3 : v == 1 ? 0 : v == 2 ? 2 : 1);
}

// Writes PREFIX.bed, .bim, .fam, .pheno and .covar; SNP s is named "rs<s>".
inline void write_plink_study(const std::string& prefix, int individuals, int snps) {
    const int bytes = (individuals + 3) / 4;
    std::string bed = "\x6c\x1b\x01";
    bed.reserve(3 + static_cast<std::size_t>(snps) * static_cast<std::size_t>(bytes));
    for (int s = 0; s < snps; ++s)
        for (int b = 0; b < bytes; ++b) bed += static_cast<char>(plink_study_byte(s, b));
    std::string bim, fam, pheno = "FID IID trait\n", covar = "FID IID age sex\n";
    for (int s = 0; s < snps; ++s) {
        bim += "1 rs";
        bim += std::to_string(s) + " 0 " + std::to_string(100 * s + 1) + " A G\n";
    }
    for (int i = 0; i < individuals; ++i) {
        std::string id = "F";
        id += std::to_string(i) + " I" + std::to_string(i);
        fam += id + " 0 0 1 -9\n";
        pheno += id + " " + std::to_string(10 + (i % 997) * 0.001) + "\n";
        covar += id + " " + std::to_string(20 + i % 50) + " " + std::to_string(i % 2) + "\n";
    }
    const std::pair<const char*, const std::string*> files[] = {
        {".bed", &bed}, {".bim", &bim}, {".fam", &fam}, {".pheno", &pheno}, {".covar", &covar}};
    for (const auto& [suffix, text] : files) std::ofstream(prefix + suffix, std::ios::binary) << *text;
}

}  // namespace tovik::testing

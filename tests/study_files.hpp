// PLINK and VCF fixtures of a study with missing calls, with tables that
// leave some individuals out (tests of the readers and of the studies built
// from them).
#pragma once
#include <string>

#include "io/study_input.hpp"

#include "support.hpp"

namespace tovik::testing::study_files {

// The fixture's code of individual i at SNP s: 0 missing, else 1 + copies.
inline int code(int s, int i) { return (i * 5 + s * 3 + i / 7) % 4; }

// Individuals of the fixtures and the tables that leave some out: absent
// from the trait table, a missing trait, a missing factor. They fall at
// word edges (31, 32, 63, 64) and at both ends.
inline bool absent(int i) { return i == 0 || i == 31 || i == 32 || i == 40 || i == 41; }
inline bool no_trait(int i) { return i == 63 || i == 64; }
inline bool no_factor(int i, int n) { return i == n - 1 || i == 17; }

// FID, then IID; a VCF sample is named by the IID, or FID_IID.
inline std::string id(int i, char delim = ' ') {
    std::string s = "F";
    s += std::to_string(i);
    s += delim;
    s += 'I';
    s += std::to_string(i);
    return s;
}
inline std::string iid(int i) {
    std::string s = "I";
    s += std::to_string(i);
    return s;
}

// The .bed by its layout: 2 bits an individual from the lowest; code 0
// (missing) 01, 1 (no copy of A1) 11, 2 10, 3 00.
inline void write_plink(const TempDir& dir, int n, int snps) {
    static constexpr unsigned kBits[4] = {0b01, 0b11, 0b10, 0b00};
    std::string bed = "\x6c\x1b\x01", bim, fam;
    for (int s = 0; s < snps; ++s) {
        for (int b = 0; b < (n + 3) / 4; ++b) {
            unsigned byte = 0;
            for (int k = 0; k < 4 && 4 * b + k < n; ++k) byte |= kBits[code(s, 4 * b + k)] << (2 * k);
            bed += static_cast<char>(byte);
        }
        bim += "1 rs" + std::to_string(s) + " 0 " + std::to_string(100 * (s + 1)) + " A G\n";
    }
    for (int i = 0; i < n; ++i) fam += id(i) + " 0 0 1 " + (i % 3 == 0 ? "2" : "1") + "\n";
    dir.write("p.bed", bed);
    dir.write("p.bim", bim);
    dir.write("p.fam", fam);
}

// Trait, factors and covariates of every individual but those left out.
inline void write_tables(const TempDir& dir, int n) {
    std::string pheno = "FID IID trait\n", env = "FID IID e0 e1\n", covar = "#FID IID age\n";
    for (int i = 0; i < n; ++i) {
        if (!absent(i)) pheno += id(i) + " " + (no_trait(i) ? "NA" : std::to_string(10 + (i % 9) * 0.25)) + "\n";
        env +=
            id(i) + " " + (no_factor(i, n) ? "-9" : std::to_string(i % 5)) + " " + std::to_string((i * 7) % 11) + "\n";
        covar += id(i) + " " + std::to_string(20 + i % 13) + "\n";
    }
    dir.write("t.pheno", pheno);
    dir.write("t.env", env);
    dir.write("t.covar", covar);
}

// A VCF of the fixture codes; a missing call carries GP on every third
// individual, and with `calls_from_gp` every call has a GP (so --gp takes
// it), some of them too flat to fix the genotype. Site 2 is multiallelic.
inline void write_vcf(const TempDir& dir, int n, int snps, bool delimited) {
    std::string v =
        "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
        "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int i = 0; i < n; ++i) v += '\t' + (delimited ? id(i, '_') : iid(i));
    v += "\n";
    static const char* const kGt[4] = {"./.", "0/0", "0/1", "1/1"};
    for (int s = 0; s < snps; ++s) {
        v += "1\t" + std::to_string(100 * (s + 1)) + "\tv" + std::to_string(s) + "\tG\t" + (s == 2 ? "A,C" : "A") +
             "\t.\tPASS\t.\tGT:GP";
        for (int i = 0; i < n; ++i) {
            const int g = code(s, i);
            v += std::string("\t") + kGt[g] + ":";
            if (g == 0) v += i % 3 == 0 ? "0.2,0.5,0.3" : ".";
            else if (i % 4 == 0) v += "0.4,0.3,0.3";  // too flat: missing with --gp
            else v += g == 1 ? "0.95,0.05,0" : g == 2 ? "0.02,0.96,0.02" : "0,0.01,0.99";
        }
        v += "\n";
    }
    dir.write("v.vcf", v);
}

// Writes the trait, factor and covariate tables and names them in `o`.
inline void use_tables(const TempDir& dir, int n, io::InputOptions& o) {
    write_tables(dir, n);
    o.pheno = dir.path() + "/t.pheno";
    o.env = dir.path() + "/t.env";
    o.covar = dir.path() + "/t.covar";
}

// Writes the PLINK fileset and names it in `o`.
inline void use_plink(const TempDir& dir, int n, int snps, io::InputOptions& o) {
    write_plink(dir, n, snps);
    o.bfile = dir.path() + "/p";
}

// Writes the VCF (samples named by IID) or the PLINK fileset and names it in `o`.
inline void use_genotypes(const TempDir& dir, bool vcf, int n, int snps, io::InputOptions& o) {
    if (vcf) {
        write_vcf(dir, n, snps, false);
        o.vcf = dir.path() + "/v.vcf";
    } else {
        use_plink(dir, n, snps, o);
    }
}

}  // namespace tovik::testing::study_files

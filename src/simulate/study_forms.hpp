// The forms tovik-simulate writes one drawn study in: the text data file and
// missing-genotype file, PLINK binary files, a VCF, and the FID IID tables
// of trait, factors and covariates. Every value is written as text that
// reads back (C atof, rounded to float) to the float drawn, so each form
// gives the same study.
//
// Kept in a header: small inline pieces of the one file that draws a study.
#pragma once
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/text.hpp"

namespace tovik::simulate::forms {

struct Draws {
    std::size_t n = 0, snps = 0, factors = 0, covariates = 0;
    bool binary = false;
    std::vector<std::uint8_t> geno;  // n x snps; 0 missing, else 1 + copies of the counted allele
    std::vector<float> trait;        // n
    std::vector<float> factor;       // n x factors
    std::vector<float> covariate;    // n x covariates
    struct Missing {
        std::size_t i, s;
        int p[3];  // probabilities of genotypes 1, 2, 3 in thousandths
    };
    std::vector<Missing> missing;  // the cells that have probabilities
};

inline void append_float(std::string& s, float v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    s.append(buf, p);
}

inline void append_int(std::string& s, long long v) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    s.append(buf, p);
}

// "0.400": a probability as the missing-genotype file holds it.
inline std::string thousandths(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%03d", v / 1000, v % 1000);
    return buf;
}

inline std::string text_data(const Draws& d) {
    std::string out;
    out.reserve(d.n * (12 + 2 * d.snps + 12 * (d.factors + d.covariates)));
    for (std::size_t i = 0; i < d.n; ++i) {
        append_float(out, d.trait[i]);
        for (std::size_t s = 0; s < d.snps; ++s) {
            out += ' ';
            out += static_cast<char>('0' + d.geno[i * d.snps + s]);
        }
        for (std::size_t e = 0; e < d.factors; ++e) {
            out += ' ';
            append_float(out, d.factor[i * d.factors + e]);
        }
        for (std::size_t a = 0; a < d.covariates; ++a) {
            out += ' ';
            append_float(out, d.covariate[i * d.covariates + a]);
        }
        out += '\n';
    }
    return out;
}

inline std::string text_missing(const Draws& d) {
    std::string out;
    for (const auto& m : d.missing) {
        append_int(out, static_cast<long long>(m.i));
        out += ' ';
        append_int(out, static_cast<long long>(m.s));
        for (int v : m.p) out += ' ' + thousandths(v);
        out += '\n';
    }
    return out;
}

// Individual i is FID famI, IID indI (from 1); SNP s is snpS (from 0), on
// chromosome 1 at 1000 (s + 1), REF/A2 G, ALT/A1 A, the counted allele.
inline std::string fid(std::size_t i) { return "fam" + std::to_string(i + 1); }
inline std::string iid(std::size_t i) { return "ind" + std::to_string(i + 1); }
inline std::string snp_name(std::size_t s) { return "snp" + std::to_string(s); }
inline long long position(std::size_t s) { return 1000 * static_cast<long long>(s + 1); }

// A binary trait as PLINK codes it: 1 control, 2 case.
inline void append_trait(std::string& out, const Draws& d, std::size_t i) {
    if (d.binary) out += d.trait[i] != 0.0f ? '2' : '1';
    else append_float(out, d.trait[i]);
}

inline std::string plink_fam(const Draws& d) {
    std::string out;
    for (std::size_t i = 0; i < d.n; ++i) {
        out += fid(i) + ' ' + iid(i) + " 0 0 0 ";
        append_trait(out, d, i);
        out += '\n';
    }
    return out;
}

inline void append_bim_line(std::string& out, std::size_t s) {
    out += "1\t" + snp_name(s) + "\t0\t";
    append_int(out, position(s));
    out += "\tA\tG\n";
}

inline std::string plink_bim(const Draws& d) {
    std::string out;
    for (std::size_t s = 0; s < d.snps; ++s) append_bim_line(out, s);
    return out;
}

// The first bytes of a SNP-major .bed.
inline constexpr char kBedMagic[] = "\x6c\x1b\x01";

// One SNP's block of a SNP-major .bed, the codes of individual i at
// codes[i * stride]: 2 bits an individual, the first in the lowest bits:
// 00 two copies of A1, 10 one, 11 none, 01 missing.
inline void append_bed_snp(std::string& out, const std::uint8_t* codes, std::size_t n, std::size_t stride) {
    static constexpr unsigned char kBits[4] = {0b01, 0b11, 0b10, 0b00};  // by code 0 .. 3
    const std::size_t per_snp = (n + 3) / 4;
    for (std::size_t b = 0; b < per_snp; ++b) {
        unsigned char byte = 0;
        for (std::size_t k = 0; k < 4 && 4 * b + k < n; ++k)
            byte = static_cast<unsigned char>(byte | kBits[codes[(4 * b + k) * stride]] << (2 * k));
        out += static_cast<char>(byte);
    }
}

inline std::string plink_bed(const Draws& d) {
    std::string out(kBedMagic, 3);
    out.reserve(3 + d.snps * ((d.n + 3) / 4));
    for (std::size_t s = 0; s < d.snps; ++s) append_bed_snp(out, d.geno.data() + s, d.n, d.snps);
    return out;
}

// The trait ("trait"), factors ("env0" ...) or covariates ("cov0" ...),
// one line per individual after the header "FID IID name ...".
enum class Table { Trait, Factors, Covariates };
inline std::string table(const Draws& d, Table which) {
    const std::size_t k = which == Table::Trait ? 1 : which == Table::Factors ? d.factors : d.covariates;
    const char* prefix = which == Table::Factors ? "env" : "cov";
    std::string out = "FID IID";
    for (std::size_t c = 0; c < k; ++c) {
        out += ' ';
        out += which == Table::Trait ? "trait" : prefix;
        if (which != Table::Trait) append_int(out, static_cast<long long>(c));
    }
    out += '\n';
    for (std::size_t i = 0; i < d.n; ++i) {
        out += fid(i) + ' ' + iid(i);
        for (std::size_t c = 0; c < k; ++c) {
            out += ' ';
            if (which == Table::Trait) append_trait(out, d, i);
            else append_float(out, which == Table::Factors ? d.factor[i * k + c] : d.covariate[i * k + c]);
        }
        out += '\n';
    }
    return out;
}

// Plain-text VCF; GT codes the ALT (A) copies. With probabilities, every
// call has GP: a missing call the probabilities of its missing-genotype
// line (each the float that line's text reads as, in %.9g, which reads back
// to it), an observed one 1 for its genotype.
inline std::string vcf(const Draws& d) {
    const bool gp = !d.missing.empty();
    std::string out =
        "##fileformat=VCFv4.2\n"
        "##source=tovik-simulate\n"
        "##contig=<ID=1>\n"
        "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
    if (gp) out += "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n";
    out += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (std::size_t i = 0; i < d.n; ++i) out += '\t' + iid(i);
    out += '\n';
    std::unordered_map<std::size_t, std::string> missing_gp;  // by i x snps + s
    for (const auto& m : d.missing) {
        std::string& g = missing_gp[m.i * d.snps + m.s];
        for (int k = 0; k < 3; ++k) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%.9g", k ? "," : "",
                          static_cast<double>(atof_piece(thousandths(m.p[k]))));
            g += buf;
        }
    }
    static constexpr const char* kGt[4] = {"./.", "0/0", "0/1", "1/1"};
    static constexpr const char* kOneHot[4] = {".", "1,0,0", "0,1,0", "0,0,1"};
    for (std::size_t s = 0; s < d.snps; ++s) {
        out += "1\t";
        append_int(out, position(s));
        out += '\t' + snp_name(s) + "\tG\tA\t.\tPASS\t.\t" + (gp ? "GT:GP" : "GT");
        for (std::size_t i = 0; i < d.n; ++i) {
            const int g = d.geno[i * d.snps + s];
            out += '\t';
            out += kGt[g];
            if (!gp) continue;
            out += ':';
            const auto p = g == 0 ? missing_gp.find(i * d.snps + s) : missing_gp.end();
            out += p != missing_gp.end() ? p->second.c_str() : kOneHot[g];
        }
        out += '\n';
    }
    return out;
}

}  // namespace tovik::simulate::forms

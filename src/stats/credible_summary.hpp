// What a signal's SNP counts say: its credible set (the fewest SNPs, by
// share, that reach 95 %), the r of two SNPs' dosages and the set's purity,
// from plain counts and genotype codes.
#pragma once
#include <cstdint>
#include <vector>

namespace tovik {

// The level of a credible set, 95 / 100.
inline constexpr std::int64_t kCredibleLevelNumerator = 95, kCredibleLevelDenominator = 100;

// Genotype codes of a study: 1, 2, 3 (dosage code − 1), 0 missing.
class SnpCodes {
public:
    virtual ~SnpCodes() = default;
    virtual std::int64_t individuals() const = 0;
    virtual int snps() const = 0;
    virtual int code(std::int64_t i, int s) const = 0;
};

// Pearson's r of the dosages of SNPs a and b over the individuals where
// both are called; NaN when fewer than two are or either is constant there.
double dosage_r(const SnpCodes& codes, int a, int b);

struct CredibleMember {
    int snp = 0;
    double share = 0, cumulative = 0;
    bool in_set = false;
};

// The SNPs of one signal in order of share (highest first, ties by SNP
// index), share = samples / present; the credible set is the fewest first
// ones whose shares add up to at least 0.95 (every one when they never
// do). Only SNPs with a sample are members.
std::vector<CredibleMember> credible_members(const std::vector<std::int64_t>& snp_samples, std::int64_t present);

// The smallest |r| between two SNPs of the credible set (1 for a set of
// one whose r with itself is defined); NaN when any pair's r is undefined.
double credible_purity(const std::vector<CredibleMember>& members, const SnpCodes* codes);

}  // namespace tovik

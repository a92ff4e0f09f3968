/*
 * Ranks the SNPs of one signal by how many samples hold them, marks the leading ones as the
 * credible set, and rates that set by its weakest pairwise correlation. credible_members produces
 * the ranked list; credible_purity reads back only its flagged entries and calls dosage_r on each
 * pair. NaN means undefined and passes from dosage_r up into the purity.
 */
#include "stats/credible_summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double dosage_r(const SnpCodes& codes, int a, int b) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::int64_t i = 0; i < codes.individuals(); ++i) {
        const int x = codes.code(i, a), y = codes.code(i, b);
        // A missing code drops the individual for this pair only, so n can differ from pair to
        // pair.
        if (x < 1 || x > 3 || y < 1 || y > 3) continue;
        const double dx = x - 1, dy = y - 1;
        n += 1;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    if (n < 2) return kNaN;
    const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    // The sums are whole numbers, so a constant SNP is caught: with dosage 2 in all n individuals,
    // sxx and sx * sx / n are both 4n and vx is 0.
    if (!(vx > 0) || !(vy > 0)) return kNaN;
    // Rounding can carry the ratio of perfectly correlated SNPs just past 1, hence the clamp.
    return std::clamp((sxy - sx * sy / n) / std::sqrt(vx * vy), -1.0, 1.0);
}

std::vector<CredibleMember> credible_members(const std::vector<std::int64_t>& snp_samples, std::int64_t present) {
    std::vector<CredibleMember> members;
    if (present <= 0) return members;
    for (std::size_t q = 0; q < snp_samples.size(); ++q)
        if (snp_samples[q] > 0)
            members.push_back(
                {static_cast<int>(q), static_cast<double>(snp_samples[q]) / static_cast<double>(present), 0, false});
    // Stable, so that tied counts keep the ascending index order of the loop above.
    std::stable_sort(members.begin(), members.end(), [&](const CredibleMember& x, const CredibleMember& y) {
        return snp_samples[static_cast<std::size_t>(x.snp)] > snp_samples[static_cast<std::size_t>(y.snp)];
    });
    // In whole counts (sum / present >= 95 / 100), so that a set reaching
    // the level exactly is not lost to rounding.
    std::int64_t sum = 0;
    bool reached = false;
    for (CredibleMember& c : members) {
        sum += snp_samples[static_cast<std::size_t>(c.snp)];
        c.cumulative = static_cast<double>(sum) / static_cast<double>(present);
        // Set before `reached` is updated, so the SNP that crosses the level still belongs. Counts
        // 60, 36 and 4 of 100 give sums 60, 96 and 100: the first two are in, the third is out.
        c.in_set = !reached;
        reached = reached || sum * kCredibleLevelDenominator >= present * kCredibleLevelNumerator;
    }
    return members;
}

double credible_purity(const std::vector<CredibleMember>& members, const SnpCodes* codes) {
    if (!codes) return kNaN;
    std::vector<int> in;
    for (const CredibleMember& c : members)
        if (c.in_set) in.push_back(c.snp);
    if (in.empty()) return kNaN;
    if (in.size() == 1) return std::isnan(dosage_r(*codes, in[0], in[0])) ? kNaN : 1.0;
    double purity = 1.0;
    for (std::size_t a = 0; a < in.size(); ++a)
        for (std::size_t b = a + 1; b < in.size(); ++b) {
            const double r = dosage_r(*codes, in[a], in[b]);
            if (std::isnan(r)) return kNaN;
            purity = std::min(purity, std::fabs(r));
        }
    return purity;
}

}  // namespace tovik

#include "results/credible_sets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "io/packed_study.hpp"
#include "results/tsv.hpp"

namespace tovik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class PackedCodes : public SnpCodes {
public:
    explicit PackedCodes(std::shared_ptr<const PreparedStudy> s) : s_(std::move(s)) {}
    std::int64_t individuals() const override { return s_->packed->genotypes.individuals(); }
    int snps() const override { return static_cast<int>(s_->packed->genotypes.snps()); }
    int code(std::int64_t i, int s) const override { return s_->packed->genotypes.get(i, s); }

private:
    std::shared_ptr<const PreparedStudy> s_;
};

class ColumnCodes : public SnpCodes {
public:
    ColumnCodes(std::shared_ptr<const PreparedStudy> s, int nr_snp) : s_(std::move(s)), snps_(nr_snp) {}
    std::int64_t individuals() const override { return static_cast<std::int64_t>(s_->columns[0].size()); }
    int snps() const override { return snps_; }
    int code(std::int64_t i, int s) const override {
        const float v = s_->columns[static_cast<std::size_t>(s) + 1][static_cast<std::size_t>(i)];
        return v >= 1 && v <= 3 ? static_cast<int>(v) : 0;
    }

private:
    std::shared_ptr<const PreparedStudy> s_;
    int snps_;
};

}  // namespace

std::unique_ptr<SnpCodes> snp_codes_of(std::shared_ptr<const PreparedStudy> study, int nr_snp) {
    if (!study || nr_snp <= 0) return nullptr;
    if (study->packed) return std::make_unique<PackedCodes>(std::move(study));
    if (study->columns.size() < static_cast<std::size_t>(nr_snp) + 1 || study->columns[0].empty()) return nullptr;
    for (int s = 1; s <= nr_snp; ++s)
        if (study->columns[static_cast<std::size_t>(s)].size() != study->columns[0].size()) return nullptr;
    return std::make_unique<ColumnCodes>(std::move(study), nr_snp);
}

double dosage_r(const SnpCodes& codes, int a, int b) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::int64_t i = 0; i < codes.individuals(); ++i) {
        const int x = codes.code(i, a), y = codes.code(i, b);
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
    if (!(vx > 0) || !(vy > 0)) return kNaN;
    return std::clamp((sxy - sx * sy / n) / std::sqrt(vx * vy), -1.0, 1.0);
}

std::vector<CredibleMember> credible_members(const std::vector<std::int64_t>& snp_samples, std::int64_t present) {
    std::vector<CredibleMember> members;
    if (present <= 0) return members;
    for (std::size_t q = 0; q < snp_samples.size(); ++q)
        if (snp_samples[q] > 0)
            members.push_back({static_cast<int>(q),
                               static_cast<double>(snp_samples[q]) / static_cast<double>(present), 0, false});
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

std::string credible_header() {
    return tsv_header({"file_index", "file", "signal", "signal_share", "rank", "parameter", "chr", "pos", "share",
                       "cumulative_share", "r2_with_lead", "purity", "in_95"});
}

void write_credible_rows(AtomicFile& out, int file_index, const StudyInfo& study, const CredibleTally& tally,
                         const SnpCodes* codes) {
    const auto& signals = tally.signals();
    std::vector<std::size_t> order(signals.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return signals[a].present > signals[b].present; });
    if (codes && codes->snps() < study.snps) codes = nullptr;
    TsvLine line;
    int number = 0;
    for (const std::size_t g : order) {
        const CredibleSignal& s = signals[g];
        const std::vector<CredibleMember> members = credible_members(s.snp_samples, s.present);
        if (members.empty()) continue;
        ++number;
        const double purity = credible_purity(members, codes);
        const int lead = members.front().snp;
        int rank = 0;
        for (const CredibleMember& c : members) {
            line.integer(file_index).text(study.name).integer(number);
            line.number(tally.samples() > 0 ? static_cast<double>(s.present) / static_cast<double>(tally.samples())
                                            : kNaN);
            line.integer(++rank).text(study.parameter_name(c.snp));
            if (const io::SnpSite* at = study.site(c.snp)) {
                line.text(at->chr);
                if (at->pos >= 0) line.integer(at->pos);
                else line.na();
            } else {
                line.na().na();
            }
            line.number(c.share).number(c.cumulative);
            const double r = codes ? dosage_r(*codes, c.snp, lead) : kNaN;
            line.number(r * r).number(purity).integer(c.in_set ? 1 : 0);
            out.write(line.end());
        }
    }
}

}  // namespace tovik

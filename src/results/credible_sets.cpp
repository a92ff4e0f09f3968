/*
 * Gives genotype codes one interface over two storage forms, and writes the credible-set table of
 * a data file from its tally. snp_codes_of picks the form and checks its shape once, so that the
 * code lookups need no checks of their own. write_credible_rows then ranks the signals, asks
 * credible_members for the SNPs of each, adds the correlations the codes allow, and writes one
 * line per SNP.
 */
#include "results/credible_sets.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "io/packed_study.hpp"
#include "results/tsv.hpp"

namespace tovik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shares ownership of the study, so the codes stay valid after the caller lets go of it. Needs
// s_->packed to be set, which snp_codes_of tests first.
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
        // Column 0 is the trait, so SNP s is in column s + 1.
        const float v = s_->columns[static_cast<std::size_t>(s) + 1][static_cast<std::size_t>(i)];
        // Values from 1 to 3 are cut to an integer and all others give 0, NaN included because
        // both comparisons fail: 2.0 gives 2, 3.5 gives 0.
        return v >= 1 && v <= 3 ? static_cast<int>(v) : 0;
    }

private:
    std::shared_ptr<const PreparedStudy> s_;
    int snps_;
};

}  // namespace

// The packed form wins when both are there, and its SNP count comes from the genotypes, not from
// nr_snp.
std::unique_ptr<SnpCodes> snp_codes_of(std::shared_ptr<const PreparedStudy> study, int nr_snp) {
    if (!study || nr_snp <= 0) return nullptr;
    if (study->packed) return std::make_unique<PackedCodes>(std::move(study));
    // With nr_snp 3 there must be 4 columns. Together with the equal-length test below, this is
    // what lets ColumnCodes::code index without checks.
    if (study->columns.size() < static_cast<std::size_t>(nr_snp) + 1 || study->columns[0].empty()) return nullptr;
    for (int s = 1; s <= nr_snp; ++s)
        if (study->columns[static_cast<std::size_t>(s)].size() != study->columns[0].size()) return nullptr;
    return std::make_unique<ColumnCodes>(std::move(study), nr_snp);
}

namespace {

// One SNP of a signal's credible set.
struct MemberRow {
    int file_index;
    // The reference members point at the caller's data; a row lives for a single add_fields call.
    const StudyInfo& study;
    int signal;           // from 1, in order of the samples that hold it
    double signal_share;  // of the counted samples
    int rank;             // from 1 within the signal
    const CredibleMember& c;
    const io::SnpSite* site;  // null: none known
    double r;                 // dosage correlation with the signal's lead SNP (NaN without codes)
    double purity;
};
using MR = MemberRow;

// The correlation is squared here, so its sign is lost and NaN stays NaN. Position is NA both
// without a site and with a negative one. file_index is printed as passed, with nothing added.
constexpr TsvColumn<MR> kMemberColumns[] = {
    {"file_index", [](TsvLine& l, const MR& m) { l.integer(m.file_index); }},
    {"file", [](TsvLine& l, const MR& m) { l.text(m.study.name); }},
    {"signal", [](TsvLine& l, const MR& m) { l.integer(m.signal); }},
    {"signal_share", [](TsvLine& l, const MR& m) { l.number(m.signal_share); }},
    {"rank", [](TsvLine& l, const MR& m) { l.integer(m.rank); }},
    {"parameter", [](TsvLine& l, const MR& m) { l.text(m.study.parameter_name(m.c.snp)); }},
    {"chr", [](TsvLine& l, const MR& m) { m.site ? l.text(m.site->chr) : l.na(); }},
    {"pos", [](TsvLine& l, const MR& m) { (m.site && m.site->pos >= 0) ? l.integer(m.site->pos) : l.na(); }},
    {"share", [](TsvLine& l, const MR& m) { l.number(m.c.share); }},
    {"cumulative_share", [](TsvLine& l, const MR& m) { l.number(m.c.cumulative); }},
    {"r2_with_lead", [](TsvLine& l, const MR& m) { l.number(m.r * m.r); }},
    {"purity", [](TsvLine& l, const MR& m) { l.number(m.purity); }},
    {"in_95", [](TsvLine& l, const MR& m) { l.integer(m.c.in_set ? 1 : 0); }},
};

}  // namespace

// Kept apart from the rows so that the rows of several data files can follow one header.
std::string credible_header() { return columns_header(kMemberColumns); }

void write_credible_rows(AtomicFile& out, int file_index, const StudyInfo& study, const CredibleTally& tally,
                         const SnpCodes* codes) {
    const auto& signals = tally.signals();
    std::vector<std::size_t> order(signals.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Largest present first; the stable sort leaves ties in the tally's order. Counts 40, 90, 40
    // give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return signals[a].present > signals[b].present; });
    // Codes covering fewer SNPs than the study could be asked for a SNP they lack, so they are
    // dropped and r becomes NaN as if none were given.
    if (codes && codes->snps() < study.snps) codes = nullptr;
    TsvLine line;
    int number = 0;
    for (const std::size_t g : order) {
        const CredibleSignal& s = signals[g];
        const std::vector<CredibleMember> members = credible_members(s.snp_samples, s.present);
        // Skipping before the number is raised keeps the signal numbers without gaps, and
        // members.front() below needs at least one member.
        if (members.empty()) continue;
        ++number;
        const double purity = credible_purity(members, codes);
        // The casts avoid integer division: 30 of 120 samples give 0.25. No samples give NaN.
        const double signal_share =
            tally.samples() > 0 ? static_cast<double>(s.present) / static_cast<double>(tally.samples()) : kNaN;
        const int lead = members.front().snp;
        int rank = 0;
        for (const CredibleMember& c : members) {
            const double r = codes ? dosage_r(*codes, c.snp, lead) : kNaN;
            add_fields(line, kMemberColumns,
                       MemberRow{file_index, study, number, signal_share, ++rank, c, study.site(c.snp), r, purity});
            out.write(line.end());
        }
    }
}

}  // namespace tovik

// The report's section on credible sets of SNPs: per signal, its share of
// samples, its 95 % set with each SNP's share and r² with the lead SNP, and
// the set's purity (docs/results-format.md, PREFIX.credible.tsv).
#include <cmath>
#include <string>

#include "html/report_sections.hpp"
#include "html/svg_plot.hpp"

namespace tovik::report {
namespace {

// SNPs shown per signal besides those of its 95 % set.
constexpr int kCredibleNearMisses = 3;

// Chromosome "6" with position 32000 gives "6:32000", and with a position that is not finite just
// "6". Without a chromosome the cell stays blank even if there is a position. The cast to long
// long keeps decimals out of the text.
std::string place(const CredibleRow& r) {
    if (r.chr.empty() || r.chr == "NA") return "";
    return r.chr + (std::isfinite(r.pos) ? ":" + std::to_string(static_cast<long long>(r.pos)) : "");
}

// Takes the rows [from, to) of one signal, which must not be empty: the first row serves as the
// lead and supplies the signal's number, share and purity for the title.
std::string signal_table(const std::vector<CredibleRow>& rows, std::size_t from, std::size_t to) {
    const CredibleRow& lead = rows[from];
    int in_set = 0;
    // Counted in a pass of its own because the loop that writes the rows may stop early.
    for (std::size_t k = from; k < to; ++k) in_set += rows[k].in_set ? 1 : 0;
    std::string title = "Signal " + std::to_string(lead.signal) + ": in " + svg::number(100 * lead.signal_share, 3) +
                        "\u202f% of samples; 95\u202f% set of " + std::to_string(in_set) +
                        (in_set == 1 ? " SNP" : " SNPs") + ", purity " +
                        (std::isfinite(lead.purity) ? svg::number(lead.purity, 3) : std::string("not defined"));
    std::string body = "<h4>" + h(title) +
                       "</h4><table><thead><tr><th>rank</th><th>SNP</th><th>place</th>"
                       "<th>share</th><th>cumulative</th><th>r\u00b2 with lead</th><th>in 95\u202f% set</th>"
                       "</tr></thead><tbody>";
    int shown_out = 0;
    for (std::size_t k = from; k < to; ++k) {
        const CredibleRow& r = rows[k];
        // The counter rises only for rows outside the set, and the fourth of them ends the table.
        // A set of 2 followed by 10 other SNPs shows 5 rows. Rows of the set must come ahead of
        // that point to be shown.
        if (!r.in_set && ++shown_out > kCredibleNearMisses) break;
        body += "<tr><td class=\"num\">" + std::to_string(r.rank) + "</td><td>" + h(r.parameter) + "</td><td>" +
                h(place(r)) + "</td>" + num_cell(r.share, 3) + num_cell(r.cumulative, 3) + num_cell(r.r2, 3) + "<td>" +
                (r.in_set ? "yes" : "") + "</td></tr>";
    }
    return "<div>" + body + "</tbody></table></div>";
}

}  // namespace

// A signal is a run of neighbouring rows with the same number, so the grouping rests on the order
// of the table, which read_credible keeps.
std::string credible_section(const FileResults& f) {
    const auto& rows = f.credible;
    if (rows.empty()) return "";
    std::string tables;
    std::size_t signals = 0;
    // `to` moves past at least the row at `from`, so the loop advances; signals beyond
    // kMaxCredibleSignals are left out.
    for (std::size_t from = 0; from < rows.size() && signals < kMaxCredibleSignals;) {
        std::size_t to = from;
        while (to < rows.size() && rows[to].signal == rows[from].signal) ++to;
        tables += signal_table(rows, from, to);
        ++signals;
        from = to;
    }
    const std::string body =
        "<div class=\"grid\">" + tables +
        "</div><p class=\"caption\">A signal is a risk set that recurs across samples with largely the same "
        "individuals (Jaccard overlap of its members with the signal's first set at least 0.5), whichever SNPs "
        "define it. A SNP's share: the samples in which it is a condition of the signal's set, over those holding "
        "the signal. The 95\u202f% set: the fewest SNPs whose shares add up to 0.95. Purity: the smallest |r| "
        "between two SNPs of the set, from the genotypes; a set of low purity, or a signal in few samples, is "
        "weak evidence for any one SNP.</p>";
    return section(section_id(f, "credible"), "Credible sets of SNPs", body);
}

}  // namespace tovik::report

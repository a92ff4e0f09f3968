// The regional plot of one data file: per chromosome, each SNP's evidence
// (log10 of its Bayes factor, else its inclusion probability) against its
// position, the SNPs of the most frequent risk sets marked, the family-wise
// significant ones filled where the table says which.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "html/report_sections.hpp"
#include "html/svg_scatter.hpp"

namespace tovik::report {

namespace {

// The parameters a definition names: `rs1=C/T|T/T & env1>=5.9`.
std::set<std::string> named_parameters(const std::string& definition) {
    std::set<std::string> out;
    std::size_t start = 0;
    while (start < definition.size()) {
        // Pieces are split at the full " & ", spaces included; the last piece has no separator and
        // runs to the end of the string.
        std::size_t end = definition.find(" & ", start);
        if (end == std::string::npos) end = definition.size();
        const std::string c = definition.substr(start, end - start);
        std::size_t eq = c.find('=');
        // For "env1>=5.9" the '=' is at index 5 and the '>' before it at 4, so eq steps back to 4
        // and the name is "env1", not "env1>". For "rs1=C/T|T/T" eq stays at 3.
        if (eq != std::string::npos && eq > 0 && (c[eq - 1] == '>' || c[eq - 1] == '<')) --eq;
        // Without an '=' eq is npos, and substr then takes the whole piece.
        out.insert(c.substr(0, eq));
        // Skips the three characters of " & ". After the last piece this lands beyond the end,
        // which ends the loop.
        start = end + 3;
    }
    return out;
}

// Chromosomes 1, 2, ..., 10, ... before X, Y and the other names.
bool chromosome_before(const std::string& a, const std::string& b) {
    const auto number = [](const std::string& s) {
        std::string t = s.rfind("chr", 0) == 0 ? s.substr(3) : s;
        // The emptiness test is needed because all_of is true for "" and std::stod would throw on
        // it. Names that aren't all digits count as infinity and so fall behind every number.
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) ? std::stod(t)
                                                                                                          : INFINITY;
    };
    const double x = number(a), y = number(b);
    // X and Y are both infinity, so the text decides. It also separates "2" from "chr2", which
    // have equal numbers but must remain two keys of the map.
    return x != y ? x < y : a < b;
}

}  // namespace

// Selects the SNPs that have a place, marks those of the top risk sets, thins a large panel, then
// draws one scatter chart per chromosome. The choice between Bayes factor and inclusion is made
// once, so all the charts of a file share one scale.
std::string regional_section(const FileResults& f) {
    // Pointers into f.inclusion, not copies; they hold because f is const and outlives the call.
    std::vector<const Inclusion*> snps;
    for (const Inclusion& in : f.inclusion)
        if (in.kind == "snp" && !in.chr.empty() && std::isfinite(in.pos) && std::isfinite(in.inclusion))
            snps.push_back(&in);
    if (snps.empty()) return "";
    std::set<std::string> marked;
    // Takes the first rows as they stand, relying on the table listing the most frequent sets
    // first. Names of factors get in too, but match no SNP and do no harm.
    for (std::size_t r = 0; r < f.risksets.size() && r < kRegionalTopSets; ++r)
        for (const std::string& n : named_parameters(f.risksets[r].definition)) marked.insert(n);
    // A large panel: the marked SNPs and the most included others.
    const std::size_t all = snps.size();
    if (snps.size() > kMaxRegionalPoints) {
        // Marked SNPs go first whatever their inclusion, so the resize drops the least included
        // unmarked ones. The sort has to come before the resize; ties keep their table order.
        std::stable_sort(snps.begin(), snps.end(), [&](const Inclusion* a, const Inclusion* b) {
            const bool ma = marked.count(a->parameter) != 0, mb = marked.count(b->parameter) != 0;
            return ma != mb ? ma : a->inclusion > b->inclusion;
        });
        snps.resize(kMaxRegionalPoints);
    }
    // The comparator's type is a plain function pointer, so the function must be passed to the
    // constructor; a default-constructed map would hold a null pointer and call it.
    std::map<std::string, std::vector<const Inclusion*>, bool (*)(const std::string&, const std::string&)> by_chr(
        chromosome_before);
    for (const Inclusion* in : snps) by_chr[in->chr].push_back(in);
    // The evidence drawn: log10 of the Bayes factor where the table has
    // one, else the inclusion probability.
    const bool bf = std::any_of(snps.begin(), snps.end(), [](const Inclusion* in) { return in->bayes_factor > 0; });
    std::string body;
    for (const auto& [chr, list] : by_chr) {
        svg::ScatterChart c;
        c.kind = "regional";
        c.title = std::string(bf ? "log10 Bayes factor" : "Inclusion probability") + " by position, chromosome " + chr;
        c.labels = {"position on chromosome " + chr + " (bp)",
                    bf ? "log10 Bayes factor of inclusion" : "inclusion probability"};
        // The lines are placed in log10 units: 1 is a factor of 10 and 2 a factor of 100. On the
        // inclusion scale the axis ends at 1 instead.
        if (bf) c.references = {{1, "BF 10: strong"}, {2, "BF 100: decisive"}};
        else c.y_max = 1, c.references = {{0.5, "inclusion 0.5"}};
        c.marked_name = "in one of the top risk sets";
        c.point_name = "SNP";
        if (f.has_fwer) {
            c.point_name = "SNP, family-wise p > 0.05";
            c.filled_name = "family-wise p \u2264 0.05";
        }
        for (const Inclusion* in : list) {
            svg::ScatterPoint p;
            p.x = in->pos, p.y = in->inclusion, p.name = in->parameter, p.marked = marked.count(in->parameter) != 0;
            p.tip = "inclusion " + svg::number(in->inclusion, 3);
            if (bf) {
                // Zero has no finite logarithm and NaN has none at all; both become NaN, which the
                // caption describes as not drawn.
                p.y = in->bayes_factor > 0 ? std::log10(in->bayes_factor) : NAN;
                // A factor from a zero count (~) is a Jeffreys estimate, said so.
                const std::string rel = in->bayes_bound == "~" ? " ≈ " : " ";
                // Puts the factor in front of the inclusion text built above, so p.tip must
                // already be set here; the family-wise p is appended after it.
                p.tip =
                    "log10 BF " + svg::number(p.y, 3) + " (BF" + rel + svg::number(in->bayes_factor, 3) + "), " + p.tip;
                // 2 is log10 of 100, the upper dashed line. A NaN y fails the test and asks for no
                // label.
                p.labelled = p.y >= 2;
            }
            if (f.has_fwer) {
                // An NA p-value is NaN and fails the comparison, so that SNP is drawn hollow.
                p.filled = in->p_fwer <= kFamilyWiseLevel;
                // Combined with the earlier value so that a SNP already named for its Bayes factor
                // keeps its label when it isn't filled.
                p.labelled = p.labelled || p.filled;
                p.tip += ", family-wise p " + svg::number(in->p_fwer, 3);
            }
            c.points.push_back(std::move(p));
        }
        body += "<h4>Chromosome " + h(chr) + "</h4>" + svg::scatter_chart(c);
    }
    std::string caption = "Each SNP of a PLINK or VCF study at its position: ";
    caption += bf ? "log10 of its Bayes factor of inclusion, the posterior odds that it is a condition of a non-empty "
                    "risk set over the prior odds (dashed: 10 and 100, strong and decisive evidence in Jeffreys' "
                    "words; a SNP without a factor is not drawn)"
                  : "the share of counted samples in which it is a condition of a non-empty risk set (no Bayes factor "
                    "in the table: it needs the prior side, made for study inputs with --out)";
    // The level is printed from the same constant that fills the points, so the text follows a
    // change of it. The legend names set above spell out 0.05 and would have to be edited by hand.
    if (f.has_fwer)
        caption += "; filled: family-wise p (maxT) \u2264 " + svg::number(kFamilyWiseLevel) + ", hollow: above";
    caption += ". Circled: the SNPs of the " + std::to_string(kRegionalTopSets) +
               " most frequent risk sets. Named, where a label fits without covering another: the circled SNPs" +
               std::string(bf ? ", those with a factor of 100 or more" : "") + (f.has_fwer ? ", the filled ones" : "") +
               ", at most " + std::to_string(svg::kMaxScatterLabels) + " per chromosome, the strongest first";
    caption += all > snps.size() ? "; the marked and the " + std::to_string(snps.size()) + " most included of " +
                                       std::to_string(all) + " SNPs shown."
                                 : ".";
    return section(section_id(f, "regional"), "Regional plot", body + "<p class=\"caption\">" + caption + "</p>");
}

}  // namespace tovik::report

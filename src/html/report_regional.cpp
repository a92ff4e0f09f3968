// The regional plot of one data file: per chromosome, each SNP's inclusion
// probability and -log10 of its permutation p-value against its position,
// the SNPs of the most frequent risk sets marked and labelled.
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
    // Cuts the definition at " & " and keeps the text before the operator of each condition. The
    // set removes names that occur twice.
    std::set<std::string> out;
    std::size_t start = 0;
    while (start < definition.size()) {
        std::size_t end = definition.find(" & ", start);
        if (end == std::string::npos) end = definition.size();
        const std::string c = definition.substr(start, end - start);
        std::size_t eq = c.find('=');
        // For ">=" or "<=" the name ends one character before the '='. In "env1>=5.9" the '=' is
        // at 5 and the '>' at 4, so eq becomes 4 and the name is "env1"; "rs1=C/T|T/T" keeps eq at
        // 3 and gives "rs1".
        if (eq != std::string::npos && eq > 0 && (c[eq - 1] == '>' || c[eq - 1] == '<')) --eq;
        out.insert(c.substr(0, eq));
        // Steps over the three characters of " & ". After the last condition start lies beyond the
        // end, which stops the loop.
        start = end + 3;
    }
    return out;
}

// Chromosomes 1, 2, ..., 10, ... before X, Y and the other names.
bool chromosome_before(const std::string& a, const std::string& b) {
    // An optional "chr" prefix is ignored and an all-digit rest is compared as a number, so 2
    // comes before 10. Other names count as infinity and therefore follow the numbers.
    const auto number = [](const std::string& s) {
        std::string t = s.rfind("chr", 0) == 0 ? s.substr(3) : s;
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })
                   ? std::stod(t)
                   : INFINITY;
    };
    const double x = number(a), y = number(b);
    // Equal numbers fall back to the text. This orders X before Y, both infinite, and keeps "1"
    // and "chr1" as two different map keys instead of merging them.
    return x != y ? x < y : a < b;
}

}  // namespace

std::string regional_section(const FileResults& f) {
    // The pointers refer to elements of f.inclusion, which must not change while they are in use.
    // Sorting and grouping then move pointers and not whole rows.
    std::vector<const Inclusion*> snps;
    for (const Inclusion& in : f.inclusion)
        if (in.kind == "snp" && !in.chr.empty() && std::isfinite(in.pos) && std::isfinite(in.inclusion))
            snps.push_back(&in);
    if (snps.empty()) return "";
    std::set<std::string> marked;
    // Takes the sets in the order they are listed, so the first kRegionalTopSets count as the most
    // frequent. Marking works only if their definitions spell parameters as the inclusion table
    // does.
    for (std::size_t r = 0; r < f.risksets.size() && r < kRegionalTopSets; ++r)
        for (const std::string& n : named_parameters(f.risksets[r].definition)) marked.insert(n);
    // A large panel: the marked SNPs and the most included others.
    const std::size_t all = snps.size();
    if (snps.size() > kMaxRegionalPoints) {
        // Marked SNPs sort ahead of the others whatever their inclusion, so the cut removes
        // unmarked ones first; within each group the higher inclusion wins.
        std::stable_sort(snps.begin(), snps.end(), [&](const Inclusion* a, const Inclusion* b) {
            const bool ma = marked.count(a->parameter) != 0, mb = marked.count(b->parameter) != 0;
            return ma != mb ? ma : a->inclusion > b->inclusion;
        });
        snps.resize(kMaxRegionalPoints);
    }
    // The map's comparator type is a function pointer, so the function has to be handed to the
    // constructor; a default-constructed map would hold a null pointer.
    std::map<std::string, std::vector<const Inclusion*>, bool (*)(const std::string&, const std::string&)> by_chr(
        chromosome_before);
    for (const Inclusion* in : snps) by_chr[in->chr].push_back(in);
    const double k = summary_number(f, "permutations");
    std::string body;
    for (const auto& [chr, list] : by_chr) {
        svg::ScatterChart inc, p;
        inc.kind = "regional";
        inc.title = "Inclusion probability by position, chromosome " + chr;
        inc.labels = {"position on chromosome " + chr + " (bp)", "inclusion probability"};
        inc.y_max = 1;
        p.kind = "regional-p";
        p.title = "\u2212log10 permutation p-value by position, chromosome " + chr;
        p.labels = {"position on chromosome " + chr + " (bp)", "\u2212log10 p"};
        // The smallest possible p-value is 1 / (1 + K), so the axis ends at log10(1 + K): K = 999
        // gives 3. When K is absent it is NaN, the test fails and y_max keeps its default.
        if (k > 0) p.y_max = std::log10(k + 1);
        for (auto* c : {&inc, &p}) c->point_name = "SNP", c->marked_name = "in one of the top risk sets";
        bool any_p = false;
        for (const Inclusion* in : list) {
            const bool m = marked.count(in->parameter) != 0;
            inc.points.push_back({in->pos, in->inclusion, in->parameter, m});
            // A p-value that is NA or not above 0 has no usable logarithm and becomes NaN; 0.01
            // becomes 2.
            const double lp = std::isfinite(in->p_value) && in->p_value > 0 ? -std::log10(in->p_value) : NAN;
            any_p = any_p || std::isfinite(lp);
            p.points.push_back({in->pos, lp, in->parameter, m});
        }
        body += "<h4>Chromosome " + h(chr) + "</h4>" + svg::scatter_chart(inc);
        // The inclusion plot is drawn for each chromosome, the p-value plot only if at least one
        // of its SNPs has a usable p-value.
        if (any_p) body += svg::scatter_chart(p);
    }
    std::string caption = "Each SNP of a PLINK or VCF study at its position: the share of counted samples in which "
                          "it is a condition of a non-empty risk set (top), and \u2212log10 of its per-SNP permutation "
                          "p-value (below; at most log10(1 + K), K the permutation runs). Circled and named: the SNPs "
                          "of the " + std::to_string(kRegionalTopSets) + " most frequent risk sets";
    caption += all > snps.size() ? "; the marked and the " + std::to_string(snps.size()) + " most included of " +
                                       std::to_string(all) + " SNPs shown."
                                 : ".";
    return section(section_id(f, "regional"), "Regional plot", body + "<p class=\"caption\">" + caption + "</p>");
}

}  // namespace tovik::report

// The plotted sections of one data file.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "html/report_sections.hpp"
#include "html/report_tsv.hpp"
#include "html/svg_charts.hpp"

namespace tovik::report {

namespace {

// Turns the gathered results of one data file into HTML sections, each built around one or more
// SVG charts with a caption. Each section function only reads its FileResults, returns "" when
// there is nothing to draw, and otherwise fills a chart struct, has svg:: render it and wraps the
// result with section() under an id from section_id. They share no state and can be called in any
// order; the trace section also reads the job's settings, for the burn-in. The inclusion table's
// order, highest first, decides which bars are drawn and how the heat map is arranged.
std::string count_words(std::size_t n, const char* one, const char* many) {
    return svg::number(static_cast<double>(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string posterior_section(const FileResults& f) {
    if (f.posterior.empty()) return "";
    // Sorted as a copy because f is const; the bars then run by number of risk sets whatever order
    // the table had.
    std::vector<PosteriorRow> rows = f.posterior;
    std::sort(rows.begin(), rows.end(),
              [](const PosteriorRow& a, const PosteriorRow& b) { return a.risk_sets < b.risk_sets; });
    svg::BarChart c;
    c.kind = "posterior";
    c.title = "Posterior of the number of risk sets";
    c.labels = {"number of risk sets besides the baseline set", "posterior probability"};
    // The order of the two series is fixed: the loop fills index 0 with p and index 1 with
    // p_nonempty, and the caption ties blue to the first and orange to the second.
    c.series = {{"with empty risk sets", {}}, {"without empty risk sets", {}}};
    for (const PosteriorRow& r : rows) {
        c.categories.push_back(std::to_string(r.risk_sets));
        // Both series get a value for every category, so index i means the same number of risk
        // sets in all three vectors.
        c.series[0].values.push_back(r.p);
        c.series[1].values.push_back(r.p_nonempty);
    }
    c.y_max = 1;
    std::string caption =
        "Share of run 0's counted samples with each number of risk sets, counting every risk set "
        "(blue) or only those that hold at least one individual (orange).";
    // summary_number gives NaN for an absent or NA column, and NaN == 0 is false, so the sentence
    // appears only when the summary really says 0.
    if (summary_number(f, "samples") == 0)
        caption += " <b>Run 0 counted no sample</b>: there is no share to show (NA).";
    return section(section_id(f, "posterior"), "Number of risk sets", figure(svg::bar_chart(c), caption));
}

std::string permutation_section(const FileResults& f) {
    const double k = summary_number(f, "permutations");
    // Written as !(k > 0) so that a NaN count is treated like 0. With a positive count but no
    // permuted values the section still appears, for the p-values in its caption.
    if (f.permuted_p.empty() && !(k > 0)) return "";
    svg::Histogram c;
    c.kind = "permutation";
    c.title = "P(nm>0) of the permutation runs";
    c.labels = {"P(nm>0) of a run: share of its counted samples with a risk set", "permutation runs (count)"};
    c.series_names = {"permuted, with empty sets", "permuted, without empty sets"};
    c.values = {f.permuted_p, f.permuted_q};
    const double p0 = summary_number(f, "p_any"), q0 = summary_number(f, "p_any_nonempty");
    // An NA observation gets no mark. The last field, 0 or 1, follows the order of series_names
    // and values above.
    if (std::isfinite(p0)) c.marks.push_back({"observed, with empty sets", p0, 0});
    if (std::isfinite(q0)) c.marks.push_back({"observed, without empty sets", q0, 1});
    // K comes from the summary row; without it, the number of permuted values read stands in.
    std::string caption = "K = " + svg::number(std::isfinite(k) ? k : static_cast<double>(f.permuted_p.size())) +
                          " permutation runs; observed P(nm>0) = " + h(svg::number(p0, 6)) +
                          " (without empty risk sets " + h(svg::number(q0, 6)) + "). ";
    // The p-values are read from the summary, not computed here. By the formula shown, 4 of K = 99
    // runs at or above the observed value give (1 + 4) / (1 + 99) = 0.05, and the result can't
    // fall below 1 / (1 + K).
    caption += "Permutation p-value (1 + #{runs with P \u2265 observed}) / (1 + K): <b>" +
               h(svg::number(summary_number(f, "p_value"), 4)) + "</b>, without empty risk sets <b>" +
               h(svg::number(summary_number(f, "p_value_nonempty"), 4)) + "</b>. ";
    // This one counts only strictly larger runs and adds no 1 to either side, so unlike the
    // p-value above it can be 0.
    caption += "tovik's printed simulated p-value (share of runs with a larger P): " +
               h(svg::number(summary_number(f, "legacy_p_value"), 4)) + " and " +
               h(svg::number(summary_number(f, "legacy_p_value_nonempty"), 4)) + ".";
    return section(section_id(f, "permutation"), "Permutation test", figure(svg::histogram(c), caption));
}

std::string inclusion_section(const FileResults& f) {
    // Without a counted sample every inclusion is NA: nothing to draw.
    if (std::none_of(f.inclusion.begin(), f.inclusion.end(),
                     [](const Inclusion& in) { return std::isfinite(in.inclusion); }))
        return "";
    svg::HBarChart c;
    c.kind = "inclusion";
    c.title = "Inclusion probability by parameter";
    c.x_label = "inclusion probability";
    // Taking the first n rows gives the highest ones only because f.inclusion is already sorted;
    // nothing is sorted here.
    const std::size_t n = std::min(f.inclusion.size(), kMaxInclusionBars);
    for (std::size_t i = 0; i < n; ++i) {
        c.names.push_back(f.inclusion[i].parameter);
        c.values.push_back(f.inclusion[i].inclusion);
    }
    std::string caption =
        "Share of counted samples in which the parameter is a condition of a non-empty risk set, "
        "highest first";
    // With 45 parameters and the limit of 30 this ends the caption with "; the 30 highest of 45
    // parameters shown."
    caption += f.inclusion.size() > n ? "; the " + std::to_string(n) + " highest of " +
                                            count_words(f.inclusion.size(), "parameter", "parameters") + " shown."
                                      : ".";
    // The per-parameter evidence columns the table has.
    const auto any = [&](double Inclusion::*v) {
        return std::any_of(f.inclusion.begin(), f.inclusion.end(),
                           [&](const Inclusion& in) { return std::isfinite(in.*v); });
    };
    // Decided over the whole inclusion table, not just the rows printed below, so a column can
    // appear while its printed cells have no value.
    const bool bf = any(&Inclusion::bayes_factor), fwer = f.has_fwer && any(&Inclusion::p_fwer),
               global = any(&Inclusion::p_value);
    std::string table =
        "<table class=\"compact evidence\"><thead><tr><th>parameter</th><th>kind</th><th>inclusion</th>";
    table += bf ? "<th>Bayes<br>factor</th>" : "";
    table += fwer ? "<th>family-<br>wise p</th>" : "";
    table += global ? "<th>global-<br>null p</th>" : "";
    table += "<th>its condition,<br>most often</th></tr></thead><tbody>";
    // The table is shorter than the chart: at most 12 of the n bars. The explicit template
    // argument is needed because 12 is an int and n a std::size_t.
    const std::size_t rows = std::min<std::size_t>(n, 12);
    for (std::size_t i = 0; i < rows; ++i) {
        const Inclusion& in = f.inclusion[i];
        // Rows are sorted highest first, so the first one at 0 ends the table. The negated test
        // stops at NaN too.
        if (!(in.inclusion > 0)) break;
        table += "<tr><td>" + h(in.parameter) + "</td><td>" + h(in.kind) + "</td>" + num_cell(in.inclusion, 3);
        if (bf) {
            // Only a one-sided bound is shown in front of the factor. It goes through h() together
            // with the number, since a bare "<" would be read as markup.
            const std::string rel = in.bayes_bound == ">" || in.bayes_bound == "<" ? in.bayes_bound + " " : "";
            table += "<td class=\"num\">" + h(rel + svg::number(in.bayes_factor, 3)) + "</td>";
        }
        // The cells must follow the order and the same three flags as the header above, or the
        // columns shift.
        table += fwer ? num_cell(in.p_fwer, 3) : "";
        table += global ? num_cell(in.p_value, 3) : "";
        table += "<td>" + h(in.detail) + "</td></tr>";
    }
    table += "</tbody></table>";
    std::string notes;
    if (bf)
        notes +=
            "Bayes factor: the posterior odds of the parameter's inclusion over its prior odds, the prior side "
            "from the prior alone on the same study; the per-parameter evidence. ";
    if (fwer)
        notes +=
            "Family-wise p: adjusted for every parameter of the file by the permutation runs (maxT), so that "
            "when no parameter matters the chance that any is at or below 0.05 is at most 5\u202f%. ";
    if (global)
        notes +=
            "Global-null p: the share of permutation runs that include the parameter at least as often, a test "
            "of the hypothesis that <em>no</em> parameter matters, made for each one. A SNP that rides along "
            "with a real one (in LD with it, or a passenger of its risk sets) differs from the permutation runs "
            "too, so it can have a small value without being associated itself; it is not a per-SNP test.";
    if (!notes.empty()) notes.pop_back(), table += "<p class=\"caption\">" + notes + "</p>";
    return section(section_id(f, "inclusion"), "Inclusion probabilities", figure(svg::hbar_chart(c), caption) + table);
}

std::string pairs_section(const FileResults& f) {
    // The parameters of the pairs, in the order of their inclusion.
    std::map<std::string, std::size_t> rank;
    // The index in the sorted table is the rank, so 0 is the most included parameter; emplace
    // keeps the first, higher entry if a name comes twice.
    for (std::size_t i = 0; i < f.inclusion.size(); ++i) rank.emplace(f.inclusion[i].parameter, i);
    std::vector<std::string> names;
    std::set<std::string> seen;
    // Collects each name once, in order of first appearance; insert().second is true only for a
    // name not seen before.
    for (const Pair& p : f.pairs)
        for (const std::string* n : {&p.a, &p.b})
            if (seen.insert(*n).second) names.push_back(*n);
    // Also covers an empty pairs table, which yields no names.
    if (names.size() < 2) return "";
    // A parameter missing from the inclusion table gets rank.size(), one past the last index, and
    // so goes behind the ranked ones. The stable sort leaves such names in order of first
    // appearance.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const auto ra = rank.find(a), rb = rank.find(b);
        return (ra == rank.end() ? rank.size() : ra->second) < (rb == rank.end() ? rank.size() : rb->second);
    });
    // Counted before the cut, because the caption compares it with the number kept. The cut has to
    // follow the sort so that the most included names stay.
    const std::size_t all = names.size();
    if (names.size() > kMaxHeatMap) names.resize(kMaxHeatMap);
    svg::HeatMap c;
    c.kind = "pairs";
    c.id = section_id(f, "pairs");
    c.title = "Pairs of parameters in the same risk set";
    c.value_label = "probability";
    c.names = names;
    // Cells start as NaN, not 0, so that a pair absent from the table stays distinct from one with
    // a value; the caption calls these cells grey.
    c.values.assign(names.size(), std::vector<double>(names.size(), NAN));
    // Returns names.size() for a name that was cut or never listed, so callers must check the
    // index before using it.
    const auto at = [&](const std::string& n) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
    };
    for (const Pair& p : f.pairs) {
        const std::size_t i = at(p.a), j = at(p.b);
        // A pair is drawn only if both names survived the cut, and is written to both halves
        // because the table gives it once for (a, b).
        if (i < names.size() && j < names.size()) c.values[i][j] = c.values[j][i] = p.probability;
    }
    // The diagonal is no pair: it takes the parameter's own inclusion probability, and a parameter
    // outside the map is skipped.
    for (const Inclusion& in : f.inclusion)
        if (const std::size_t i = at(in.parameter); i < names.size()) c.values[i][i] = in.inclusion;
    std::string caption =
        "Share of counted samples in which both parameters are conditions of one non-empty risk "
        "set; the diagonal holds each parameter's inclusion probability, grey cells never occurred";
    caption += all > names.size() ? "; the " + std::to_string(names.size()) + " most included of " +
                                        std::to_string(all) + " parameters shown."
                                  : ".";
    return section(section_id(f, "pairs"), "Pairs of parameters", figure(svg::heat_map(c), caption));
}

std::string trace_section(const FileResults& f, const JobResults& job) {
    if (f.chains.empty()) return "";
    // Both arrays are indexed by q in step with kTraced, so a new traced quantity needs an entry
    // in each.
    static constexpr const char* kTitles[] = {"Log-likelihood", "Number of risk sets", "Residual SD"};
    static constexpr const char* kUnits[] = {"log-likelihood (nats)", "risk sets (count)", "SD (trait units)"};
    // The burn-in ends at the options' burn-in sweep, else at the last
    // sample point not counted.
    double burn_in = f.last_uncounted;
    // An unreadable value becomes NaN, fails b >= 0 and is ignored. The larger end wins: with the
    // last uncounted sample at sweep 990 and a burn_in of 1000, the shading runs to 1000.
    for (const Setting& s : job.settings)
        if (s.name == "burn_in")
            if (const double b = parse_number(s.value).value_or(NAN); b >= 0) burn_in = std::max(burn_in, b);
    // A block length of 1 means the counts were not averaged. The largest length over the chains
    // decides the axis label and the note below.
    std::size_t rows = 0, block = 1;
    for (const ChainTrace& c : f.chains) {
        rows = std::max(rows, c.rows);
        block = std::max(block, c.risk_sets.block_length());
    }
    std::string body;
    const bool sd = model_terms(f.model).residual_sd;
    for (int q = 0; q < kTracedCount; ++q) {
        // Under a 0/1 trait's models the SD is no parameter: the chain draws
        // it from its flat prior, a trace that would read as no mixing.
        if (q == 2 && !sd) continue;
        svg::LineChart c;
        c.kind = std::string("trace-") + kTraced[q];
        c.title = kTitles[q];
        const bool means = q == 1 && block > 1;
        c.labels = {"sweep", means ? "risk sets (count, block mean)" : kUnits[q]};
        c.integer_y = q == 1;
        c.min_left = 90;  // the same for the three plots, so their sweeps line up
        // All plots get the sweep range of the whole file, not that of their own points, which
        // together with min_left keeps them aligned.
        c.x_range = svg::Point{f.first_sweep, f.last_sweep};
        bool any = false;
        for (const ChainTrace& ch : f.chains) {
            // A chain without points still adds its line, so each chain has the same place in
            // every plot.
            c.lines.push_back({"chain " + std::to_string(ch.chain), ch.points(q)});
            any = any || !c.lines.back().points.empty();
        }
        // Drops only this plot; the other quantities may still have points.
        if (!any) continue;
        // last_uncounted is -1 when every sample was counted, and then nothing is shaded even if
        // the settings name a burn-in.
        if (f.last_uncounted >= 0) {
            c.shade = svg::Point{std::min(0.0, f.first_sweep), burn_in};
            c.shade_name = "burn-in (not counted)";
        }
        body += "<h4>" + h(c.title) + "</h4>" + svg::line_chart(c);
        if (means)
            body += "<p class=\"caption\">The mean number of risk sets over blocks of " +
                    svg::number(static_cast<double>(block)) +
                    " consecutive sample points, one point per block (at most " +
                    svg::number(static_cast<double>(kRiskSetBlocks)) +
                    " per chain): the count itself jumps too often to be told apart.</p>";
    }
    // Chains may exist without a point in any plot; the caption alone would make an empty section.
    if (body.empty()) return "";
    const std::string caption =
        "Run 0, every sample point, one colour per chain; " + svg::number(static_cast<double>(rows)) +
        " sample points per chain. Long traces are thinned for the page: for the log-likelihood" +
        std::string(sd ? " and the SD" : "") +
        " each chain "
        "is cut into at most " +
        svg::number(static_cast<double>(kTraceBuckets)) +
        " runs of consecutive samples and only the lowest and the highest value of each run are drawn (at most " +
        svg::number(2.0 * kTraceBuckets) + " points per chain and plot), so spikes stay visible.";
    return section(section_id(f, "trace"), "Traces", body + "<p class=\"caption\">" + caption + "</p>");
}

}  // namespace tovik::report

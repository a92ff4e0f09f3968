// The sections of the report that are tables, and the HTML helpers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "html/report_sections.hpp"
#include "html/report_tsv.hpp"
#include "html/svg_plot.hpp"

namespace tovik::report {

namespace {

// A lookup pair: a name as the results spell it, and the words the page shows for it.
struct Label {
    const char* name;
    const char* label;
};

// The order here does not set the order of the rows, which follow job.run. A fact without an entry
// is still shown, under its own name.
constexpr Label kRunLabels[] = {
    {"version", "tovik version"},
    {"command_line", "command line"},
    {"working_directory", "working directory"},
    {"prefix", "results prefix"},
    {"seed", "seed"},
    {"streams", "random streams"},
    {"threads", "threads"},
    {"chains", "chains per run"},
    {"permutation_scheme", "permuted"},
    {"start_time", "started"},
    {"end_time", "ended"},
    {"wall_seconds", "wall time"},
};

constexpr Label kMoveLabels[] = {
    {"accept_snp", "SNP condition value"},
    {"accept_factor", "factor threshold"},
    {"accept_activation", "add or remove a condition"},
    {"accept_swap", "move a condition to another parameter"},
    {"accept_birth", "birth of a risk set"},
    {"accept_death", "death of a risk set"},
    {"accept_mean", "mean"},
    {"accept_sd", "SD"},
    {"accept_adjustment", "covariate coefficient"},
    {"accept_missing", "missing genotype"},
};

// N is deduced from the array, so a table can grow without a separate count. An unknown name gives
// nullptr, which callers must test before use; they fall back to the raw name.
template <std::size_t N>
const char* label_of(const Label (&labels)[N], const std::string& name) {
    for (const Label& l : labels)
        if (name == l.name) return l.label;
    return nullptr;
}

// Text that is not a finite number, such as NA, comes back unchanged, so the caller still has
// something to show and must escape the result.
std::string duration(const std::string& seconds) {
    const double s = parse_number(seconds).value_or(NAN);
    if (!std::isfinite(s)) return seconds;
    if (s < 60) return svg::number(s, 3) + " s";
    char buf[64];
    // Rounds before the unit is chosen, so 3599.6 becomes 3600 and reads "1 h 00 min", not "60 min
    // 00 s". Spans of an hour or more drop their seconds: 3725 gives "1 h 02 min", from 3725 / 60
    // % 60 = 2.
    const long t = std::lround(s);
    if (t < 3600) std::snprintf(buf, sizeof buf, "%ld min %02ld s", t / 60, t % 60);
    else std::snprintf(buf, sizeof buf, "%ld h %02ld min", t / 3600, t / 60 % 60);
    return buf;
}

// Escapes the name but inserts value_html as it stands, because some values carry tags. Callers
// have to pass plain text through h() first.
std::string row(const std::string& name, const std::string& value_html) {
    return "<tr><th scope=\"row\">" + h(name) + "</th><td>" + value_html + "</td></tr>";
}

std::string percent(double share) {
    // A share with nothing behind it arrives as NaN and reads NA instead of zero. Otherwise 0.256
    // gives 25.6, a narrow no-break space and the percent sign.
    if (!std::isfinite(share)) return "<td class=\"num\">NA</td>";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f\u202f%%", 100 * share);
    return std::string("<td class=\"num\">") + buf + "</td>";
}

// What the effect column of the risk-set table reports, by the model.
std::string effect_caption(TraitModel model) {
    switch (model) {
        case TraitModel::bernoulli:
            return "The mean is the set's case fraction; against the baseline: the odds ratio of the set's case "
                   "fraction over the baseline's, and both fractions. Case fractions are shares of cases, not "
                   "risks, in a case/control sample.";
        case TraitModel::logistic:
            return "The mean is the set's intercept on the logit scale; against the baseline: the odds ratio "
                   "exp(\u03b1<sub>set</sub> \u2212 \u03b1<sub>0</sub>), adjusted for the covariates.";
        // Leaves the switch for the return below it, so there is no default label that would keep
        // a compiler from warning about an enumerator without a case.
        case TraitModel::normal: break;
    }
    return "Against the baseline: the set's mean less the baseline's, in trait units and in residual SDs.";
}

// Lays out the settings from "from" up to but not including "to". The upper end must not exceed
// settings.size(), since entries are indexed unchecked.
std::string settings_table(const std::vector<Setting>& settings, std::size_t from, std::size_t to) {
    // The source of each value, where the log names it.
    const bool sources = std::any_of(settings.begin() + static_cast<std::ptrdiff_t>(from),
                                     settings.begin() + static_cast<std::ptrdiff_t>(to),
                                     [](const Setting& s) { return !s.from.empty() && s.from != "NA"; });
    // The flag that adds this heading also adds the cell in each row below; if the two disagreed,
    // the columns would shift.
    std::string out = "<table class=\"compact settings\"><thead><tr><th>line</th><th>setting</th><th>value</th>" +
                      std::string(sources ? "<th>from</th>" : "") + "<th>meaning</th></tr></thead><tbody>";
    for (std::size_t i = from; i < to; ++i) {
        const Setting& s = settings[i];
        out += "<tr><td class=\"num\">" + h(s.line) + "</td><td><code>" + h(s.name) + "</code></td><td class=\"num\">" +
               h(s.value) + "</td>" + (sources ? "<td><code>" + h(s.from) + "</code></td>" : "") + "<td>" +
               h(s.meaning) + "</td></tr>";
    }
    return out + "</tbody></table>";
}

}  // namespace

std::string h(std::string_view text) { return svg::escape(text); }

// Both branches finish the class attribute opened before them, closing quote and bracket included.
// A flagged cell also gets a second class and a warning sign ahead of the number.
std::string num_cell(double v, int digits, bool flag) {
    return std::string("<td class=\"num") + (flag ? " flag\">\u26a0 " : "\">") + h(svg::number(v, digits)) + "</td>";
}

// The id and title are escaped here, while body is taken as finished HTML.
std::string section(const std::string& id, const std::string& title, const std::string& body) {
    return "<section id=\"" + h(id) + "\"><h3>" + h(title) + "</h3>" + body + "</section>";
}

// Neither argument is escaped, as both may hold markup, so callers must escape any data they put
// into a caption.
std::string figure(const std::string& svg, const std::string& caption) {
    return "<figure>" + svg + "<figcaption>" + caption + "</figcaption></figure>";
}

// The file's index keeps the anchors of several files apart: index 2 with "risksets" gives
// "f2-risksets".
std::string section_id(const FileResults& f, const char* what) {
    std::string id = "f";
    id += std::to_string(f.index);
    id += '-';
    return id += what;
}

// Folds a missing column, NA and text that is not a number into NaN. Callers can test once with
// isfinite, or rely on ordered comparisons with NaN being false.
double summary_number(const FileResults& f, const char* column) {
    const auto it = f.summary.find(column);
    return it == f.summary.end() ? NAN : parse_number(it->second).value_or(NAN);
}

std::string run_section(const JobResults& job) {
    std::string body;
    body += "<div class=\"grid\"><div>";
    if (!job.run.empty()) {
        body += "<table class=\"facts\"><tbody>";
        for (const auto& [name, value] : job.run) {
            const char* label = label_of(kRunLabels, name);
            // Escaping comes before the code tags are added below; the other way round, the tags
            // themselves would be escaped.
            std::string v = name == "wall_seconds" ? h(duration(value)) : h(value);
            if (name == "command_line" || name == "working_directory") v = "<code>" + v + "</code>";
            body += row(label ? label : name, v);
        }
        body += "</tbody></table>";
    }
    if (!job.warnings.empty()) {
        body += "<h4 id=\"warnings\">Warnings</h4><ul class=\"warnings\">";
        for (const std::string& w : job.warnings) body += "<li>" + h(w) + "</li>";
        body += "</ul>";
    }
    body += "</div>";
    if (!job.settings.empty())
        body += "<div><h4>Settings in force</h4>" + settings_table(job.settings, 0, job.settings.size()) + "</div>";
    body += "</div>";
    // Tests the inputs and not body, which already holds the div tags and so is never empty here.
    if (job.run.empty() && job.warnings.empty() && job.settings.empty()) return "";
    return section("run", "The run", body);
}

std::string answer_section(const FileResults& f, const JobResults& job) {
    if (f.answer.empty()) return "";
    // "P(...) = 1.0, permutation p = 0.01 (K = 99); top: rs1=T/T in ...": the top set on a line of its own.
    const std::size_t top = f.answer.find("; top: ");
    // Without the marker, top is npos and substr(0, npos) takes the whole answer, which then shows
    // as one paragraph.
    std::string body = "<p class=\"answer\">" + h(f.answer.substr(0, top)) + "</p>";
    // 7 is the length of "; top: ", so the copy starts right after the marker; change the two
    // together.
    if (top != std::string::npos) body += "<p class=\"answer\">Top risk set: " + h(f.answer.substr(top + 7)) + "</p>";
    // The link leads to the id set in run_section, which is written under the same condition, a
    // non-empty list of warnings.
    if (!job.warnings.empty())
        body += "<p class=\"caption\">\u26a0 " + std::to_string(job.warnings.size()) +
                (job.warnings.size() == 1 ? " warning" : " warnings") +
                " of the run bear on it: <a href=\"#warnings\">the warnings</a>, with the settings below.</p>";
    body +=
        "<p class=\"caption\">The line tovik said at the end of the run (standard error, and the log's "
        "result row): P(at least one non-empty risk set) in run 0, its permutation p-value "
        "(1 + #{runs with P \u2265 observed}) / (1 + K), and the most frequent risk set.</p>";
    return section(section_id(f, "answer"), "The answer", body);
}

std::string facts_section(const FileResults& f) {
    // Looks in the summary first, then in the log. A column that the summary has but leaves empty
    // ends the search, and in the loop below its row is left out.
    const auto text = [&](const char* column) -> std::string {
        if (const auto it = f.summary.find(column); it != f.summary.end()) return it->second;
        if (const auto it = f.log.find(column); it != f.log.end()) return it->second;
        return "";
    };
    std::string body = "<table class=\"facts\"><tbody>";
    body += row("data file", "<code>" + h(f.name) + "</code>");
    static constexpr Label kFacts[] = {
        {"individuals", "individuals"},
        {"snps", "SNPs"},
        {"factors", "environmental factors"},
        {"covariates", "covariates"},
        {"samples", "counted samples per run"},
        {"distinct_definitions", "distinct risk-set definitions"},
        {"untracked_definition_samples", "untracked definition samples"},
    };
    for (const Label& l : kFacts)
        if (const std::string v = text(l.name); !v.empty()) {
            // Counts as the page writes numbers ("30 000"); any other text as it is.
            const std::optional<double> n = parse_number(v);
            body += row(l.label, h(n ? svg::number(*n) : v));
        }
    const double p = summary_number(f, "p_any"), q = summary_number(f, "p_any_nonempty");
    if (std::isfinite(p) || std::isfinite(q))
        body += row("P(nm>0): at least one risk set",
                    h(svg::number(p, 6)) + " (without empty risk sets " + h(svg::number(q, 6)) + ")");
    const double k = summary_number(f, "permutations");
    if (std::isfinite(k)) body += row("permutation runs K", h(svg::number(k)));
    // With K = 0 the count above is shown but no p-value. A missing count is NaN, for which this
    // test is false as well.
    if (k > 0)
        body +=
            row("permutation p-value", h(svg::number(summary_number(f, "p_value"), 4)) + " (without empty risk sets " +
                                           h(svg::number(summary_number(f, "p_value_nonempty"), 4)) + ")");
    const double rhat = summary_number(f, "rhat_max"), ess = summary_number(f, "ess_bulk_min");
    if (std::isfinite(rhat)) body += row("worst R-hat", h(svg::number(rhat, 4)) + (rhat > kRhatLimit ? " \u26a0" : ""));
    if (std::isfinite(ess)) body += row("lowest bulk ESS", h(svg::number(ess, 4)) + (ess < kEssLimit ? " \u26a0" : ""));
    return section(section_id(f, "study"), "The study", body + "</tbody></table>");
}

std::string risksets_section(const FileResults& f) {
    if (f.risksets.empty()) return "";
    // One set with an effect is enough to add the column; the other sets then get an empty cell,
    // which keeps the rows the same length.
    const bool effects =
        std::any_of(f.risksets.begin(), f.risksets.end(), [](const RiskSet& r) { return !r.effect.empty(); });
    std::string body =
        "<table><thead><tr><th>rank</th><th>risk set</th><th>frequency</th><th>mean size</th>"
        "<th>mean (95\u202f% interval)</th>";
    body += effects ? "<th>against the baseline (median, 95\u202f% interval)</th>" : "";
    body += "</tr></thead><tbody>";
    for (const RiskSet& r : f.risksets) {
        // A named set, or one without a median definition, shows its plain definition; the rest
        // show the median one.
        const std::string& def = r.named || r.median_definition.empty() ? r.definition : r.median_definition;
        std::string mean = svg::number(r.mean, 4);
        // Adds the interval only when both ends are finite, so half an interval is never printed.
        if (std::isfinite(r.mean_q025) && std::isfinite(r.mean_q975))
            mean += " (" + svg::number(r.mean_q025, 4) + " to " + svg::number(r.mean_q975, 4) + ")";
        body += "<tr><td class=\"num\">" + std::to_string(r.rank) + "</td><td>" + h(definition_words(def)) + "</td>" +
                num_cell(r.frequency, 3) + num_cell(r.mean_size, 4) + "<td class=\"num\">" + h(mean) + "</td>" +
                (effects ? "<td>" + h(r.effect) + "</td>" : "") + "</tr>";
    }
    body +=
        "</tbody></table><p class=\"caption\">The most frequent risk-set definitions among run 0's non-empty "
        "risk sets; factor thresholds are the median over the samples, genotypes named by their alleles "
        "where the study has them. Frequency: share of counted samples holding such a set. " +
        effect_caption(f.model) + "</p>";
    return section(section_id(f, "risksets"), "Most frequent risk sets", body);
}

std::string diagnostics_section(const FileResults& f) {
    if (f.diagnostics.empty()) return "";
    std::string body =
        "<table><thead><tr><th>quantity</th><th>R-hat</th><th>bulk ESS</th><th>tail ESS</th>"
        "<th>MCSE of the mean</th></tr></thead><tbody>";
    // A NaN fails each of these comparisons, so its cell goes unflagged.
    for (const Diagnostic& d : f.diagnostics)
        body += "<tr><td>" + h(d.quantity) + "</td>" + num_cell(d.rhat, 4, d.rhat > kRhatLimit) +
                num_cell(d.ess_bulk, 4, d.ess_bulk < kEssLimit) + num_cell(d.ess_tail, 4, d.ess_tail < kEssLimit) +
                num_cell(d.mcse, 3) + "</tr>";
    body +=
        "</tbody></table><p class=\"caption\">Rank-normalised split R-hat and effective sample sizes over the "
        "chains of run 0's counted samples. \u26a0 marks R-hat above " +
        svg::number(kRhatLimit) + " or an ESS below " + svg::number(kEssLimit) + ".</p>";
    return section(section_id(f, "diagnostics"), "Convergence diagnostics", body);
}

std::string acceptance_section(const FileResults& f) {
    if (f.accept_columns.empty() || f.chains.empty()) return "";
    bool counted = false;
    // One chain with counted points switches the whole table to the counted sums, so all chains
    // are read from the same kind of sum. The caption says which was used.
    for (const ChainTrace& c : f.chains) counted = counted || c.counted > 0;
    // The return type must stay a reference: with a copy, the iterators below would point into a
    // destroyed temporary and be compared with the end of another map.
    const auto sums = [&](const ChainTrace& c) -> const auto& { return counted ? c.accept_counted : c.accept_all; };
    // Chain columns appear for 2 to 8 chains. With a single chain the column would repeat the
    // pooled share.
    const bool per_chain = f.chains.size() > 1 && f.chains.size() <= 8;
    std::string body = "<table><thead><tr><th>move</th><th>accepted</th>";
    if (per_chain)
        for (const ChainTrace& c : f.chains) body += "<th>chain " + std::to_string(c.chain) + "</th>";
    body += "</tr></thead><tbody>";
    const ModelTerms terms = model_terms(f.model);
    for (const std::string& col : f.accept_columns) {
        // The moves of quantities the model does not have (drawn from their priors, always accepted).
        if ((col == "accept_sd" && !terms.residual_sd) || (col == "accept_adjustment" && !terms.coefficients)) continue;
        double total = 0;
        long n = 0;
        std::string cells;
        for (const ChainTrace& c : f.chains) {
            const auto it = sums(c).find(col);
            // An entry holds a sum of shares and how many were summed. A chain without the column
            // counts as 0 over 0 and adds nothing to the pool.
            const double s = it == sums(c).end() ? 0 : it->second.first;
            const long k = it == sums(c).end() ? 0 : it->second.second;
            // Pools the sums and counts instead of averaging the chains' rates: 30 over 100 and 10
            // over 50 give 40 / 150, or 26.7 %, not the 25 % midway between 30 % and 20 %.
            total += s, n += k;
            cells += percent(k > 0 ? s / static_cast<double>(k) : NAN);
        }
        const char* label = label_of(kMoveLabels, col);
        body += "<tr><td>" + h(label ? label : col) + "</td>" + percent(n > 0 ? total / static_cast<double>(n) : NAN) +
                (per_chain ? cells : "") + "</tr>";
    }
    body += std::string(
                "</tbody></table><p class=\"caption\">Share of proposals accepted, the average of the trace's "
                "per-interval shares over ") +
            (counted ? "the counted sample points" : "all sample points (none was counted)") +
            "; NA where no such move was proposed.</p>";
    return section(section_id(f, "acceptance"), "Acceptance rates", body);
}

}  // namespace tovik::report

/*
 * Turns the results of a job into one HTML string and hands it to an AtomicFile.
 * write_html_report(prefix) opens the output, and its overload reads the tables with read_results,
 * renders them and writes the text; the commit stays with whoever opened the file.
 * render_html_report lays out header, navigation, one article per data file, the run's settings
 * and the footer. The navigation links and the article ids are both made from FileResults::index,
 * so the two places must agree.
 */
#include "html/report.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "html/report_sections.hpp"
#include "util/console.hpp"

namespace tovik {

namespace {

// Readable at 1280 px, one column on narrow screens and paper; colours from
// the Okabe-Ito palette; nothing outside the page.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; color: #1b1b1b; background: #fff;
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", Arial, sans-serif; }
header, main, footer { max-width: 1200px; margin: 0 auto; padding: 0 24px; }
header { padding-top: 18px; border-bottom: 1px solid #ccc; }
h1 { font-size: 1.7em; margin: 0 0 4px; }
h2 { font-size: 1.4em; margin: 36px 0 8px; padding-bottom: 4px; border-bottom: 3px solid #0072B2; }
h3 { font-size: 1.12em; margin: 22px 0 6px; }
h4 { font-size: 1em; margin: 14px 0 4px; color: #333; }
.grid > div > h4:first-child { margin-top: 4px; }
nav { margin: 8px 0 12px; }
nav a { margin-right: 14px; color: #0072B2; }
.sub { color: #555; margin: 0; }
.grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(480px, 1fr)); gap: 8px 36px; align-items: start; }
figure { margin: 0; }
figure svg, section > svg { display: block; width: 100%; height: auto; }
figcaption, .caption { font-size: 0.9em; color: #444; margin: 4px 0 0; max-width: 75ch; }
table { border-collapse: collapse; font-size: 0.93em; margin: 4px 0; }
th, td { padding: 3px 10px; border-bottom: 1px solid #e2e2e2; text-align: left; vertical-align: top; }
thead th { border-bottom: 2px solid #999; white-space: nowrap; }
table.settings { font-size: 0.88em; }
table.evidence th, table.evidence td { padding: 3px 6px; }
table.settings th, table.settings td { padding: 2px 8px; }
table.settings code { white-space: nowrap; word-break: normal; }
table.facts th { font-weight: normal; color: #444; padding-left: 0; white-space: nowrap; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.flag { color: #D55E00; font-weight: bold; }
code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.92em; word-break: break-all; }
ul.warnings li { color: #8a3a00; }
p.answer { font-size: 1.1em; margin: 4px 0; max-width: 90ch; }
footer { margin-top: 40px; padding-bottom: 24px; color: #666; font-size: 0.85em; border-top: 1px solid #ccc; }
@media print {
  body { font-size: 10pt; }
  header, main, footer { max-width: none; padding: 0; }
  nav { display: none; }
  .grid { display: block; }
  figure, tr, svg { break-inside: avoid; }
  h2, h3, h4 { break-after: avoid; }
  article + article { break-before: page; }
}
)css";

// The article heading and the navigation link both take their words from here, so they match; an
// unnamed file with index 2 becomes "data file 2".
std::string file_title(const report::FileResults& f) {
    return f.name.empty() ? "data file " + std::to_string(f.index) : f.name;
}

// The id is the target of the link that render_html_report writes: index 2 gives id "f2" here and
// "#f2" there.
std::string file_article(const report::JobResults& job, const report::FileResults& f) {
    using namespace report;
    std::string out = "<article id=\"f" + std::to_string(f.index) + "\"><h2>" + h(file_title(f)) + "</h2>";
    // The answer first: the line of the end of the run, the risk sets, the
    // per-SNP evidence; then how it came about. Half-width sections flow
    // two to a row at 1280 px.
    out += answer_section(f, job);
    out += risksets_section(f);
    // The style gives main 1200 px less twice 24 px of padding, so 1152 px. Two columns of at
    // least 480 px with the 36 px gap need 996 px and fit; three would need 1512 px, so a third
    // block wraps to the next row.
    out += "<div class=\"grid\">" + inclusion_section(f) + facts_section(f) + "</div>";
    out += regional_section(f);
    // Without credible rows this appends an empty string, and the article has no such heading.
    out += credible_section(f);
    out += "<div class=\"grid\">" + posterior_section(f) + permutation_section(f) + pairs_section(f) + "</div>";
    out += trace_section(f, job);
    out += "<div class=\"grid\">" + diagnostics_section(f) + acceptance_section(f) + "</div>";
    return out + "</article>";
}

}  // namespace

std::string render_html_report(const report::JobResults& job) {
    using report::h;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>tovik results: " +
        h(job.prefix) + "</title><style>" + kStyle + "</style></head><body>";
    out += "<header><h1>tovik results</h1><p class=\"sub\">Results prefix <code>" + h(job.prefix) + "</code>, " +
           std::to_string(job.files.size()) + (job.files.size() == 1 ? " data file" : " data files") + "</p><nav>";
    // Built before the navigation although it is placed after the articles: the "#run" link is
    // written only when there is a section for it to reach.
    const std::string run = report::run_section(job);
    for (const auto& f : job.files) out += "<a href=\"#f" + std::to_string(f.index) + "\">" + h(file_title(f)) + "</a>";
    if (!run.empty()) out += "<a href=\"#run\">The run and its settings</a>";
    out += "</nav></header><main>";
    for (const auto& f : job.files) out += file_article(job, f);
    // The run and its settings after the answers.
    out += run + "</main><footer>Made by tovik from ";
    // The separator goes in front of each name but the first, and the full stop follows after the
    // loop.
    for (std::size_t i = 0; i < job.read.size(); ++i) out += (i ? ", <code>" : "<code>") + h(job.read[i]) + "</code>";
    return out + ".</footer></body></html>\n";
}

// The page is read and rendered in full before write is called, so an exception from read_results
// leaves `out` without a part of a page. Nothing is committed here; that is left to the caller.
void write_html_report(AtomicFile& out, const std::string& prefix, const report::TableSource& source) {
    out.write(render_html_report(report::read_results(prefix, source)));
}

// The {} is an empty source, which makes read_results open prefix + suffix directly.
void write_html_report(const std::string& prefix) {
    AtomicFile out(prefix + ".html");
    write_html_report(out, prefix, {});
    // Reached only when reading, rendering and writing did not throw; an earlier exception leaves
    // this function without a commit.
    out.commit();
}

}  // namespace tovik

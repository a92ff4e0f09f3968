// The sections of the HTML report, each a piece of the page's <main>. Every
// text taken from the tables is escaped; a section without data is "".
#pragma once
#include <string>

#include "html/report_data.hpp"

namespace tovik::report {

// At most this many rows of a ranking are drawn (inclusion bars, heat map).
inline constexpr std::size_t kMaxInclusionBars = 30;
inline constexpr std::size_t kMaxHeatMap = 25;
// The regional plot: SNPs drawn at most, and the risk sets whose SNPs are marked.
inline constexpr std::size_t kMaxRegionalPoints = 5000;
inline constexpr std::size_t kRegionalTopSets = 5;
// A family-wise adjusted p-value at or below this level is marked.
inline constexpr double kFamilyWiseLevel = 0.05;
// Convergence thresholds that the diagnostics table flags.
inline constexpr double kRhatLimit = 1.01;
inline constexpr double kEssLimit = 400;

// The job as a whole: version, command line, seed, streams, threads,
// chains, times, the settings by name, and the warnings (id "warnings").
std::string run_section(const JobResults& job);

// The answer of one data file: the line said at the end of its run, and
// a pointer to the job's warnings.
std::string answer_section(const FileResults& f, const JobResults& job);
// The study facts of one data file: sizes, counted samples, P(nm>0), the
// p-values.
std::string facts_section(const FileResults& f);
std::string posterior_section(const FileResults& f);
std::string permutation_section(const FileResults& f);
std::string inclusion_section(const FileResults& f);
std::string pairs_section(const FileResults& f);
std::string risksets_section(const FileResults& f);
std::string regional_section(const FileResults& f);
// The credible sets of SNPs: a small table per signal (report_credible.cpp).
inline constexpr std::size_t kMaxCredibleSignals = 5;
std::string credible_section(const FileResults& f);
std::string trace_section(const FileResults& f, const JobResults& job);
std::string diagnostics_section(const FileResults& f);
std::string acceptance_section(const FileResults& f);

// "fINDEX-WHAT": the id of a section of file INDEX.
std::string section_id(const FileResults& f, const char* what);
// A number of the summary row; NaN when absent or NA.
double summary_number(const FileResults& f, const char* column);

// HTML helpers shared by the sections.
std::string h(std::string_view text);  // escaped text
// A <td> with a number, right-aligned; `flag` marks it as out of bounds.
std::string num_cell(double v, int digits = 4, bool flag = false);
// "<section id=ID><h3>TITLE</h3>BODY</section>".
std::string section(const std::string& id, const std::string& title, const std::string& body);
// "<figure>SVG<figcaption>CAPTION</figcaption></figure>"; the caption is HTML.
std::string figure(const std::string& svg, const std::string& caption);

}  // namespace tovik::report

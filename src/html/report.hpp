// The HTML report of a job: one self-contained page (inline CSS and SVG, no
// script, nothing fetched) built from the --out tables of PREFIX.
#pragma once
#include <string>

#include "results/atomic_file.hpp"
#include "html/report_data.hpp"

namespace tovik {

// Reads the tables of `prefix` (PREFIX.log, .summary.tsv, .posterior.tsv,
// .inclusion.tsv, .pairs.tsv, .risksets.tsv, .trace.tsv, .diagnostics.tsv;
// each optional) and writes PREFIX.html through a temporary in the same
// folder, renamed when complete. Throws UserError "FILE: ..." for a malformed
// table, for no table at all, or when the page cannot be written; PREFIX.html
// is then left as it was.
void write_html_report(const std::string& prefix);
// The same page written into `out` (which stays open), the tables read from
// source(their names).
void write_html_report(AtomicFile& out, const std::string& prefix, const report::TableSource& source);

// The page for results already read.
std::string render_html_report(const report::JobResults& job);

}  // namespace tovik

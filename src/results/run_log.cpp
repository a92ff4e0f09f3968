/*
 * Writes the run log as one table of seven columns, from the settings and a filled RunLog. Rows
 * come in a fixed order: the run, the settings, the data files, acceptance rates, limits, answers
 * and warnings. Every row fills all seven cells, with `na` where a column does not apply, so a
 * change to the header has to be carried into each chain of calls on `line`.
 */
#include "results/run_log.hpp"

#include <ctime>

#include "results/setting_names.hpp"
#include "results/tsv.hpp"

namespace tovik {

// Arguments without special characters stay bare, so `a b` becomes `'a b'` while `-n` is
// unchanged. An empty argument becomes `''`, which keeps it visible and keeps the count of
// arguments right.
std::string quoted_command_line(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        if (!s.empty()) s += ' ';
        if (!a.empty() && a.find_first_of(" \t'\"\\") == std::string::npos) {
            s += a;
            continue;
        }
        s += '\'';
        for (char c : a) {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quoting reopened: `it's` becomes `'it'\''s'`.
            if (c == '\'') s += "'\\''";
            else s += c;
        }
        s += '\'';
    }
    return s;
}

// Fractions of a second are lost in the conversion to time_t. localtime_r fills the caller's own
// struct, so concurrent calls do not share a buffer.
std::string iso_local_time(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    return std::string(buf, n);
}

// Each file's `study` is dereferenced unchecked, so it must be set and outlive the call; `moves`
// may be null.
void write_run_log(AtomicFile& out, const Settings& set, const RunLog& log) {
    TsvLine line;
    out.write(tsv_header({"section", "file_index", "name", "line", "value", "meaning", "from"}));
    // `from`: where the value came from, where that is said.
    auto item = [&](const char* section, const std::string& name, const std::string& value,
                    const std::string& from = "") {
        line.text(section).na().text(name).na().text(value).na();
        if (from.empty()) line.na();
        else line.text(from);
        out.write(line.end());
    };
    item("run", "version", TOVIK_VERSION);
    item("run", "command_line", quoted_command_line(log.arguments));
    item("run", "working_directory", log.working_directory);
    item("run", "prefix", log.prefix);
    item("run", "seed", std::to_string(set.theseed));
    item("run", "streams", log.per_run_streams ? "per-run" : "classic");
    item("run", "threads", std::to_string(log.threads));
    item("run", "chains", std::to_string(log.chains));
    item("run", "permutation_scheme", log.permutation_scheme, log.permutation_scheme_from);
    // Optional items leave no row at all when they do not apply, rather than an `na` value.
    if (!log.sampler.empty()) item("run", "sampler", log.sampler, log.sampler_from);
    if (set.logistic) item("run", "model", "logistic", log.model_from);
    if (!log.tempering.empty()) item("run", "tempering_powers", log.tempering);
    item("run", "start_time", iso_local_time(log.start));
    item("run", "end_time", iso_local_time(log.end));
    // Built by hand because `item` takes only text and this value goes through `number`.
    line.text("run").na().text("wall_seconds").na().number(log.wall_seconds).na().na();
    out.write(line.end());
    for (const SettingRow& s : setting_names()) {
        line.text("setting").na().text(s.name).integer(s.line).text(setting_value(set, s.line)).text(s.meaning);
        const std::string& from = set.line_from[static_cast<std::size_t>(s.line - 1)];
        if (from.empty()) line.na();
        else line.text(from);
        out.write(line.end());
    }
    for (const ChoiceSetting& c : choice_settings()) {
        // The line cell is `na`, since these settings have no options line.
        line.text("setting").na().text(c.name).na().text(choice_value(set, c)).text(c.meaning);
        line.text(choice_from(set, c));
        out.write(line.end());
    }
    for (std::size_t f = 0; f < log.files.size(); ++f) {
        const RunLog::File& file = log.files[f];
        // Files are numbered from 1 in the table, here and in the acceptance rows.
        const auto index = static_cast<std::int64_t>(f + 1);
        auto row = [&](const char* name, const std::string& value) {
            line.text("file").integer(index).text(name).na().text(value).na().na();
            out.write(line.end());
        };
        row("name", file.study->name);
        row("individuals", std::to_string(file.study->individuals));
        row("snps", std::to_string(file.study->snps));
        row("factors", std::to_string(file.study->factors));
        row("covariates", std::to_string(file.study->covariates));
        // The three genotype counts are -1 together for a plain data file, so one test decides for
        // all of them.
        if (file.study->genotypes_called >= 0) {
            auto cells = [&](const char* name, std::int64_t n, const char* meaning) {
                line.text("file").integer(index).text(name).na().integer(n).text(meaning).na();
                out.write(line.end());
            };
            cells("genotypes_called", file.study->genotypes_called, "cells of a genotype call (VCF GT or .bed)");
            cells("genotypes_from_probabilities", file.study->genotypes_from_probabilities,
                  "cells fixed or drawn by their probabilities (VCF GP, or PL or GL of a missing call)");
            cells("genotypes_imputed", file.study->genotypes_imputed,
                  "missing cells without probabilities, drawn from the allele frequency");
        }
        row("distinct_definitions", std::to_string(file.definitions));
        row("untracked_definition_samples", std::to_string(file.untracked));
        line.text("file").integer(index).text("rhat_max").na().number(file.rhat_max).na().na();
        out.write(line.end());
        line.text("file").integer(index).text("ess_bulk_min").na().number(file.ess_bulk_min).na().na();
        out.write(line.end());
    }
    // The acceptance rate of each kind of move in every run.
    for (std::size_t f = 0; f < log.files.size(); ++f) {
        // A second pass over the files keeps the acceptance rows together after all the file rows;
        // a file without move counts is skipped.
        if (!log.files[f].moves) continue;
        const auto& moves = *log.files[f].moves;
        for (std::size_t j = 0; j < moves.size(); ++j)
            for (const MoveKindRow& kind : kMoveKindRows) {
                if (!kind.reported) continue;
                // Counts are indexed by the kind's own value, not by its position in
                // kMoveKindRows, so the table's order does not matter here.
                const auto kk = static_cast<std::size_t>(kind.kind);
                line.text("acceptance").integer(static_cast<std::int64_t>(f + 1));
                // Runs are numbered from 0, unlike files: the first entry of `moves` gives names
                // starting with `run_0_`.
                line.text("run_" + std::to_string(j) + "_" + kind.name).na();
                // A kind never proposed has no rate, and dividing would give 0/0. Otherwise 30
                // accepted of 120 proposed gives 0.25.
                if (moves[j].proposed[kk] > 0)
                    line.number(static_cast<double>(moves[j].accepted[kk]) /
                                static_cast<double>(moves[j].proposed[kk]));
                else line.na();
                line.na().na();
                out.write(line.end());
            }
    }
    item("limits", "threshold_values_cap", std::to_string(log.limits.threshold_values_cap));
    item("limits", "riskset_values_cap", std::to_string(log.limits.riskset_values_cap));
    item("limits", "definitions_cap", std::to_string(log.limits.definitions_cap));
    item("limits", "top_definitions", std::to_string(log.limits.top_definitions));
    for (const std::string& a : log.answers) item("result", "end_of_run", a);
    for (const std::string& w : log.warnings) item("warning", "stderr", w);
}

}  // namespace tovik

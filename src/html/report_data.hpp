// What the report shows, gathered from the --out tables of one prefix
// (docs/results-format.md). Every table is optional: a missing file, or a
// missing column, leaves its part empty and the page drops that section.
#pragma once
#include <cmath>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "html/svg_thin.hpp"
#include "model/trait_model.hpp"

namespace tovik::report {

struct Setting {
    std::string line, name, value, meaning;
    std::string from;  // where the value came from; empty in a log without it
};

struct PosteriorRow {
    int risk_sets;
    double p, p_nonempty;
};

struct Inclusion {
    std::string parameter, kind;
    double inclusion, occurrences;
    std::string detail;  // the most frequent mask or direction, in words
    std::string chr;     // "" without a place (NA)
    double pos = NAN;
    double p_value = NAN;       // p_value_global_null
    double bayes_factor = NAN;  // NaN without a prior run
    std::string bayes_bound;    // "=", ">", "<" or "" (NA, no column)
    double p_fwer = NAN;        // p_value_maxt_weak_fwer
};

struct Pair {
    std::string a, b;
    double probability;
};

struct RiskSet {
    int rank;
    std::string definition, median_definition;
    double frequency, mean_size, mean, mean_q025, mean_q975;
    // The definition names genotypes by allele and factor thresholds (the
    // table has definition_codes); else it holds mask codes.
    bool named = false;
    std::string effect;  // against the baseline, in words; "" when not in the table
};

// A row of the credible-set table: one SNP of one signal.
struct CredibleRow {
    int signal = 0, rank = 0;
    std::string parameter, chr;
    double signal_share = NAN, pos = NAN, share = NAN, cumulative = NAN, r2 = NAN, purity = NAN;
    bool in_set = false;
};

struct Diagnostic {
    std::string quantity;
    double rhat, ess_bulk, ess_tail, mcse;
};

// The traced quantities drawn, in this order.
inline constexpr const char* kTraced[] = {"log_likelihood", "risk_sets", "sd"};
inline constexpr int kTracedCount = 3;

// Points kept per chain: the log-likelihood and the SD through a
// MinMaxThinner of this many runs, the number of risk sets as the means of at
// most kRiskSetBlocks blocks.
inline constexpr std::size_t kTraceBuckets = 1000;
inline constexpr std::size_t kRiskSetBlocks = 200;

struct ChainTrace {
    int chain = 0;
    svg::MinMaxThinner log_likelihood{kTraceBuckets}, sd{kTraceBuckets};
    svg::BlockMeans risk_sets{kRiskSetBlocks};
    // The kept points of kTraced[q].
    std::vector<svg::Point> points(int q) const;
    std::size_t rows = 0, counted = 0;
    // accept_* column -> sum and number of non-NA values over counted rows,
    // and over all rows (used when none is counted).
    std::map<std::string, std::pair<double, long>> accept_counted, accept_all;
};

struct FileResults {
    int index = 0;
    std::string name;
    // The trait's model, from the log's settings (binary_trait, the run's
    // model): the page shows only the quantities that are its parameters.
    TraitModel model = TraitModel::normal;
    // The line said at the end of the run for this file (the log's result
    // row), without its "tovik: NAME: "; "" when the log has none.
    std::string answer;
    std::map<std::string, std::string> summary;  // column -> text
    std::map<std::string, std::string> log;      // the log's `file` rows
    std::vector<PosteriorRow> posterior;         // run 0
    std::vector<double> permuted_p, permuted_q;  // P(nm>0) of runs 1 ... K, with and without empty sets
    std::vector<Inclusion> inclusion;            // sorted, highest first
    bool has_fwer = false;                       // the table has p_value_maxt_weak_fwer
    std::vector<Pair> pairs;
    std::vector<RiskSet> risksets;
    std::vector<CredibleRow> credible;  // in table order: by signal, then rank
    std::vector<ChainTrace> chains;
    // Sweeps of the trace: its first and last sample point, the last one
    // not counted and the first counted (-1: none).
    double first_sweep = -1, last_sweep = -1, last_uncounted = -1, first_counted = -1;
    std::vector<Diagnostic> diagnostics;
    std::vector<std::string> accept_columns;  // in the trace's order
};

struct JobResults {
    std::string prefix;
    std::vector<std::pair<std::string, std::string>> run;  // the log's `run` rows, in order
    std::vector<Setting> settings;
    std::vector<std::string> warnings;
    std::vector<std::string> answers;  // the log's result rows, in order
    std::vector<FileResults> files;    // in file_index order
    std::vector<std::string> read;     // the tables found
};

// Where the content of a table's final name is read from.
using TableSource = std::function<std::string(const std::string& final_path)>;

// Reads every table of `prefix` there is (each from source(its name), when
// given). Throws UserError "FILE:LINE: ..." for a malformed table, and
// "PREFIX: ..." when there is no table at all.
JobResults read_results(const std::string& prefix, const TableSource& source = {});

// A SNP mask code (1 ... 7) in words: "genotype 2 or 3".
std::string mask_words(int code);
// A risk-set definition of the risksets table ("snp3=6 & factor2>=4.31") in
// words: "snp3 genotype 2 or 3 and factor2 \u2265 4.31".
std::string definition_words(const std::string& definition);

}  // namespace tovik::report

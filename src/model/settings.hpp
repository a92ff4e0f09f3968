// Settings read once from the options file and the command line, then only
// read. One object per process, made in main and handed to every record.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovik {

namespace io {
struct PackedStudy;
}

// Probabilities of the three genotypes of one missing cell (0-based).
struct MissingProbability {
    int individual, snp;
    float p1, p2, p3;
};

// A study given by a reader (PLINK, VCF and tables) instead of the data
// file: the columns in the data file's layout (trait, SNP codes, factors,
// covariates) and the probabilities of missing cells, which take the place
// of the missing-genotype file.
struct PreparedStudy {
    std::vector<std::vector<float>> columns;
    std::vector<MissingProbability> missing;
    std::string source;  // named in warnings about the probabilities
    // Names of the individuals and SNPs for warnings about a cell; empty:
    // numbered from 0.
    std::vector<std::string> individual_ids, snp_names;
    std::vector<std::string> covariate_names;  // for errors about a covariate; empty: numbered from 1
    // The genotypes read packed for the fast sampler: `columns` then hold no
    // SNP column (the trait, the factors, the covariates), a record made
    // from them has empty SNP columns, and the genotypes, missing cells and
    // probabilities are in `packed`, which every fast study of the job
    // built from such a record shares.
    std::shared_ptr<const io::PackedStudy> packed;
    bool genotypes_packed() const { return packed != nullptr; }
};

// What the range, midrange, kappa and mean that scale the priors of the
// means are computed from: the trait, or the trait less the covariates'
// fitted effect (quantitative traits with covariates).
enum class RangeBasis : unsigned char { Trait, Adjusted };

// The lines of an options file; each has a row in kSettingRows below.
inline constexpr int kOptionLines = 28;

// The fields keep the written record's names, which its moves and readers
// use: `the_max_varians` is the largest SD, `start_varians` the starting
// SD, `var_change` the SD's step. The fast sampler takes them under its
// own names (fast::Study's max_sd, start_sd, sd_step).
struct Settings {
    std::string the_optionfile = "options.txt";
    std::string the_missingfile = "missinggtprobs.txt";
    std::string the_filename;
    std::shared_ptr<const PreparedStudy> prepared;  // read instead of the_filename

    // Options lines 1-5 and 20-28, as the driver hands them to the record.
    int nr_individuals = 0;       // line 1
    int nr_snp = 0;               // line 2
    int nr_env = 0;               // line 3
    int line4_plus_one = 1;       // line 4 + 1, unused
    int max_riskset = 1;          // line 5 + 1
    int binary_trait = 0;         // line 20
    int nr_permutations = 0;      // line 21
    int higher_mean = 0;          // line 22
    int nr_adjust = 0;            // line 23
    float range_low = 0;          // line 24
    float range_high = 0;         // line 25
    float range_coverage = 1;     // line 26
    float use_missing_file = 0;   // line 27, truncated and held as a float
    float missing_threshold = 0;  // line 28

    int min_riskset = 1;        // line 6 + 1
    int the_max_active = 1;     // line 7
    int the_min_active = 0;     // line 8
    float active_prior_p = 0;   // line 9
    float riskset_prior_p = 0;  // line 10
    float the_max_varians = 0;  // line 11
    float kappa_multi = 0;      // line 12
    bool use_midrange = false;  // line 13
    float start_varians = 0;    // line 14
    int print = 0;              // line 15
    int runtime = 0;            // line 16
    int das_burnin = 0;         // line 17
    int sample_rate = 1;        // line 18
    int mean_update_ratio = 0;  // line 19

    float var_change = 0.05f;

    // Where each options line's value came from, for the log: "default",
    // "FILE:LINE", "inputs", "--set" (or the option that chose the trait's
    // kind); empty where not known.
    std::array<std::string, kOptionLines> line_from{};
    // --prior-only: the likelihood is held constant, so the chain samples
    // the prior (per-run streams).
    bool prior_only = false;
    // --model logistic: a 0/1 trait with logit P(y = 1) = the slot's
    // intercept + the covariates' terms (the fast sampler).
    bool logistic = false;
    // Setting range_basis, and where it came from ("default", "inputs", "--set").
    RangeBasis range_basis = RangeBasis::Trait;
    std::string range_basis_from = "default";

    std::int32_t theseed = 0;
};

// How an options line is read and held.
enum class LineType : unsigned char {
    Integer,  // truncated toward zero; a value beyond 32 bits is an error
    Real,     // a 32-bit float
    Flag,     // held as on (nonzero) or off
    Unused,   // any number, never checked (line 4)
};

// How study inputs (--bfile, --vcf) reach a line, in the layer between the
// options file and --set.
enum class FromInputs : unsigned char {
    No,     // they say nothing
    Count,  // they fix it, above an options file (told of where that says
            // another nonzero value); --set on it is a command-line error
    Trait,  // the trait's kind: the first layer of trait_layers that says one
    Unset,  // only where neither an options file nor --set gives a value
            // (use_missing_file, when they carry genotype probabilities)
};

// One options line: how it is named, read, held and shown. The readers,
// --set, --list-settings, the log, the job's identity and the run header
// all go through these rows.
struct SettingRow {
    int line;          // options-file line, from 1
    const char* name;  // snake_case, for --set and the tables
    LineType type;
    const char* fallback;  // the value for study inputs without an options file
    const char* meaning;   // a few words, for --list-settings and the log
    const char* what;      // the value in an error message about it
    // Where the value is held: one of these is set (an Integer may be held
    // in a float), and `plus` is added to an integer as it is held.
    int Settings::*whole = nullptr;
    float Settings::*real = nullptr;
    bool Settings::*flag = nullptr;
    int plus = 0;
    FromInputs inputs = FromInputs::No;
    // The run header: the place of its line (from 1; 0: not printed), its
    // text before the value, or with `header_off` the whole line for a
    // nonzero value (`header`) and for zero (`header_off`). The texts are
    // the header as it has always been written, misspellings and all.
    int header_place = 0;
    const char* header = nullptr;
    const char* header_off = nullptr;
};

// The defaults of study inputs give 20,000 sweeps of which the first 5,000
// are burn-in, a sample every 10 sweeps (1,500 counted samples), 100
// permutation runs; the counts (lines 1-3 and 23) come from the inputs.
inline constexpr SettingRow kSettingRows[] = {
    {.line = 1,
     .name = "individuals",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "data lines per data file",
     .what = "the number of individuals",
     .whole = &Settings::nr_individuals,
     .inputs = FromInputs::Count,
     .header_place = 1,
     .header = "# individuals "},
    {.line = 2,
     .name = "snps",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "SNP columns",
     .what = "the number of SNPs",
     .whole = &Settings::nr_snp,
     .inputs = FromInputs::Count,
     .header_place = 2,
     .header = "# SNPs "},
    {.line = 3,
     .name = "factors",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "environmental-factor columns",
     .what = "the number of environmental factors",
     .whole = &Settings::nr_env,
     .inputs = FromInputs::Count,
     .header_place = 3,
     .header = "# environmental factors "},
    {.line = 4,
     .name = "unused",
     .type = LineType::Unused,
     .fallback = "0",
     .meaning = "no effect",
     .what = "line 4",
     .whole = &Settings::line4_plus_one,
     .plus = 1},
    {.line = 5,
     .name = "max_risk_sets",
     .type = LineType::Integer,
     .fallback = "3",
     .meaning = "maximum number of risk sets besides the baseline set",
     .what = "the maximum number of risk sets",
     .whole = &Settings::max_riskset,
     .plus = 1,
     .header_place = 5,
     .header = "# maximum number of risk sets "},
    {.line = 6,
     .name = "min_risk_sets",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "minimum number of risk sets besides the baseline set",
     .what = "the minimum number of risk sets",
     .whole = &Settings::min_riskset,
     .plus = 1,
     .header_place = 6,
     .header = "# minimun number of risk sets "},
    {.line = 7,
     .name = "max_conditions",
     .type = LineType::Integer,
     .fallback = "2",
     .meaning = "maximum number of conditions in one risk set",
     .what = "the maximum number of active parameters",
     .whole = &Settings::the_max_active,
     .header_place = 7,
     .header = "# maximum number of active parameters "},
    {.line = 8,
     .name = "min_conditions",
     .type = LineType::Integer,
     .fallback = "1",
     .meaning = "minimum number of conditions (header only)",
     .what = "the minimum number of active parameters",
     .whole = &Settings::the_min_active,
     .header_place = 8,
     .header = "# minimun number of active parameters "},
    {.line = 9,
     .name = "conditions_prior",
     .type = LineType::Real,
     .fallback = "0.5",
     .meaning = "prior parameter of the number of conditions",
     .what = "the prior parameter",
     .real = &Settings::active_prior_p,
     .header_place = 9,
     .header = "# prior for the number of active components "},
    {.line = 10,
     .name = "risk_sets_prior",
     .type = LineType::Real,
     .fallback = "0.5",
     .meaning = "prior parameter of the number of risk sets",
     .what = "the prior parameter",
     .real = &Settings::riskset_prior_p,
     .header_place = 10,
     .header = "# prior for the number of risk sets "},
    {.line = 11,
     .name = "max_sd",
     .type = LineType::Real,
     .fallback = "10",
     .meaning = "maximum residual standard deviation",
     .what = "the maximum sd",
     .real = &Settings::the_max_varians,
     .header_place = 11,
     .header = "# the maximum sd "},
    {.line = 12,
     .name = "kappa_multiplier",
     .type = LineType::Real,
     .fallback = "1",
     .meaning = "multiplier of the prior precision of the means",
     .what = "the kappa multiplier",
     .real = &Settings::kappa_multi,
     .header_place = 12,
     .header = "# kappa multiplied by "},
    {.line = 13,
     .name = "use_midrange",
     .type = LineType::Flag,
     .fallback = "0",
     .meaning = "prior of the means centred on the trait midrange (1) or mean (0)",
     .what = "the midrange flag",
     .flag = &Settings::use_midrange,
     .header_place = 13,
     .header = "# midrange used as xi",
     .header_off = "# the imperical mean used as xi"},
    {.line = 14,
     .name = "start_sd",
     .type = LineType::Real,
     .fallback = "0",
     .meaning = "starting standard deviation (0: drawn per run)",
     .what = "the start sd",
     .real = &Settings::start_varians,
     .header_place = 14,
     .header = "# the start varians "},
    {.line = 15,
     .name = "print_level",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "optional standard-output lines",
     .what = "the print level",
     .whole = &Settings::print},
    {.line = 16,
     .name = "run_time",
     .type = LineType::Integer,
     .fallback = "20000",
     .meaning = "last sweep of a run",
     .what = "the run time",
     .whole = &Settings::runtime,
     .header_place = 16,
     .header = "# the run time "},
    {.line = 17,
     .name = "burn_in",
     .type = LineType::Integer,
     .fallback = "5000",
     .meaning = "samples after this sweep are counted",
     .what = "the burn-in",
     .whole = &Settings::das_burnin,
     .header_place = 15,
     .header = "# the burnin "},
    {.line = 18,
     .name = "sample_rate",
     .type = LineType::Integer,
     .fallback = "10",
     .meaning = "sweeps between samples",
     .what = "the sample rate",
     .whole = &Settings::sample_rate,
     .header_place = 17,
     .header = "# the sample rate "},
    {.line = 19,
     .name = "mean_update_ratio",
     .type = LineType::Integer,
     .fallback = "2",
     .meaning = "SD-and-mean update pairs per sweep",
     .what = "the mean update ratio",
     .whole = &Settings::mean_update_ratio},
    {.line = 20,
     .name = "binary_trait",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "0/1 trait with a Bernoulli likelihood",
     .what = "the binary-trait flag",
     .whole = &Settings::binary_trait,
     .inputs = FromInputs::Trait},
    {.line = 21,
     .name = "permutations",
     .type = LineType::Integer,
     .fallback = "100",
     .meaning = "permutation runs after the unpermuted run",
     .what = "the number of permutations",
     .whole = &Settings::nr_permutations},
    {.line = 22,
     .name = "higher_mean",
     .type = LineType::Integer,
     .fallback = "1",
     .meaning = "risk-set means at or above the baseline mean",
     .what = "the higher-mean flag",
     .whole = &Settings::higher_mean,
     .header_place = 19,
     .header = "# higher mean for risk sets",
     .header_off = "# The mean are not assumed to be higher"},
    {.line = 23,
     .name = "covariates",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "adjustment covariates (last columns)",
     .what = "the number of adjustment covariates",
     .whole = &Settings::nr_adjust,
     .inputs = FromInputs::Count,
     .header_place = 4,
     .header = "# adjustment "},
    {.line = 24,
     .name = "range_low",
     .type = LineType::Real,
     .fallback = "0",
     .meaning = "fixed trait range, low end",
     .what = "the fixed trait range",
     .real = &Settings::range_low},
    {.line = 25,
     .name = "range_high",
     .type = LineType::Real,
     .fallback = "0",
     .meaning = "fixed trait range, high end",
     .what = "the fixed trait range",
     .real = &Settings::range_high},
    {.line = 26,
     .name = "range_coverage",
     .type = LineType::Real,
     .fallback = "1",
     .meaning = "central fraction of trait values that sets the range",
     .what = "the trait range coverage",
     .real = &Settings::range_coverage},
    // Held as a float, as the record has always taken it.
    {.line = 27,
     .name = "use_missing_file",
     .type = LineType::Integer,
     .fallback = "0",
     .meaning = "read the missing-genotype file",
     .what = "the missing-genotype-file flag",
     .real = &Settings::use_missing_file,
     .inputs = FromInputs::Unset},
    {.line = 28,
     .name = "missing_threshold",
     .type = LineType::Real,
     .fallback = "0.9",
     .meaning = "probability above which the file fixes a genotype",
     .what = "the missing threshold",
     .real = &Settings::missing_threshold},
};

// Row k is line k + 1, one row a line, each held in one place; the header
// places run 1, 2, ... without a gap (kHeaderSeedPlace is the seed's), and a
// line shown by on and off texts has both.
inline constexpr int kHeaderSeedPlace = 18;
constexpr bool setting_rows_in_order() {
    int k = 0, places = 0, place_sum = 0;
    for (const SettingRow& r : kSettingRows) {
        const int held = (r.whole != nullptr) + (r.real != nullptr) + (r.flag != nullptr);
        if (r.line != ++k || held != 1) return false;
        if ((r.header_place != 0) != (r.header != nullptr) || (r.header_off && !r.header)) return false;
        if (r.flag && r.header && !r.header_off) return false;
        if (r.header_place == kHeaderSeedPlace || r.header_place < 0) return false;
        if (r.header_place) ++places, place_sum += r.header_place;
        for (const SettingRow& o : kSettingRows)
            if (&o != &r && r.header_place && o.header_place == r.header_place) return false;
    }
    // The smallest distinct places but the seed's are the only ones of this sum.
    const int n = places + 1;
    return k == kOptionLines && place_sum == n * (n + 1) / 2 - kHeaderSeedPlace && n >= kHeaderSeedPlace;
}
static_assert(setting_rows_in_order(), "kSettingRows: one row per options line, in line order");

// The row of options line 1 .. kOptionLines (unchecked).
constexpr const SettingRow& setting_row(int line) { return kSettingRows[line - 1]; }

}  // namespace tovik

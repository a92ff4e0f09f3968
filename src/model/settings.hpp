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

struct Settings {
    std::string the_optionfile = "options.txt";
    std::string the_missingfile = "missinggtprobs.txt";
    std::string the_filename;
    std::shared_ptr<const PreparedStudy> prepared;  // read instead of the_filename

    // Options lines 1-5 and 20-28, as the driver hands them to the record.
    int nr_individuals = 0;      // line 1
    int nr_snp = 0;              // line 2
    int nr_env = 0;              // line 3
    int line4_plus_one = 1;      // line 4 + 1, unused
    int max_riskset = 1;         // line 5 + 1
    int binary_trait = 0;        // line 20
    int nr_permutations = 0;     // line 21
    int higher_mean = 0;         // line 22
    int nr_adjust = 0;           // line 23
    float range_low = 0;         // line 24
    float range_high = 0;        // line 25
    float range_coverage = 1;    // line 26
    float use_missing_file = 0;  // line 27, truncated and held as a float
    float missing_threshold = 0; // line 28

    int min_riskset = 1;         // line 6 + 1
    int the_max_active = 1;      // line 7
    int the_min_active = 0;      // line 8
    float active_prior_p = 0;    // line 9
    float riskset_prior_p = 0;   // line 10
    float the_max_varians = 0;   // line 11
    float kappa_multi = 0;       // line 12
    bool use_midrange = false;   // line 13
    float start_varians = 0;     // line 14
    int print = 0;               // line 15
    int runtime = 0;             // line 16
    int das_burnin = 0;          // line 17
    int sample_rate = 1;         // line 18
    int mean_update_ratio = 0;   // line 19

    float var_change = 0.05f;

    // Where each options line's value came from, for the log: "default",
    // "FILE:LINE", "inputs", "--set" (or the option that chose the trait's
    // kind); empty where not known.
    std::array<std::string, 28> line_from{};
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

}  // namespace tovik

// The study as the fast sampler reads it: built once, read-only, shared by
// every run and chain of the study (threads and ranks alike). Genotypes are
// packed two bits a code; each factor keeps its individuals in the order of
// its values, so that the individuals a threshold keeps are a prefix or a
// suffix of that order; the trait and the covariates are plain arrays.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/packed_genotypes.hpp"
#include "io/packed_study.hpp"
#include "model/matrix.hpp"

namespace tovik::fast {

inline constexpr int kSlots = Matrix::RISK_SET_CAPACITY;

struct Study {
    // The study as read (after the missing-genotype file), with the
    // settings it was read under: the one way a study is made, whatever
    // read it. Nothing of a chain on it is read. Throws UserError on a
    // genotype cell other than 0 .. 3.
    Study(const StudyData& study, const Settings& set);
    // That of a classic record, with the record's settings.
    explicit Study(const Matrix& record) : Study(record, record.set) {}
    // The study of a packed reading: its genotypes (shared with it, unless
    // the record's missing-genotype rule fixes cells by their
    // probabilities: then a copy), with its missing cells' probabilities
    // under that rule where the record's settings use them; the trait,
    // factors, covariates, settings and constants from `tables`, a record
    // of the same study, of which no genotype column is read (it may hold
    // none). Throws std::invalid_argument when the two differ in size.
    Study(std::shared_ptr<const io::PackedStudy> packed, const StudyData& tables, const Settings& set);
    Study(std::shared_ptr<const io::PackedStudy> packed, const Matrix& tables)
        : Study(std::move(packed), tables, tables.set) {}

    std::int64_t n = 0;  // individuals
    int nr_snp = 0, nr_env = 0, nr_adjust = 0;
    int P = 0;  // parameters: SNPs, then factors

    // The genotype codes, 0 where missing (those of a packed reading may be
    // shared with it).
    const io::PackedGenotypes& genotypes() const { return *genotypes_; }
    // The study a permutation run starts from: `read` with run 0's imputed
    // codes (one per missing cell of `read`, in its order) as observed
    // genotypes; no cell is missing in it.
    Study(const Study& read, const std::vector<std::uint8_t>& imputed);

    // Missing cells, SNP by SNP (those of SNP s are cells snp_cells[k] ..
    // snp_cells[k + 1] - 1 of the k-th SNP in missing_snps), individuals
    // ascending. The cells with cumulative probabilities (where the
    // missing-genotype file gave some) are prob_cells, ascending, with
    // cell_prob[j] those of cell prob_cells[j].
    std::vector<int> missing_snps;
    std::vector<std::int64_t> snp_cells;
    std::vector<std::int32_t> cell_individual;
    std::vector<std::int64_t> prob_cells;
    std::vector<std::array<float, 3>> cell_prob;
    // Missing cells without probabilities, and the first of them by
    // individual and then SNP (for the warning the record gives on them).
    std::int64_t uncovered = 0;
    int first_uncovered_individual = 0, first_uncovered_snp = 0;
    // Index of SNP s in missing_snps, or -1.
    int missing_index(int s) const;
    // The first entry of prob_cells at or after cell c.
    std::size_t prob_at_or_after(std::int64_t c) const;
    // Bytes held by the genotypes and the missing cells.
    std::size_t genotype_bytes() const;
    // Per SNP, the individuals whose code is 1, 2 and 3 (3 a SNP): they do
    // not depend on the trait, so every run of the study shares them.
    // Counted on the first call (by whichever thread; the others wait).
    const std::vector<std::int32_t>& class_counts() const;

    // Factor e: the individuals with a value (not NaN) in ascending order of
    // value, and those values.
    std::vector<std::vector<std::int64_t>> factor_order;
    std::vector<std::vector<float>> factor_sorted;
    std::vector<float> env_min, env_max;

    std::vector<float> trait;                   // as read
    std::vector<std::vector<float>> covariate;  // column j: covariate j of every individual

    // Model constants and settings.
    float trait_min = 0, trait_max = 0, average_mean = 0, midrange = 0, kappa = 0;
    TraitPriors trait_priors() const { return {trait_min, trait_max, midrange, kappa, average_mean}; }
    int max_active = 0, max_riskset = 0, min_riskset = 1, higher_mean = 0, binary = 0;
    bool allow_four = false;
    bool use_midrange = false, use_missing_file = false;
    bool prior_only = false;  // the likelihood held constant: the chain samples the prior
    bool logistic = false;    // --model logistic (fast/logistic_model.hpp)
    // The residual SD: its largest value, the step of its proposals and its
    // start (options lines 11 and 14 and Settings::var_change; Settings
    // keeps the names the options lines have always had there).
    float max_sd = 0, sd_step = 0.05f, start_sd = 0;
    int mean_update_ratio = 0;
    std::string filename, optionfile;

    // Natural logarithms of the priors, in double for any number of
    // parameters: of j slots (min_riskset .. max_riskset; -inf elsewhere)
    // and of k conditions (1 .. max_active).
    std::vector<double> log_prior_slots, log_prior_conditions;
    // log C(P, k).
    double log_choose(int k) const;
    // log(prior[to] / prior[from]) of the number of slots; 0 where either
    // count lies below the minimum (the prior is not defined there).
    double log_slot_prior_ratio(int from, int to) const;

private:
    std::shared_ptr<const io::PackedGenotypes> genotypes_;
    struct ClassCounts {
        std::once_flag once;
        std::vector<std::int32_t> counts;
    };
    // Fresh for every study of its own codes (a copy of the same codes may
    // share it).
    std::shared_ptr<ClassCounts> class_counts_ = std::make_shared<ClassCounts>();
    // Finds the missing cells of every SNP in the codes, with their
    // probabilities in `prob` (by i * nr_snp + s).
    void find_missing_cells(const std::unordered_map<std::int64_t, std::array<float, 3>>& prob);
    // Everything but the genotypes and missing cells.
    void take_tables(const StudyData& m, const Settings& set);
    // Cell of individual i at SNP s (the SNP being filled), with its
    // cumulative probabilities or none.
    void add_missing_cell(std::int64_t i, int s, const std::array<float, 3>* prob);
};

}  // namespace tovik::fast

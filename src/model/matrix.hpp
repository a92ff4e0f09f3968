// The model record: one study as read (model/study_data.hpp) and the classic
// chain's state on it (model/classic_state.hpp), current under the plain
// names and proposed under `p_` names, with the functions of the classic
// engine on them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/classic_state.hpp"
#include "model/study_data.hpp"
#include "model/settings.hpp"
#include "model/shared_column.hpp"
#include "model/trait_priors.hpp"
#include "util/console.hpp"
#include "util/rng.hpp"

namespace tovik {

// A missing cell's genotype probabilities (1, 2, 3) against the threshold of
// the missing-genotype file: the genotype whose probability is above it
// (code 1 .. 3, the first such), or code 0 and the cumulative probabilities
// the cell is redrawn from.
struct MissingResolution {
    int code = 0;
    std::array<float, 3> cumulative{};
};
MissingResolution resolve_missing(float p1, float p2, float p3, float threshold);

// Everything a record holds: the study it was made from and a classic chain
// on it, with the caches of the chain's inner loop. Copies share the
// study's columns.
struct MatrixData : StudyData, ClassicState {
    // Writes and reads the chain state (model/matrix_state.cpp).
    friend struct MatrixStateAccess;

protected:
    std::vector<int> order_scratch_;
    std::vector<float> missing_old_;
    struct AdjustCache {
        std::vector<float> coef;
        std::vector<float> term;
        bool valid = false;
    };
    AdjustCache adjust_cache_[2];
    int adjust_cache_next_ = 0;

    // Residual sums of earlier likelihoods with the inputs they came from
    // (per individual: slot, trait, adjustment term; per slot: the mean) and
    // the running sum at the start of every block of individuals. A new sum
    // whose inputs agree with an entry's up to some block starts there; one
    // that agrees everywhere is the entry's total. See likelihood.cpp.
    struct SumEntry {
        std::vector<std::uint8_t> slot;
        std::vector<float> trait;
        std::vector<float> term;    // read only when has_term
        std::vector<double> start;  // running sum before each block
        std::uint32_t mean_bits[RISK_SET_CAPACITY] = {};
        double total = 0.0;
        int binary = 0;
        bool has_term = false;
        bool valid = false;
    };
    SumEntry sums_[2];
    int sums_current_ = 0;   // the entry of the committed state, as far as known
    int sums_pending_ = -1;  // the entry of the last likelihood, until accept or reject
};

class Matrix : public MatrixData {
public:
    // Nonzero `four` allows genotype mask 4. The record keeps references to
    // the generator, the settings and the console for its whole life.
    Matrix(int four, Rng& rg, const Settings& settings, Console& console);

    // --- construction, data file and ranges
    void make(int nr_ind, int nr_env_, int nr_snp_, int run_length, int mean_ratio, int unused, int max_active_,
              int nr_perm, int higher_mean_, int max_riskset_, int nr_adjust_, float range_low_, float range_high_,
              float range_coverage_, int binary_trait_);
    // make with the sizes and settings of the options, in the driver's order.
    void make_from_settings();
    void delete_matrix();
    // The factors' ranges, and the trait's from range_basis_column() (its
    // lines printed as the print level says).
    void generate_max_min();
    // The column whose range, midrange, kappa and mean scale the priors of
    // the means: the trait, or with range_basis adjusted (a quantitative
    // trait with covariates) y - sum_k b_k x_k, b the least-squares
    // coefficients of the trait on an intercept and the covariates as the
    // likelihood uses them (not centred).
    std::vector<float> range_basis_column() const;
    // That column for the trait values `y` in place of the record's.
    std::vector<float> range_basis_of(std::vector<float> y) const;
    // The fixed range, coverage and kappa multiplier of this record, with
    // the file names its errors name.
    TraitRange trait_range() const;
    // The range, midrange, kappa and mean the record would take for the
    // trait values `y` (range_basis included), the record unchanged.
    TraitPriors trait_priors_of(std::vector<float> y) const;
    // The trait column, the covariate columns, and the covariates' names
    // (empty unless study inputs give them), as the null-model fits take them.
    std::vector<float> trait_values() const;
    std::vector<std::vector<float>> covariate_columns() const;
    std::vector<std::string> covariate_names() const;
    // The trait's range, midrange, kappa and mean from `basis`; the range
    // lines are printed when `print` and the print level is not 0.
    void trait_priors_from(const std::vector<float>& basis, bool print);

    // --- priors
    void calc_binom();
    void calc_prior_nr_riskset();
    void calc_prior_nr_active();
    void calc_prior_nr_active_dist();
    float prior_nr_active_ratio(int a, int b) const;

    // --- missing genotypes and permutation
    void calc_maf();
    void open_missingfile(float threshold);
    // The rule of the missing-genotype file for cells given by a reader: a
    // genotype whose probability is above the threshold is taken as observed,
    // the others are redrawn from their probabilities. `source` names where
    // they came from in warnings.
    void apply_missing_probabilities(const std::vector<MissingProbability>& cells, float threshold,
                                     const std::string& source);
    // The warning on `uncovered` missing cells without probabilities (the
    // first: individual first_i at SNP first_s), from `source`.
    void warn_uncovered(const std::string& source, std::int64_t uncovered, int first_i, int first_s) const;
    // The warning that SNP s has no genotype at all (imputed with allele
    // frequency 0.5).
    void warn_no_genotype(int s) const;
    void update_missing(int snp);
    void update_missing_fP(int snp);
    void perm_matrix();
    // A residual permutation: the trait becomes fitted + residuals in the
    // order of a permutation drawn as perm_matrix draws its own.
    void permute_residuals(const std::vector<double>& fitted, const std::vector<double>& residuals);
    // A null-model draw from this record's generator: a 0/1 trait becomes 1
    // with probability fitted_i, a quantitative one fitted_i + sd e_i, e_i
    // standard normal, individual by individual; then the trait's range,
    // midrange, kappa and mean are computed from the drawn trait as from the
    // one read (range_basis included), without printing.
    void draw_null_trait(const std::vector<double>& fitted, double sd);

    // --- assignment, likelihood, acceptance
    void generate_p_riskset();
    int check_env();
    void calc_p_likelihood();
    bool test(float r);
    void accept();
    void reject();
    void generate_parameters(int unused);

    // Literal forms of the two inner-loop operations, kept for checking the
    // fast forms and for states the fast forms do not cover.
    void generate_p_riskset_reference();
    double likelihood_sum_reference() const;

    // --- moves
    void update_snp_one();
    void new_snp(int slot, int parameter);
    void update_env_one(int slot, int parameter);
    void move_active_risk_parameters();
    void update_active_risk_parameters();
    void update_riskset_nr();
    void create_riskset();
    void delete_riskset();
    void update_mean_normal(int chosen);
    int order(int k) const;
    void update_varians(float step);
    void update_adjust(float step);

    // --- reports
    int true_nr_riskset();
    void calc_mean(float* out);
    void print_sample(int t);
    void print_active_risk_parameters(int unused);
    void print_var() const;

    // Whether the SNP columns hold the genotypes: not in a light record,
    // made from study inputs whose genotypes were read packed for the fast
    // sampler (its SNP columns are empty; everything else is there).
    bool holds_genotypes() const;
    // Bytes held by the data columns and the SNP codes.
    std::size_t data_bytes() const;

    // --- data access (data and column: StudyData)
    void set_data(int i, int c, float v);
    // Index of parameter q in slot s in the parameter-by-slot tables.
    int pq(int q, int s) const { return s * nr_parameters + q; }
    // Index of list position k of slot s in the condition lists.
    int lk(int k, int s) const { return s * list_stride + k; }

    // A record for another run of the same study: the same data, priors and
    // state, drawing from `rg` and writing to `console`.
    Matrix(const Matrix& other, Rng& rg, Console& console);
    Matrix(const Matrix&) = default;

    // Takes the SNP columns of `other`, a run of the same study, as observed
    // genotypes.
    void adopt_genotypes(const Matrix& other);

    Rng& rg;
    const Settings& set;
    Console& con;

private:
    void read_data_file();
    void take_input_columns();
    void fill_genotype_codes();
    void impute_from_maf(int i, int s);
    // Whether warnings name a cell's individual and SNP (study inputs), not
    // their numbers from 0.
    bool named_cells() const;
    template <class Draw>
    void redraw_missing(int snp, Draw draw);
    bool snp_mask_met(int code, float g, bool& fatal_missing);
    // Ends the run: the prior of the means does not reach slot k's region.
    [[noreturn]] void mean_prior_misses(int k, float centre, float sd) const;
    // Adjustment term of every individual for the given coefficients, cached.
    const float* adjust_terms(const std::vector<float>& coef);
    float adjustment_term(int i, const std::vector<float>& coef) const;

    // prior_nr_riskset[to] / prior_nr_riskset[from] as a float.
    float riskset_prior_ratio(int from, int to) const;
    // Probability of proposing one particular set of k conditions in a birth.
    float reverse_birth_probability(int k) const;
    // 1 .. count in a random order from a seed drawn now, or in order
    // without a draw; valid until the next call.
    const int* permutation(int count, bool identity);

    double residual_sum(const float* term);
};

}  // namespace tovik

/*
 * Sets up, copies, changes and releases the model record. make fixes the sizes, allocates the
 * tables, reads the columns and then derives the ranges and priors from them, so the later steps
 * depend on the earlier ones. Further runs of a study start from the copying constructor and can
 * take over another run's SNP columns. set_data writes a single cell and keeps the genotype codes
 * and cached adjustment terms consistent with the columns.
 */
#include "model/matrix.hpp"

#include <algorithm>

namespace tovik {

Matrix::Matrix(int four, Rng& g, const Settings& s, Console& c) : rg(g), set(s), con(c) { allow_four = four != 0; }

// The settings reference comes from `other`, so both records read the same Settings object, while
// chain state and caches are copied with MatrixData.
Matrix::Matrix(const Matrix& other, Rng& g, Console& c) : MatrixData(other), rg(g), set(other.set), con(c) {}

// Values and codes are taken together so that they agree. The slot assignment, missing_ind and maf
// still belong to the old genotypes until generate_parameters starts a chain. Both records need
// the same nr_snp.
void Matrix::adopt_genotypes(const Matrix& other) {
    for (int s = 0; s < nr_snp; ++s) {
        cols_[static_cast<std::size_t>(1 + s)] = other.cols_[static_cast<std::size_t>(1 + s)];
        geno_[static_cast<std::size_t>(s)] = other.geno_[static_cast<std::size_t>(s)];
    }
}

void Matrix::make(int nr_ind, int nr_env_, int nr_snp_, int /*run_length*/, int /*mean_ratio*/, int /*unused*/,
                  int max_active_, int /*nr_perm*/, int higher_mean_, int max_riskset_, int nr_adjust_,
                  float range_low_, float range_high_, float range_coverage_, int binary_trait_) {
    nr_individuals = nr_ind;
    nr_env = nr_env_;
    nr_snp = nr_snp_;
    max_active = max_active_;
    higher_mean = higher_mean_;
    max_riskset = max_riskset_;
    nr_adjust = nr_adjust_;
    range_low = range_low_;
    range_high = range_high_;
    range_coverage = range_coverage_;
    binary_trait = binary_trait_;
    nr_traits = 1;
    trait_column = 0;
    range_column = 0;
    // The 1 is the trait. With 3 SNPs, 2 factors and 1 covariate there are 7 columns: trait 0,
    // SNPs 1 to 3, factors 4 and 5, covariate 6.
    nr_columns = nr_env + nr_snp + nr_adjust + 1;
    // Covariates are not counted: they enter through `adjust` and never define a slot.
    nr_parameters = nr_env + nr_snp;
    // At least 1, so the condition lists keep an entry per slot when max_active is 0.
    list_stride = std::max(max_active, 1);

    const auto n = static_cast<std::size_t>(nr_individuals);
    const auto P = static_cast<std::size_t>(nr_parameters);
    const std::size_t S = RISK_SET_CAPACITY;

    cols_.assign(static_cast<std::size_t>(nr_columns), {});
    geno_.assign(static_cast<std::size_t>(nr_snp), {});
    missing_ind.assign(static_cast<std::size_t>(nr_snp), {});
    nr_missing.assign(static_cast<std::size_t>(nr_snp), 0);
    maf.assign(static_cast<std::size_t>(nr_snp), 0.0f);
    missing_gt_prob.clear();
    adjust.assign(static_cast<std::size_t>(nr_adjust), 0.0f);
    p_adjust.assign(static_cast<std::size_t>(nr_adjust), 0.0f);
    // Sized for the full slot capacity, not max_riskset. With 5 parameters, parameter 2 of slot 3
    // is at 3 * 5 + 2 = 17.
    risk_parameters.assign(P * S, 0.0f);
    p_risk_parameters.assign(P * S, 0.0f);
    active.assign(P * S, 0);
    p_active.assign(P * S, 0);
    env_max.assign(static_cast<std::size_t>(nr_env), 0.0f);
    env_min.assign(static_cast<std::size_t>(nr_env), 0.0f);
    order_scratch_.assign(std::max(P, static_cast<std::size_t>(list_stride)) + 1, 0);
    mean.assign(S, 0.0f);
    p_mean.assign(S, 0.0f);
    nr_active.assign(S, 0);
    p_nr_active.assign(S, 0);
    binom_count.assign(static_cast<std::size_t>(max_active) + 2, 0);
    active_risk_parameters.assign(static_cast<std::size_t>(list_stride) * S, 0);
    p_active_risk_parameters.assign(static_cast<std::size_t>(list_stride) * S, 0);
    // Indexed by the count itself, so a max_riskset of 8 needs nine entries, 0 to 8.
    prior_nr_riskset.assign(static_cast<std::size_t>(max_riskset) + 1, 0.0f);
    prior_nr_active.assign(static_cast<std::size_t>(max_active) + 1, 0.0f);
    prior_nr_active_dist.assign(static_cast<std::size_t>(max_active) + 1, 0.0f);
    // Cached terms are matched by coefficients alone, so terms from earlier columns would be
    // reused after a second make. The entries in sums_ need no reset, because residual_sum
    // compares their inputs by value.
    for (auto& cache : adjust_cache_) cache = AdjustCache{};

    // Tables per individual only once the file has shown that many lines.
    read_data_file();
    trait.assign(n, 0.0f);
    riskset.assign(n, 0);
    p_riskset.assign(n, 0);
    calc_binom();
    generate_max_min();
    calc_prior_nr_riskset();
    calc_prior_nr_active();
    calc_prior_nr_active_dist();
}

void Matrix::make_from_settings() {
    const Settings& s = set;
    make(s.nr_individuals, s.nr_env, s.nr_snp, s.runtime, s.mean_update_ratio, s.line4_plus_one, s.the_max_active,
         s.nr_permutations, s.higher_mean, s.max_riskset, s.nr_adjust, s.range_low, s.range_high, s.range_coverage,
         s.binary_trait);
}

// Empties the tables but leaves the sizes as they were, so make must run again before the record
// is used.
void Matrix::delete_matrix() {
    // Swapping with an empty temporary gives the memory back; clear() would keep a vector's
    // capacity.
    auto release = [](auto& v) { std::decay_t<decltype(v)>().swap(v); };
    release(cols_);
    release(geno_);
    for (auto& e : sums_) e = SumEntry{};
    release(order_scratch_);
    release(missing_old_);
    release(missing_ind);
    release(nr_missing);
    release(maf);
    release(missing_gt_prob);
    release(active);
    release(p_active);
    release(risk_parameters);
    release(p_risk_parameters);
    release(binom_count);
    release(trait);
    release(env_max);
    release(env_min);
    release(mean);
    release(p_mean);
    release(riskset);
    release(p_riskset);
    release(nr_active);
    release(p_nr_active);
    release(active_risk_parameters);
    release(p_active_risk_parameters);
    release(adjust);
    release(p_adjust);
    release(prior_nr_riskset);
    release(prior_nr_active);
    release(prior_nr_active_dist);
    for (auto& cache : adjust_cache_) cache = AdjustCache{};
}

namespace {
// Compares exactly: 1, 2 and 3 keep their number, and anything else, such as 1.5 or NaN, becomes
// 0.
std::uint8_t genotype_code(float g) {
    if (g == 1.0f) return 1;
    if (g == 2.0f) return 2;
    if (g == 3.0f) return 3;
    return 0;
}
}  // namespace

// Ranges and trait priors are not recomputed here, and the chain's own `trait` copy does not
// change.
void Matrix::set_data(int i, int c, float v) {
    cols_[static_cast<std::size_t>(c)].set(static_cast<std::size_t>(i), v);
    if (c >= 1 && c <= nr_snp)
        geno_[static_cast<std::size_t>(c - 1)].set(static_cast<std::size_t>(i), genotype_code(v));
    // Covariates start right after the factors: with 3 SNPs and 2 factors, from column 6. The
    // cache does not look at covariate values, so without this adjust_terms would return terms of
    // the old ones.
    if (c > nr_snp + nr_env) {
        for (auto& cache : adjust_cache_) cache.valid = false;
    }
}

}  // namespace tovik

// The study a record is made from, apart from any chain on it: its sizes
// and model settings, its columns, the probabilities of its missing cells,
// the factors' ranges and the constants that scale the priors. Both
// engines are built from it: the classic record holds one with its chain
// state beside it (model/classic_state.hpp), and the fast sampler's study
// is made from one (fast/study.hpp). Copies share the columns.
//
// The field names are the record's own, which the moves, the reports and
// the chain-state bytes (model/matrix_state.cpp) use.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/shared_column.hpp"

namespace tovik {

struct StudyData {
    static constexpr int RISK_SET_CAPACITY = 15;

    // Sizes and settings
    int nr_individuals = 0;
    int nr_columns = 0;  // trait, SNPs, factors, covariates
    int nr_env = 0;
    int nr_snp = 0;
    int nr_traits = 1;
    int nr_adjust = 0;
    int trait_column = 0;
    int nr_parameters = 0;  // nr_snp + nr_env
    int max_active = 0;
    int higher_mean = 0;
    int range_column = 0;
    int max_riskset = 0;
    int binary_trait = 0;
    bool allow_four = false;
    float range_low = 0, range_high = 0, range_coverage = 1;

    // Cumulative genotype probabilities by missing cell (i * nr_snp + s),
    // from the missing-genotype file or the study inputs.
    std::unordered_map<std::int64_t, std::array<float, 3>> missing_gt_prob;

    // The factors' ranges; the trait's range, its midrange, kappa and mean
    // (a null-model draw computes them again for the trait it draws).
    std::vector<float> env_max, env_min;
    float trait_max = 0, trait_min = 0;
    float average_mean = 0, midrange = 0, kappa = 0;

    // The priors of the numbers of conditions and of slots.
    std::vector<int> binom_count;
    std::vector<float> prior_nr_riskset, prior_nr_active, prior_nr_active_dist;

    // Column c of individual i (column-major storage): the trait, the SNP
    // codes 1 .. nr_snp, the factors, the covariates.
    float data(int i, int c) const { return cols_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]; }
    const float* column(int c) const { return cols_[static_cast<std::size_t>(c)].data(); }

protected:
    std::vector<SharedColumn<float>> cols_;
    std::vector<SharedColumn<std::uint8_t>> geno_;  // SNP codes 1, 2, 3; 0 for any other value
};

}  // namespace tovik

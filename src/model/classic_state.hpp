// The classic chain's state on a study (model/study_data.hpp): the current
// state under the plain names and the proposed one under `p_` names, with
// the acceptance counts and the missing cells it redraws. Everything here
// is written to a checkpoint (model/matrix_state.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/move_kinds.hpp"

namespace tovik {

struct ClassicState {
    // Proposals decided by `test` and how many were accepted, by the kind
    // set in `move_kind` when they were made.
    MoveKind move_kind = MoveKind::refresh;
    KindCounts proposed{}, accepted{};

    // Missing genotypes, found again by every start of a run (calc_maf).
    std::vector<std::vector<int>> missing_ind;  // per SNP, ascending individuals
    std::vector<int> nr_missing;                // per SNP
    std::vector<float> maf;                     // per SNP

    // Parameter-by-slot tables are slot-major (Matrix::pq), the condition
    // lists list_stride to a slot (Matrix::lk).
    std::vector<int> active, p_active;
    std::vector<float> risk_parameters, p_risk_parameters;
    std::vector<float> trait;  // the trait column as the chain started (generate_parameters)
    std::vector<float> mean, p_mean;
    float like = 0, p_like = 0;
    std::vector<std::uint8_t> riskset, p_riskset;
    std::vector<int> nr_active, p_nr_active;
    std::vector<int> active_risk_parameters, p_active_risk_parameters;
    float sd = 0, p_sd = 0;
    int nr_riskset = 0, p_nr_riskset = 0;
    std::vector<float> adjust, p_adjust;
    int iteration = 0;
    int list_stride = 1;  // max(max_active, 1)
};

}  // namespace tovik

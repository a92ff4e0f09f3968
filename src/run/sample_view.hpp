// What an observer sees of a chain at a sample point, whichever engine runs
// it: the committed state as plain arrays. Valid only during the call.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/matrix.hpp"
#include "util/console.hpp"

namespace tovik {

inline constexpr int kSlotCapacity = Matrix::RISK_SET_CAPACITY;

// The active conditions of one risk set, in list order.
struct SlotConditions {
    int count = 0;
    const int* parameter = nullptr;  // parameter index q
    const float* value = nullptr;    // SNP: genotype mask; factor: signed threshold
};

struct ChainSample {
    int nr_individuals = 0, nr_snp = 0, nr_env = 0, nr_adjust = 0, max_active = 0;
    int binary_trait = 0;  // nonzero: the means are probabilities of a 0/1 trait
    int logistic = 0;      // nonzero: they are intercepts on the logit scale (--model logistic)
    int nr_riskset = 0;    // slots in use, baseline included
    float like = 0, sd = 0;
    const float* mean = nullptr;                             // per slot
    const float* adjust = nullptr;                           // per covariate
    const std::uint8_t* riskset = nullptr;                   // slot of every individual
    const float* trait = nullptr;                            // the trait the chain explains
    const float* const* covariate = nullptr;                 // covariate j of every individual
    std::array<SlotConditions, kSlotCapacity> conditions{};  // slots 1 .. nr_riskset - 1
    const std::int64_t* proposed = nullptr;                  // by MoveKind, since the chain began
    const std::int64_t* accepted = nullptr;
    Console* con = nullptr;  // the run's console (fatal diagnostics)
    int nr_parameters() const { return nr_snp + nr_env; }
};

// The view of a classic record. Its buffers are reused from one sample to
// the next: no allocation once the record's sizes are known.
class MatrixSampleView {
public:
    const ChainSample& of(const Matrix& m);

private:
    ChainSample s_;
    std::vector<int> params_;
    std::vector<float> values_;
    std::vector<const float*> covariates_;
};

}  // namespace tovik

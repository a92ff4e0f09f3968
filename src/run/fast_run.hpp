// The fast sampler in a run: a run's trait, its studies shared by the tasks of a job, the
// view of its chain that observers see, and its engine.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "fast/chain.hpp"
#include "model/trait_priors.hpp"
#include "run/chain.hpp"
#include "run/engine.hpp"
#include "run/job.hpp"
#include "run/sample_view.hpp"

namespace tovik {

// The trait of run `run` of the study `from` for the fast sampler, drawn
// from `r0` (the run's stream) as the record draws it under `scheme`; and,
// for a null-model draw of a quantitative trait, the range, midrange, kappa
// and mean the record computes from the drawn trait (else none: the
// study's stay).
struct FastRunTrait {
    std::vector<float> trait;
    std::optional<TraitPriors> priors;
};
FastRunTrait fast_run_trait(const Matrix& from, PermutationScheme scheme, int run, const NullFit& null_fit, Rng& r0);

// The fast studies of a job, each built once and then shared by every task
// that starts from it: per file, the study as read (0) and the study with
// run 0's imputed genotypes (1), what the permutation runs start from.
class FastStudies {
public:
    // The study as read is built from `from`, a record of the study: on
    // its packed genotypes when it is a light record, else from its SNP
    // columns. Without missing genotypes the
    // study for the permutation runs is the study as read; with them it is
    // the one add_imputed made (std::logic_error before).
    std::shared_ptr<const fast::Study> get(int file, int which, const Matrix& from);
    // Run 0's imputed codes, one per missing cell of the study as read (in
    // its order): the study for the permutation runs, made once.
    std::shared_ptr<const fast::Study> add_imputed(int file, const Matrix& from,
                                                   const std::vector<std::uint8_t>& codes);
    // The file's studies are not needed any more.
    void forget(int file);

private:
    struct Entry {
        std::mutex mutex;
        std::shared_ptr<const fast::Study> study;
    };
    std::shared_ptr<Entry> entry(int file, int which);

    std::mutex mutex_;
    std::map<std::pair<int, int>, std::shared_ptr<Entry>> studies_;
};

class FastSampleView {
public:
    const ChainSample& of(const fast::Chain& c, Console& con);

private:
    ChainSample s_;
    std::vector<std::uint8_t> slots_;
    std::vector<int> params_;
    std::vector<float> values_;
    std::vector<const float*> covariates_;
};

// Writes the chain's committed state into both halves of a record of the
// same study, for the printed sample lines (O(parameters × slots), only
// where they print). Genotype cells are not touched.
void mirror_state(const fast::Chain& c, Matrix& m, int t);

// The fast engine (run/fast_engine.cpp).
std::shared_ptr<Engine> make_fast_engine();

// The trait column of a record.
std::vector<float> trait_of(const Matrix& m);

}  // namespace tovik

// The engines behind one interface: the classic record and the fast
// sampler. A task holds a RunChain made by its job's Engine and never asks
// which engine it is; the run loop, the checkpoints and tovik-mpi's ranks
// go through these calls only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/matrix.hpp"
#include "run/chain.hpp"
#include "run/sample_view.hpp"
#include "util/byte_stream.hpp"
#include "util/least_squares.hpp"

namespace tovik {

struct JobSettings;
struct TaskContext;
struct TaskRecord;

// What the other tasks of a study start from.
struct StudyBase {
    std::shared_ptr<const Matrix> base;  // the study as read, before any run
    NullFit null_fit;                    // with residual permutations and null-model draws
    bool has_missing = false;            // missing genotypes: permutation runs take run 0's
};

// What the permutation runs of a study with missing genotypes start from.
struct ImputedStudy {
    // The classic sampler: the study with run 0's imputed genotypes; the
    // fast sampler: the study as read (its trait and covariates).
    std::shared_ptr<const Matrix> record;
    // The fast sampler: run 0's imputed code of every missing cell of the
    // fast study as read, in its order; empty for the classic sampler.
    std::vector<std::uint8_t> codes;
};

// Individuals in each slot of a chain's committed state, and how many slots
// hold any (the baseline included).
struct SlotMembers {
    SlotCounts count{};
    int nonempty = 0;
};

// One chain of one run. Called once per sweep and once per sample point,
// never per move: a sweep runs the engine's own loop.
class RunChain {
public:
    virtual ~RunChain() = default;
    // Sweep t of the run: every move in the fixed order.
    virtual void sweep(int t) = 0;
    // The committed state as observers see it; valid until the next sweep.
    virtual const ChainSample& view() = 0;
    // The members of `view`'s slots (view() of this chain, this sweep).
    virtual SlotMembers members(const ChainSample& view) = 0;
    // Sample t's lines on the chain's console: the sample line with its
    // conditions (`line`), the condition block (`block`).
    virtual void print_sample(int t, bool line, bool block) = 0;
    virtual int nr_riskset() const = 0;
    virtual float mean(int s) const = 0;
    virtual int nr_parameters() const = 0;
    virtual const KindCounts& proposed() const = 0;
    virtual const KindCounts& accepted() const = 0;
    // The state at a sweep boundary as bytes (what a checkpoint holds), and
    // a chain made as this one was set to such a state: it then sweeps as
    // the saved one would. load throws std::runtime_error when the bytes do
    // not fit the chain.
    virtual void save(ByteWriter& w) const = 0;
    virtual void load(ByteReader& r) = 0;
    // Run 0's first chain, at its end: what the permutation runs of `study`
    // (file `file`) start from, with its imputed genotypes.
    virtual ImputedStudy imputed(int file, const StudyBase& study) = 0;
};

// A study read by its first task, and run 0's first chain on it.
struct FirstChain {
    StudyBase study;
    std::unique_ptr<RunChain> chain;  // null when the job makes no run
};

// How a job's studies are read and its chains made. One per job, shared by
// its tasks (the fast one keeps the packed studies they share).
class Engine {
public:
    virtual ~Engine() = default;
    // Study t.key.file read by its first task: "# file: ", the range lines
    // and the header on `con`; run 0's first chain prints on t.con. With
    // `resume` the chain is made to be loaded, not started; `prints`: it
    // prints sample lines.
    virtual FirstChain first(const TaskContext& cx, const Settings& set, TaskRecord& t, Console& con, bool resume,
                             bool prints) = 0;
    // The same study read again, printing on `con`, by a process that runs
    // only later tasks of it; `r0` is run 0's first stream.
    virtual StudyBase read_again(const TaskContext& cx, const Settings& set, int file, Rng& r0, Console& con) = 0;
    // The chain of a later task t, from `from` (the study as read for run
    // 0, ImputedStudy::record for a permutation run); made to be loaded
    // with `resume`. `prints`: it prints sample lines.
    virtual std::unique_ptr<RunChain> later(const TaskContext& cx, const Settings& set, TaskRecord& t,
                                            const Matrix& from, const NullFit& null_fit, bool resume, bool prints) = 0;
    // What the permutation runs start from, given run 0's imputed genotypes
    // as a checkpoint or rank 0 sends them (imputed_values).
    virtual ImputedStudy imputed(int file, const StudyBase& study, const std::vector<float>& values) = 0;
    // The file's shared studies are not needed any more.
    virtual void forget(int /*file*/) {}
};

// The engine of a job: the one place that maps the job's sampler to it.
std::shared_ptr<Engine> make_engine(const JobSettings& job);

// Run 0's imputed genotypes as values: every SNP column of the record, or
// the codes of the fast study's missing cells.
std::vector<float> imputed_values(const ImputedStudy& study);

// Sweeps 0 .. runtime from the chain's current state (or opt.resume),
// counting the samples after the burn-in into `tally`.
void run_sweeps(RunChain& chain, const Settings& set, const ChainOptions& opt, Console& con, RiskSetTally& tally);

}  // namespace tovik

// A job in per-run-stream mode: every run (and chain) of every data file is
// a task with a generator of its own, run by a pool of worker threads; the
// output is written in the order of the sequential run, so that it is the
// same for every number of threads.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"
#include "run/chain.hpp"
#include "run/streams.hpp"
#include "util/byte_stream.hpp"
#include "util/console.hpp"

namespace tovik {

class TaskStates;

// What the trait of a permutation run is: the trait shuffled; the fitted
// values of the null model (trait on an intercept and the covariates) plus
// its shuffled residuals; or a draw from the fitted null model.
enum class PermutationScheme : unsigned char { Trait, Residuals, NullModel };

// Its name on the command line, in the log and in the summary table:
// "trait", "residuals", "null-model".
const char* scheme_name(PermutationScheme s);

struct JobSettings {
    std::uint32_t seed = 0;
    int threads = 1;
    int chains = 1;
    PermutationScheme permute = PermutationScheme::Trait;
    // The chain that runs: the classic record, or the fast sampler (packed
    // genotypes, bitsets, sufficient statistics; the same model and moves).
    enum class Sampler { classic, fast } sampler = Sampler::classic;
    // The fast sampler's informed proposals (src/fast/informed_moves.hpp).
    bool informed = false;
    // Whether the header names the sampler when it is the classic one (it
    // always names the fast one), and where the sampler came from when no
    // option chose it (said in that line; empty: nothing said).
    bool name_sampler = false;
    std::string sampler_note = {};
    // Tempered replicas per fast chain (src/fast/tempering.hpp); 1: none.
    int tempering = 1;
    // Where the tasks give their state for a checkpoint, and the state the
    // job continues from; null: no checkpoint.
    TaskStates* states = nullptr;
};

// What the results layer sees of a job. chain_observer is called on a worker
// thread, once per chain before it runs, and the observer it returns is used
// by that thread alone; the other calls come from the thread that called
// run_job, in output order.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual SampleObserver* chain_observer(const StreamKey&) { return nullptr; }
    // Whether it must see every chain of the unpermuted runs (tovik-mpi then
    // runs them where the observer is); false for one content with the
    // chains it happens to see.
    virtual bool needs_unpermuted_chains() const { return true; }
    // Whether it keeps state of the chain (a checkpoint then holds it too,
    // by save_chain, and a resumed chain takes it back by load_chain).
    virtual bool holds_chain_state(const StreamKey&) const { return false; }
    // That state of chain `key` as bytes: at a sweep boundary or at the
    // chain's end, on the thread that runs it. Nothing for a chain it does
    // not hold.
    virtual void save_chain(const StreamKey&, ByteWriter&) {}
    // Takes it back (making the chain's state first when chain_observer has
    // not yet): before the chain continues, or for a chain that ran through,
    // before its run is done. Throws std::runtime_error when the bytes do
    // not fit.
    virtual void load_chain(const StreamKey&, ByteReader&) {}
    // Whether `saved` (from save_chain, possibly of a job observed by other
    // observers) holds all it keeps of the chain; if not, the chain is run
    // again from its start.
    virtual bool restorable(const StreamKey& key, std::string_view saved) const {
        return !holds_chain_state(key) || !saved.empty();
    }
    // Its name in a list's saved state (ObserverList).
    virtual const char* chain_state_name() const { return ""; }
    virtual void run_done(int /*file*/, int /*run*/, const RiskSetTally&, const RunPosterior&) {}
};

// P(nm>0) of a file's unpermuted run and how many permutation runs exceeded it.
struct PermutationSummary {
    bool filled = false;
    float P0 = 0.0f, Q0 = 0.0f;
    int above = 0, above_q = 0;
    void add(int run, const RunPosterior& r);
};

// Runs every file; standard output and errors go to `con` in order. A fatal
// diagnostic or error of a run is rethrown after the output of every run
// before it; later runs are cancelled. Returns the last file's summary.
PermutationSummary run_job(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                           Console& con, JobObserver* observer = nullptr);

// Something that runs a job as run_job does, with the same output: run_job
// itself, or tovik-mpi's executor over the ranks of an MPI job.
using JobRunner = std::function<PermutationSummary(const Settings&, const std::vector<std::string>&, const JobSettings&,
                                                   Console&, JobObserver*)>;

}  // namespace tovik

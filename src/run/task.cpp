/*
 * Maps task indices to chains and runs each task, from its start or from a checkpoint state. A
 * first task has the engine read the study, publishes it, runs the chain and then publishes the
 * imputed genotypes if any were missing; a later task builds its chain from a study handed to it.
 * Both end in run_task_chain, which loads a saved state, attaches the observer and the checkpoint
 * boundary, and sweeps. The study is published before the sweeps so that tasks waiting for it need
 * not wait for the chain.
 */
#include "run/task.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovik {

// Three permutations give 4 runs, since run 0 is counted too. A negative number gives 1 run with
// no_run set, so the study still has one task to read it and print its header.
JobShape::JobShape(const Settings& set, const JobSettings& job)
    : runs(std::max(set.nr_permutations, 0) + 1), no_run(set.nr_permutations < 0) {
    // Without a run there is nothing for further chains to do.
    chains = no_run ? 1 : std::max(job.chains, 1);
}

// The inverse of index(). With 3 runs of 2 chains, index 9 gives file 9 / 6 = 1, run 9 / 2 % 3 = 1
// and chain 9 % 2 = 1, and index() leads back to (1 * 3 + 1) * 2 + 1 = 9.
StreamKey JobShape::key(std::size_t index) const {
    const auto c = static_cast<std::size_t>(chains), r = static_cast<std::size_t>(runs);
    return StreamKey{static_cast<int>(index / (c * r)), static_cast<int>(index / c % r), static_cast<int>(index % c)};
}

// A cancelled body returns false just as a finished one does, so false alone does not mean that
// the task ran through.
bool run_guarded(TaskRecord& t, const std::function<void()>& body) {
    try {
        body();
    } catch (const Cancelled&) {
    } catch (...) {
        t.failure = std::current_exception();
        return true;
    }
    return false;
}

namespace {

// What task t prints of its samples.
ChainOptions print_options(const TaskRecord& t, const Settings& set) {
    ChainOptions opt;
    // An odd print setting shows samples in run 0 only, while 3 also shows blocks in chain 0 of
    // every run. Chains other than 0 print neither.
    opt.print_samples = t.key.chain == 0 && t.key.run == 0 && set.print % 2 != 0;
    opt.print_blocks = t.key.chain == 0 && set.print == 3;
    return opt;
}

// Gives the task's state to the checkpoint at a sweep boundary when asked.
class StateBoundary : public SweepBoundary {
public:
    // answered_ starts from what running() returns, so only a request number that differs from it
    // is answered. It is initialised last because it needs states_ and index_.
    StateBoundary(const TaskContext& cx, TaskRecord& t, const RunChain& chain)
        : states_(*cx.states), observer_(cx.observer), index_(cx.shape.index(t.key)), t_(t), chain_(chain),
          answered_(states_.running(index_)) {}
    // Runs when the sweeps throw as well, so the task is reported as ended on every way out.
    ~StateBoundary() override { states_.ended(index_); }
    StateBoundary(const StateBoundary&) = delete;
    StateBoundary& operator=(const StateBoundary&) = delete;

    void at(const RunPosition& pos, const RiskSetTally& tally) override {
        const std::uint64_t r = states_.request();
        if (r == answered_) return;
        answered_ = r;
        // Output, tally, position, chain and observer state are all taken at the same sweep
        // boundary, so that they fit together on resuming. The tally passed in replaces the one
        // task_output copied from the record.
        TaskState s = task_output(t_);
        s.tally = tally;
        s.pos = pos;
        ByteWriter w;
        chain_.save(w);
        s.chain = w.take();
        s.observed = observed_state(observer_, t_.key);
        states_.offer(index_, r, std::move(s));
    }

private:
    TaskStates& states_;
    JobObserver* observer_;
    std::size_t index_;
    TaskRecord& t_;
    const RunChain& chain_;
    std::uint64_t answered_ = 0;
};

// A study's first task that ran through before the checkpoint: its output
// again, and run 0's imputed genotypes handed on from the checkpoint.
void replay_first_task(const TaskContext& cx, TaskRecord& t, const TaskState& s, const StudyBase& study,
                       StudyPublisher& publisher) {
    restore_output(t, s);
    // With no genotype missing, the permutation runs start from the study already published, and
    // nothing more is handed on.
    if (!study.has_missing) return;
    const std::vector<float>* g = cx.states ? cx.states->resumed_imputed(t.key.file) : nullptr;
    if (!g) throw std::runtime_error("a checkpoint without the imputed genotypes of a finished run 0");
    publisher.imputed(t.key.file, cx.engine->imputed(t.key.file, study, *g));
}

// Runs `chain`, the chain of task t, from its start or from `resume`
// (loaded into it here), giving its state to the checkpoint when there is one.
void run_task_chain(const TaskContext& cx, const Settings& set, TaskRecord& t, RunChain& chain,
                    const TaskState* resume) {
    if (resume) {
        ByteReader r(resume->chain);
        chain.load(r);
        // Bytes left over mean the state does not fit this chain. The check comes before the saved
        // output is restored, so none of it is written for a rejected state.
        if (!r.at_end()) throw std::runtime_error("a chain state longer than the chain's");
        restore_output(t, *resume);
    }
    ChainOptions opt = print_options(t, set);
    opt.cancel = &t.cancel;
    if (cx.observer) opt.observer = cx.observer->chain_observer(t.key);
    std::optional<StateBoundary> boundary;
    // The boundary lives in a local of this function, so the pointer in the options holds until
    // run_sweeps has returned.
    if (cx.states) opt.boundary = &boundary.emplace(cx, t, chain);
    if (resume) {
        opt.resume = &resume->pos;
        restore_observed(cx.observer, t.key, resume->observed);
    }
    run_sweeps(chain, set, opt, t.con, t.tally);
}

bool prints(const TaskRecord& t, const Settings& set) {
    const ChainOptions opt = print_options(t, set);
    return opt.print_samples || opt.print_blocks;
}

}  // namespace

std::string observed_state(JobObserver* observer, const StreamKey& key) {
    // Nothing to save is given as an empty string, which restore_observed takes as nothing to
    // load.
    if (!observer || !observer->holds_chain_state(key)) return {};
    ByteWriter w;
    observer->save_chain(key, w);
    return w.take();
}

void restore_observed(JobObserver* observer, const StreamKey& key, std::string_view saved) {
    if (!observer || saved.empty()) return;
    ByteReader r(saved);
    observer->load_chain(key, r);
    if (!r.at_end()) throw std::runtime_error("an observer's chain state longer than its chain's");
}

void restore_output(TaskRecord& t, const TaskState& s) {
    // The saved text is written to the record's streams after whatever they hold, so the record
    // must not have printed yet or lines would appear twice. The tally is replaced, not added to.
    t.out << s.out;
    t.err << s.err;
    t.tally = s.tally;
}

TaskState task_output(TaskRecord& t) {
    TaskState s;
    s.out = t.out_buf.contents();
    s.err = t.err_buf.contents();
    s.tally = t.tally;
    return s;
}

void run_first_task(const TaskContext& cx, const Settings& set, TaskRecord& t, StudyPublisher& publisher,
                    const TaskState* resume) {
    // What the study's reading printed is in a resumed state already.
    std::ostringstream printed;
    // On resuming, the study is read with this console so that its lines do not come out a second
    // time; restore_output writes the saved ones.
    Console quiet(printed, nullptr, printed);
    FirstChain first = cx.engine->first(cx, set, t, resume ? quiet : t.con, resume != nullptr, prints(t, set));
    publisher.loaded(t.key.file, first.study);
    if (resume && resume->done) {
        replay_first_task(cx, t, *resume, first.study, publisher);
        return;
    }
    // There is no chain when the job prints the header only.
    if (!first.chain) return;
    run_task_chain(cx, set, t, *first.chain, resume);
    // The genotypes are taken after the last sweep, so permutation runs start from the chain's
    // final imputed values.
    if (first.study.has_missing) publisher.imputed(t.key.file, first.chain->imputed(t.key.file, first.study));
}

void run_later_task(const TaskContext& cx, const Settings& set, TaskRecord& t, const Matrix& from,
                    const NullFit& null_fit, const TaskState* resume) {
    std::unique_ptr<RunChain> chain = cx.engine->later(cx, set, t, from, null_fit, resume != nullptr, prints(t, set));
    run_task_chain(cx, set, t, *chain, resume);
}

// Uses the stream of run 0, chain 0, as the first task does, so reading makes the same random
// draws.
StudyReadAgain::StudyReadAgain(const TaskContext& cx, const Settings& set, int file)
    : rng_(stream_for(cx.job.seed, StreamKey{file, 0, 0})) {
    try {
        study_ = cx.engine->read_again(cx, set, file, rng_, con_);
    } catch (const Exit& e) {
        // A fatal diagnostic: its line is the last one printed.
        std::string text = printed_.str() + e.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // Keeps the last line only: "reading\nbad value\n" becomes "bad value". When there is no
        // line break, rfind gives npos, and adding 1 wraps to 0, so the whole text is kept.
        throw UserError{text.substr(text.rfind('\n') + 1)};
    }
    printed_.str({});
}

std::vector<float> genotype_columns(const Matrix& m) {
    std::vector<float> g;
    g.reserve(static_cast<std::size_t>(m.nr_snp) * static_cast<std::size_t>(m.nr_individuals));
    // SNP s is column 1 + s of the record. In the result, individual i of SNP s stands at s *
    // nr_individuals + i, the layout with_genotypes expects.
    for (int s = 0; s < m.nr_snp; ++s)
        for (int i = 0; i < m.nr_individuals; ++i) g.push_back(m.data(i, 1 + s));
    return g;
}

std::shared_ptr<const Matrix> with_genotypes(const Matrix& study, const std::vector<float>& columns) {
    const auto n = static_cast<std::size_t>(study.nr_individuals);
    // Checked before the copy is made, because the loops below index `columns` without a bounds
    // check.
    if (columns.size() != static_cast<std::size_t>(study.nr_snp) * n)
        throw std::invalid_argument("imputed genotypes of another size than the study's");
    auto m = std::make_shared<Matrix>(study);
    for (int s = 0; s < study.nr_snp; ++s)
        for (int i = 0; i < study.nr_individuals; ++i) {
            const float v = columns[static_cast<std::size_t>(s) * n + static_cast<std::size_t>(i)];
            // Bit patterns are compared, not values, so equal NaNs count as unchanged and 0
            // differs from -0. Only cells that differ go through set_data.
            if (std::bit_cast<std::uint32_t>(v) != std::bit_cast<std::uint32_t>(m->data(i, 1 + s)))
                m->set_data(i, 1 + s, v);
        }
    return m;
}

}  // namespace tovik

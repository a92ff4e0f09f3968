// One task of a job in per-run-stream mode: one chain of one run of one
// study, drawing from its own stream. A study's first task (run 0, chain 0)
// also reads the study and prints its header, and hands on what the study's
// other tasks start from.
#pragma once
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/matrix.hpp"
#include "run/chain.hpp"
#include "run/engine.hpp"
#include "run/fast_run.hpp"
#include "run/job.hpp"
#include "run/spill_buffer.hpp"
#include "run/streams.hpp"
#include "run/task_states.hpp"
#include "util/least_squares.hpp"
#include "util/logistic_fit.hpp"

namespace tovik {

// The tasks of a job, file by file, run by run, chain by chain: task index
// i = (file * runs + run) * chains + chain.
struct JobShape {
    JobShape(const Settings& set, const JobSettings& job);
    int runs = 1;         // run 0 and the permutation runs
    int chains = 1;       // chains per run
    bool no_run = false;  // a negative number of permutation runs: the header only
    std::size_t per_file() const { return static_cast<std::size_t>(runs) * static_cast<std::size_t>(chains); }
    StreamKey key(std::size_t index) const;
    std::size_t index(const StreamKey& k) const {
        return (static_cast<std::size_t>(k.file) * static_cast<std::size_t>(runs) + static_cast<std::size_t>(k.run)) *
                   static_cast<std::size_t>(chains) +
               static_cast<std::size_t>(k.chain);
    }
};

// What every task of a job is run with.
struct TaskContext {
    const JobSettings& job;
    const JobShape& shape;
    JobObserver* observer = nullptr;  // chain observers, called where the chain runs
    TaskStates* states = nullptr;     // where tasks give their state for a checkpoint; null: nowhere
    // The job's engine, shared by copies of the context.
    std::shared_ptr<Engine> engine = make_engine(job);
};

// A task's output while the tasks before it have not printed yet, and its result.
struct TaskRecord {
    TaskRecord(StreamKey k, int max_riskset) : key(k), tally(max_riskset) {}
    StreamKey key;
    SpillBuffer out_buf, err_buf;
    std::ostream out{&out_buf}, err{&err_buf};
    bool ran_through = false;  // the task's body came to its end
    Console con{out, nullptr, err};
    RiskSetTally tally;
    std::exception_ptr failure;  // what ended the task, when it did not run through
    std::atomic<bool> cancel{false};
};

// Where a study's first task hands on what it made.
class StudyPublisher {
public:
    virtual ~StudyPublisher() = default;
    // The study is read: run 0's other chains may start, and the permutation
    // runs too when no genotype is missing.
    virtual void loaded(int file, const StudyBase& study) = 0;
    // Run 0's first chain is done: what the permutation runs start from.
    virtual void imputed(int file, ImputedStudy study) = 0;
};

// Runs `body` for task t: keeps what it throws in t.failure, except the
// cancellation of a task not needed any more. Returns whether it failed.
bool run_guarded(TaskRecord& t, const std::function<void()>& body);

// A study's first task; `set` names its data file. With `resume` (a state
// of this task from a checkpoint), the task continues from it: a task done
// only reads the study again and hands it on.
void run_first_task(const TaskContext& cx, const Settings& set, TaskRecord& t, StudyPublisher& publisher,
                    const TaskState* resume = nullptr);

// Any other task, from `from`: the study as read for run 0, the study with
// run 0's imputed genotypes for a permutation run. With `resume`, a state of
// this task in flight, it continues from there.
void run_later_task(const TaskContext& cx, const Settings& set, TaskRecord& t, const Matrix& from,
                    const NullFit& null_fit, const TaskState* resume = nullptr);

// What the observer keeps of chain `key`, as bytes (empty when nothing),
// and that state given back to it.
std::string observed_state(JobObserver* observer, const StreamKey& key);
void restore_observed(JobObserver* observer, const StreamKey& key, std::string_view saved);

// The record's output and tally as a checkpoint's state of the task gives them.
void restore_output(TaskRecord& t, const TaskState& s);
// What the record printed so far, with its tally.
TaskState task_output(TaskRecord& t);

// A study read again by a process that runs some of its later tasks but not
// its first: read exactly as the first task reads it, its output dropped.
// Throws UserError when it cannot be read, with the error or the fatal
// diagnostic that reading it gave.
class StudyReadAgain {
public:
    StudyReadAgain(const TaskContext& cx, const Settings& set, int file);
    StudyReadAgain(const StudyReadAgain&) = delete;
    StudyReadAgain& operator=(const StudyReadAgain&) = delete;
    const StudyBase& study() const { return study_; }

private:
    std::ostringstream printed_;
    Console con_{printed_, nullptr, printed_};  // the records keep a reference to it
    Rng rng_;
    StudyBase study_;
};

// The SNP columns of a record, SNP by SNP (nr_snp columns of nr_individuals codes).
std::vector<float> genotype_columns(const Matrix& m);

// A copy of `study` whose SNP columns are `columns` (as genotype_columns
// gives them): the same record as one that adopted the genotypes of the
// record they were taken from.
std::shared_ptr<const Matrix> with_genotypes(const Matrix& study, const std::vector<float>& columns);

}  // namespace tovik

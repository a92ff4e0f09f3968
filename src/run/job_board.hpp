// The tasks of a job and what each waits for, shared by the threads that run
// them, the thread that writes their output in order and, under MPI, the
// coordinator that hands some of them to other processes.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/job.hpp"
#include "run/task.hpp"

namespace tovik {

class JobBoard : private StudyPublisher {
public:
    // At most `window` tasks from the first one not yet written may run at
    // once (their output is held until it is written). With
    // `first_tasks_first` a thread here takes a ready first task of a study
    // before the other ready tasks: it is the one that lets more tasks start.
    JobBoard(const Settings& set, const std::vector<std::string>& files, const JobSettings& job, JobObserver* observer,
             std::size_t window, bool first_tasks_first = false);
    JobBoard(const JobBoard&) = delete;
    JobBoard& operator=(const JobBoard&) = delete;

    const JobShape& shape() const { return shape_; }
    std::size_t size() const { return slots_.size(); }

    // The body of a thread that runs tasks here, until stop().
    void work();
    // No task starts any more, and the running ones are cancelled.
    void stop();

    // Writes every task's output in order, each run's posterior after its
    // chains, and tells the observer of each run. A task's failure is
    // rethrown after the output of every task before it. While it waits,
    // `idle` (when given) is called about every millisecond.
    PermutationSummary emit(Console& con, const std::function<void()>& idle = {});

    // --- tasks run elsewhere (every task but a study's first may be)
    // Every chain of every unpermuted run stays here (where its chain
    // observers run); only permutation runs go elsewhere.
    void keep_unpermuted_runs_here() { unpermuted_here_ = true; }
    // The lowest task in the window that is ready, not started and not
    // cancelled, claimed for running elsewhere; none when there is none now.
    std::optional<std::size_t> claim_elsewhere();
    // For a study with missing genotypes, the study with run 0's imputed
    // genotypes (once run 0's first chain is done); null otherwise.
    std::shared_ptr<const Matrix> imputed_study(int file) const;
    // The fast sampler's form of it: run 0's codes of the missing cells
    // (ImputedStudy::codes); null before, or without missing genotypes.
    std::shared_ptr<const std::vector<std::uint8_t>> imputed_codes(int file) const;
    // The record a task claimed for elsewhere is written into, then
    // finish_elsewhere(i) marks it done; null for a task not claimed so or
    // already done.
    TaskRecord* claimed_record(std::size_t i);
    void finish_elsewhere(std::size_t i);
    // The first task that failed so far, size() when none has.
    std::size_t first_failure() const;
    // Where the tasks give their state for a checkpoint; null: nowhere.
    TaskStates* states() const { return cx_.states; }
    // How many tasks are written.
    std::size_t emitted() const;

private:
    struct FileState {
        Settings set;
        std::shared_ptr<const Matrix> base;       // the study as read, before any run
        std::shared_ptr<const Matrix> perm_base;  // what the permutation runs start from (ImputedStudy::record)
        std::shared_ptr<const std::vector<std::uint8_t>> imputed_codes;  // ImputedStudy::codes
        NullFit null_fit;
        bool loaded = false;
        bool has_missing = false;
    };
    struct Slot {
        std::unique_ptr<TaskRecord> record;  // released once written
        bool started = false, done = false;
        bool elsewhere = false;  // claimed for running in another process
    };

    void loaded(int file, const StudyBase& study) override;
    void imputed(int file, ImputedStudy study) override;

    bool ready(const StreamKey& k) const;
    // Task i's state in the checkpoint the job continues from, when it is to
    // continue from it.
    const TaskState* resumed(std::size_t i) const;
    // Task i ran through: its result goes to the checkpoint.
    void ran_through(std::size_t i);
    std::optional<std::size_t> pick(bool elsewhere) const;
    void execute(std::size_t i);
    void failed(std::size_t i);  // with the lock held
    void wait_done(std::size_t i, const std::function<void()>& idle);
    FileState& file(int f) { return *files_[static_cast<std::size_t>(f)]; }
    const FileState& file(int f) const { return *files_[static_cast<std::size_t>(f)]; }

    JobSettings job_;
    JobShape shape_;
    TaskContext cx_;
    std::vector<std::unique_ptr<FileState>> files_;
    std::vector<Slot> slots_;
    std::size_t window_;
    bool first_tasks_first_;
    bool unpermuted_here_ = false;
    std::size_t head_ = 0;
    std::size_t emitted_ = 0;
    std::size_t first_failure_;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_, done_;
};

// Threads running a board's tasks; stopped and joined when it goes.
class LocalWorkers {
public:
    LocalWorkers(JobBoard& board, int threads);
    ~LocalWorkers();
    LocalWorkers(const LocalWorkers&) = delete;
    LocalWorkers& operator=(const LocalWorkers&) = delete;

private:
    void join();
    JobBoard& board_;
    std::vector<std::thread> threads_;
};

}  // namespace tovik

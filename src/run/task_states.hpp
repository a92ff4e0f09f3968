// What a checkpoint of a job holds, and where the job's tasks leave it: the
// result of every task that ran through and the latest state of every task
// in flight, taken at a sweep boundary when asked for.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "run/chain.hpp"

namespace tovik {

struct TaskState {
    bool done = false;     // ran through; else in flight at `pos`
    std::string out, err;  // what it printed so far
    RiskSetTally tally;    // so far
    RunPosition pos;       // in flight: where it stands
    std::string chain;     // in flight: the chain state, as its engine writes it
    std::string observed;  // what the job's observers keep of the chain (JobObserver::save_chain)
};

struct JobState {
    std::map<std::size_t, TaskState> tasks;     // by task index
    std::map<int, std::vector<float>> imputed;  // by data file: run 0's imputed genotypes
};

class TaskStates {
public:
    // `resume`: the state the job continues from (empty for a new job).
    explicit TaskStates(JobState resume = {});
    TaskStates(const TaskStates&) = delete;
    TaskStates& operator=(const TaskStates&) = delete;

    // --- what the job continues from
    const TaskState* resumed(std::size_t task) const;
    const std::vector<float>* resumed_imputed(int file) const;

    // --- told by the job
    void done(std::size_t task, TaskState s);
    void imputed(int file, std::vector<float> genotypes);
    // A task that can give its state runs from now until ended(); returns
    // the request it is taken to have answered.
    std::uint64_t running(std::size_t task);
    void ended(std::size_t task);
    // The number of the latest request; a task that has not answered it
    // yet gives its state with offer().
    std::uint64_t request() const { return request_.load(std::memory_order_relaxed); }
    void offer(std::size_t task, std::uint64_t request, TaskState s);

    // --- the checkpoint writer
    // Asks every running task for its state and waits until each gave it,
    // ended or `deadline` passed. Returns whether every one answered.
    bool ask(std::chrono::steady_clock::time_point deadline);
    // Everything held now: the results, the latest states, the genotypes.
    JobState held() const;

    // --- a process that runs tasks for another one (tovik-mpi's ranks)
    // Asks the running tasks for their state without waiting for it.
    void ask_now() { ++request_; }
    // The states given since the last call, no longer held here.
    JobState take();

private:
    std::atomic<std::uint64_t> request_{0};
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    const JobState resume_;
    JobState held_;
    std::map<std::size_t, std::uint64_t> running_;  // task: the request it answered last
};

}  // namespace tovik

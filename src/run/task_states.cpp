/*
 * Keeps task states and results behind one mutex and matches requests with answers by number.
 * ask() raises the number and waits; offer() records the number a task answered, and ended() drops
 * the task from the wait.
 */
#include "run/task_states.hpp"

#include <utility>

namespace tovik {

// The copy comes before the move because resume_ is declared before held_.
TaskStates::TaskStates(JobState resume) : resume_(resume), held_(std::move(resume)) {}

// Needs no lock: resume_ is const, so the pointer stays valid as long as this object.
const TaskState* TaskStates::resumed(std::size_t task) const {
    const auto it = resume_.tasks.find(task);
    return it == resume_.tasks.end() ? nullptr : &it->second;
}

const std::vector<float>* TaskStates::resumed_imputed(int file) const {
    const auto it = resume_.imputed.find(file);
    return it == resume_.imputed.end() ? nullptr : &it->second;
}

void TaskStates::done(std::size_t task, TaskState s) {
    s.done = true;
    s.chain.clear();
    std::lock_guard lock(mutex_);
    held_.tasks[task] = std::move(s);
}

void TaskStates::imputed(int file, std::vector<float> genotypes) {
    std::lock_guard lock(mutex_);
    held_.imputed[file] = std::move(genotypes);
}

std::uint64_t TaskStates::running(std::size_t task) {
    std::lock_guard lock(mutex_);
    // A task that starts while ask() waits for request 3 is entered with 3 and does not hold it
    // up.
    return running_[task] = request_.load();
}

void TaskStates::ended(std::size_t task) {
    std::lock_guard lock(mutex_);
    running_.erase(task);
    answered_.notify_all();
}

void TaskStates::offer(std::size_t task, std::uint64_t request, TaskState s) {
    s.done = false;
    std::lock_guard lock(mutex_);
    const auto it = held_.tasks.find(task);
    // A result already held is not replaced by a state in flight.
    if (it == held_.tasks.end() || !it->second.done) held_.tasks[task] = std::move(s);
    if (auto r = running_.find(task); r != running_.end()) r->second = request;
    answered_.notify_all();
}

bool TaskStates::ask(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const std::uint64_t r = ++request_;
    return answered_.wait_until(lock, deadline, [&] {
        // With no task running this holds at once, even past the deadline.
        for (const auto& [task, last] : running_)
            if (last < r) return false;
        return true;
    });
}

JobState TaskStates::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(held_, JobState{});
}

JobState TaskStates::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

}  // namespace tovik

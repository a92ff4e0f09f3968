// The side of a rank other than 0 in a job spread over the ranks: it runs
// the tasks rank 0 hands it on threads of its own, reading each study again
// itself, and sends back each task's output and result.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mpi/channel.hpp"
#include "mpi/fault.hpp"
#include "run/task.hpp"

namespace tovik::mpi {

class RankWorker {
public:
    RankWorker(Channel& channel, const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
               FaultPlan& fault);
    ~RankWorker();
    RankWorker(const RankWorker&) = delete;
    RankWorker& operator=(const RankWorker&) = delete;

    // Runs tasks until rank 0 says stop. Throws std::runtime_error when this
    // rank cannot go on (a study it cannot read as rank 0 did).
    void run();

private:
    struct Study;
    struct Queued {
        std::unique_ptr<TaskRecord> record;
        bool imputed = false;  // a permutation run from run 0's imputed genotypes
    };
    bool handle(const Message& m);  // false at stop
    void work();
    std::shared_ptr<const Matrix> start_of(Study& s, int file, bool imputed);
    void report(std::size_t task, TaskRecord& t);
    void send_states();
    void stop_threads();

    Channel& ch_;
    JobSettings job_;
    JobShape shape_;
    TaskStates states_;  // of the tasks here, when rank 0 asks for them
    TaskContext cx_;
    std::vector<Settings> settings_;  // by file
    FaultPlan& fault_;
    int threads_;

    std::mutex mutex_;
    std::condition_variable queued_, finished_signal_;
    std::map<std::size_t, Queued> tasks_;  // received, not yet reported
    std::deque<std::size_t> queue_;        // not started, in the order received
    std::deque<std::size_t> finished_;     // to report
    std::map<int, std::shared_ptr<Study>> studies_;
    std::optional<std::string> cannot_go_on_;  // why this rank cannot go on
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tovik::mpi

// --checkpoint and --resume: the job's state written to the checkpoint file
// every interval and on SIGINT or SIGTERM (a step before the one that
// removes the --out temporaries), and the state a resumed job starts from.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "app/stop_signals.hpp"
#include "checkpoint/checkpoint_file.hpp"
#include "run/task_states.hpp"

namespace tovik {

class Checkpointer {
public:
    // `path`: where to write (empty: nowhere, a resume only). `made`: the
    // job's identity, seed and size; `resume`: the state it continues from.
    // Writes the first checkpoint now (an unwritable file fails here,
    // before any sweep).
    Checkpointer(std::string path, double minutes, Checkpoint made, JobState resume, StopSignals* stop,
                 WriteFault fault);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    TaskStates& states() { return states_; }
    // The first failure of a write after the first, or empty.
    std::string failure() const;

    // How long a stop waits for the tasks to reach a sweep boundary.
    static constexpr std::chrono::seconds kStopWait{10};

private:
    void loop();
    // Asks the tasks for their state (waiting up to `wait`) and writes it all.
    void write(std::chrono::steady_clock::duration wait);
    void on_stop(std::string& message);

    std::string path_;
    std::chrono::steady_clock::duration every_;
    Checkpoint made_;
    TaskStates states_;
    WriteFault fault_;
    std::mutex write_mutex_;  // one write at a time
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::string failure_;
    std::thread thread_;
    StopSignals::Hook hook_;
};

}  // namespace tovik

/*
 * Keeps a job's state on disk, from the first write in the constructor, through a timer thread, to
 * a last write when a stop signal comes. Each of these goes through write(), which collects the
 * tasks' states and encodes them with the job's identity. write_mutex_ is held for a whole write,
 * mutex_ only for the ending flag and the failure text, so failure() need not wait for the disk.
 * With an empty path there is no hook, no write and no thread.
 */
#include "app/checkpointer.hpp"

#include <utility>

#include "util/console.hpp"

namespace tovik {

Checkpointer::Checkpointer(std::string path, double minutes, Checkpoint made, JobState resume, StopSignals* stop,
                           WriteFault fault)
    : path_(std::move(path)), every_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double, std::ratio<60>>(minutes))),
      made_(std::move(made)), states_(std::move(resume)), fault_(fault) {
    if (path_.empty()) return;
    // The stop's step before the first write: once the file is there, a
    // SIGTERM writes it again (a stop during this write waits for it).
    if (stop) hook_ = stop->add([this](int, std::string& message) { on_stop(message); }, true);
    write(std::chrono::steady_clock::duration::zero());
    thread_ = std::thread([this] { loop(); });
}

Checkpointer::~Checkpointer() {
    // The hook goes first, while the members that on_stop() uses are still whole.
    hook_.reset();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string Checkpointer::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void Checkpointer::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_for(lock, every_, [this] { return ending_; })) return;
        // Released during the write so that the destructor can set ending_ meanwhile; wait_for
        // tests the flag before it sleeps, so that wake-up is not lost.
        lock.unlock();
        try {
            write(kStopWait);
        } catch (const UserError& e) {
            lock.lock();
            if (failure_.empty()) failure_ = e.message;
            continue;
        }
        lock.lock();
    }
}

void Checkpointer::write(std::chrono::steady_clock::duration wait) {
    std::lock_guard lock(write_mutex_);
    states_.ask(std::chrono::steady_clock::now() + wait);
    made_.state = states_.held();
    const std::string bytes = encode_checkpoint(made_);
    // The encoded bytes are enough from here on, so the copied state is dropped before the file is
    // written.
    made_.state = {};
    write_checkpoint_file(path_, bytes, &fault_);
}

void Checkpointer::on_stop(std::string& message) {
    try {
        write(kStopWait);
    } catch (const UserError& e) {
        message += "tovik: " + e.message + "\n";
        return;
    }
    const JobState held = states_.held();
    std::size_t done = 0;
    for (const auto& [task, s] : held.tasks) done += s.done ? 1 : 0;
    message += "tovik: checkpoint written to " + path_ + " (" + std::to_string(done) + " of " +
               std::to_string(made_.tasks) + " tasks done, " + std::to_string(held.tasks.size() - done) +
               " in flight); continue with --resume " + path_ + "\n";
}

}  // namespace tovik

// What SIGINT and SIGTERM do: a list of steps run in order on a thread of
// its own, then the process ends with status 128 + the signal number.
//
// The signals are blocked in the thread that makes the StopSignals (and so
// in every thread it starts later) and taken by sigwait on the waiting
// thread: no signal handler runs, so nothing here has to be
// async-signal-safe and no global state is needed. The steps run as
// ordinary code, one at a time, under the lock that add() takes; a step
// that throws is passed over. The job goes on running while they do, so a
// step that stops a writer does it by holding that writer's lock (as
// TempFiles does); the process ends while it is still held.
//
// Without any step the waiting thread says "tovik: stopped by SIGTERM".
// Make one StopSignals per process, in main, before any other thread.
#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tovik {

class StopSignals {
public:
    // A step: what to do on `signal`; it may append a line to `message`,
    // which goes to standard error after the last step.
    using Step = std::function<void(int signal, std::string& message)>;

    StopSignals();
    ~StopSignals();  // stops waiting; the signals stay blocked (one that comes now is passed over)
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    class Hook;
    // The step is run while the hook lives. `first`: before the steps
    // already there (a checkpoint before the cleanup, say).
    [[nodiscard]] Hook add(Step step, bool first = false);

    // "SIGTERM", "SIGINT" or "signal N".
    static std::string name(int signal);

private:
    void wait();
    void stop(int signal);

    std::mutex mutex_;
    std::list<Step> steps_;
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

class StopSignals::Hook {
public:
    Hook() = default;
    Hook(Hook&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), it_(o.it_) {}
    Hook& operator=(Hook&& o) noexcept;
    ~Hook() { reset(); }
    void reset();

private:
    friend class StopSignals;
    Hook(StopSignals* owner, std::list<Step>::iterator it) : owner_(owner), it_(it) {}
    StopSignals* owner_ = nullptr;
    std::list<Step>::iterator it_;
};

}  // namespace tovik

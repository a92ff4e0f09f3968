/*
 * Takes SIGINT and SIGTERM off the normal signal path and handles them as ordinary calls on one
 * thread. The constructor starts wait(), which passes the first signal to stop(), and stop() never
 * returns. One mutex guards the step list for add(), for Hook::reset() and for the whole of
 * stop(), so a step must not add or reset a hook. A hook must go before its StopSignals, whose
 * mutex it locks.
 */
#include "app/stop_signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace tovik {

namespace {
sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = stop_set();
    // Blocked before the thread starts, because a new thread inherits the mask and sigwait needs
    // both signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([this] { wait(); });
}

StopSignals::~StopSignals() {
    // Woken by a SIGTERM of its own, which it then knows to pass over.
    done_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
}

std::string StopSignals::name(int signal) {
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGINT) return "SIGINT";
    return "signal " + std::to_string(signal);
}

void StopSignals::wait() {
    const sigset_t set = stop_set();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (done_) return;
        stop(signal);
    }
}

void StopSignals::stop(int signal) {
    std::string message;
    mutex_.lock();  // held until the end: no step is added or removed after
    for (Step& step : steps_) {
        try {
            step(signal, message);
        } catch (...) {
            // The next step and the exit all the same.
        }
    }
    if (message.empty()) message = "tovik: stopped by " + name(signal) + '\n';
    // write may take only part of the message, so the loop goes on from byte `done`.
    for (std::size_t done = 0; done < message.size();) {
        const ssize_t n = ::write(STDERR_FILENO, message.data() + done, message.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::_exit(128 + signal);
}

StopSignals::Hook StopSignals::add(Step step, bool first) {
    std::lock_guard lock(mutex_);
    // Inserting into a std::list leaves the iterators held by other hooks valid.
    const auto it = steps_.insert(first ? steps_.begin() : steps_.end(), std::move(step));
    return Hook(this, it);
}

StopSignals::Hook& StopSignals::Hook::operator=(Hook&& o) noexcept {
    if (this != &o) {
        reset();
        owner_ = std::exchange(o.owner_, nullptr);
        it_ = o.it_;
    }
    return *this;
}

void StopSignals::Hook::reset() {
    if (!owner_) return;
    std::lock_guard lock(owner_->mutex_);
    owner_->steps_.erase(it_);
    owner_ = nullptr;
}

}  // namespace tovik

// The temporaries of a job's results that exist at this moment, so that a
// stop on a signal can remove them. Every creation, rename and removal of a
// recorded temporary happens under lock(); whoever removes them all keeps
// the lock until the process ends, so that none is made or renamed after.
#pragma once
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace tovik {

class TempFiles {
public:
    // Recursive: a group of renames holds it around the renames of its files.
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
    // The lock if no other thread holds it (a test's stand-in for a stop).
    std::unique_lock<std::recursive_mutex> try_lock() { return std::unique_lock(mutex_, std::try_to_lock); }

    // The caller holds lock().
    void add(const std::string& path) { paths_.insert(path); }
    void drop(const std::string& path) { paths_.erase(path); }
    // Removes every recorded temporary; returns how many
    // there were. The caller holds lock().
    int remove_all() noexcept;

    // The job's tables all have their final names; the caller holds lock().
    void set_complete() { complete_ = true; }
    bool complete() const { return complete_; }

    // A test's look at each rename of a recorded temporary, made just
    // before the rename takes the lock (so what a group of renames holds
    // around it shows).
    std::function<void(const std::string& temp)> before_rename;

private:
    std::recursive_mutex mutex_;
    std::set<std::string> paths_;
    bool complete_ = false;
};

}  // namespace tovik

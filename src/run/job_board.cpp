/*
 * Schedules the tasks of a job, one slot per chain in output order. A file's first task publishes
 * the study through loaded and imputed, which makes the file's other tasks ready; workers pick
 * ready tasks from a window that starts at head_, and emit follows behind, writing each run and
 * moving the window on. The state they share is guarded by mutex_, with changed_ waking threads
 * that look for work and done_ waking the one that writes. Tasks claimed for elsewhere take the
 * same path, but end in finish_elsewhere instead of work.
 */
#include "run/job_board.hpp"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <utility>

namespace tovik {

// The window is at least 1: with 0, pick would find nothing and emit would wait forever for its
// first slot.
JobBoard::JobBoard(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                   JobObserver* observer, std::size_t window, bool first_tasks_first)
    : job_(job), shape_(set, job), cx_{job_, shape_, observer}, window_(std::max<std::size_t>(window, 1)),
      first_tasks_first_(first_tasks_first) {
    for (std::size_t f = 0; f < files.size(); ++f) {
        auto fs = std::make_unique<FileState>();
        fs->set = set;
        fs->set.the_filename = files[f];
        files_.push_back(std::move(fs));
    }
    // Has to come before the loop below, because resumed returns null while cx_.states is unset.
    cx_.states = job.states;
    slots_.resize(files.size() * shape_.per_file());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].record = std::make_unique<TaskRecord>(shape_.key(i), set.max_riskset);
        // A task that ran through before the checkpoint is done already
        // (a study's first one still reads its study, for the others).
        const TaskState* r = resumed(i);
        const StreamKey& k = slots_[i].record->key;
        if (r && r->done) restore_observed(observer, k, r->observed);
        // A restored slot is marked started so that pick skips it, and done so that emit writes
        // its output without waiting. The first task of a file is left to run, since only it calls
        // loaded.
        if (r && r->done && !(k.run == 0 && k.chain == 0)) {
            restore_output(*slots_[i].record, *r);
            slots_[i].started = slots_[i].done = true;
        }
    }
    // size() stands for no failure, and lets failed take a plain minimum.
    first_failure_ = slots_.size();
}

const TaskState* JobBoard::resumed(std::size_t i) const {
    if (!cx_.states) return nullptr;
    const StreamKey k = shape_.key(i);
    const TaskState* s = cx_.states->resumed(i);
    // A chain whose observer keeps state that the checkpoint does not hold
    // (it was made without that observer) is run again.
    if (s && cx_.observer && !cx_.observer->restorable(k, s->observed)) return nullptr;
    return s;
}

// Runs before the slot is marked done, because after that emit may release the record read here.
void JobBoard::ran_through(std::size_t i) {
    TaskRecord& t = *slots_[i].record;
    if (!cx_.states || t.failure) return;
    TaskState s = task_output(t);
    s.observed = observed_state(cx_.observer, t.key);
    cx_.states->done(i, std::move(s));
}

// Without missing genotypes the permutation runs can start at once from the study as read; with
// them, perm_base stays null and they wait for imputed.
void JobBoard::loaded(int f, const StudyBase& study) {
    std::lock_guard lock(mutex_);
    FileState& fs = file(f);
    fs.base = study.base;
    fs.null_fit = study.null_fit;
    fs.has_missing = study.has_missing;
    if (!study.has_missing) fs.perm_base = study.base;
    fs.loaded = true;
    changed_.notify_all();
}

void JobBoard::imputed(int f, ImputedStudy study) {
    // A checkpoint keeps the classic record's genotype columns, or the fast
    // sampler's code of every missing cell (a light record has no genotypes).
    if (cx_.states) cx_.states->imputed(f, imputed_values(study));
    // This moves the codes out of `study`, so the checkpoint's values are taken before it. Record
    // and codes are then set under one lock, and a thread that sees one sees both.
    auto codes = std::make_shared<const std::vector<std::uint8_t>>(std::move(study.codes));
    std::lock_guard lock(mutex_);
    file(f).perm_base = std::move(study.record);
    file(f).imputed_codes = std::move(codes);
    changed_.notify_all();
}

// Called with the lock held. Chain 1 of run 0 needs only the loaded study, while run 3 also needs
// perm_base, which may come later.
bool JobBoard::ready(const StreamKey& k) const {
    const FileState& fs = file(k.file);
    if (k.run == 0 && k.chain == 0) return true;
    if (!fs.loaded) return false;
    return k.run == 0 || fs.perm_base != nullptr;
}

// Called with the lock held. With head_ 4, a window of 3 and 20 slots, it looks at slots 4, 5 and
// 6.
std::optional<std::size_t> JobBoard::pick(bool elsewhere) const {
    const std::size_t end = std::min(slots_.size(), head_ + window_);
    std::optional<std::size_t> found;
    for (std::size_t i = head_; i < end; ++i) {
        const Slot& s = slots_[i];
        if (!s.record || s.started || !ready(s.record->key)) continue;
        const bool first = s.record->key.run == 0 && s.record->key.chain == 0;
        if (elsewhere) {
            // A task in flight at the checkpoint continues here, from its state.
            const bool here = first || (unpermuted_here_ && s.record->key.run == 0) || resumed(i);
            if (!here && !s.record->cancel) return i;
            continue;
        }
        // With first_tasks_first_, the lowest other ready task is only remembered, and returned if
        // the window holds no ready first task.
        if (!first_tasks_first_ || first) return i;
        if (!found) found = i;
    }
    return found;
}

void JobBoard::work() {
    for (;;) {
        std::size_t i = 0;
        {
            std::unique_lock lock(mutex_);
            std::optional<std::size_t> next;
            // The search runs inside the wait's condition, so the lock is held from finding a task
            // to marking it started and two threads cannot take the same one. With nothing ready,
            // the thread sleeps until changed_ is notified.
            changed_.wait(lock, [&] {
                if (stopping_) return true;
                next = pick(false);
                return next.has_value();
            });
            if (stopping_) return;
            i = *next;
            slots_[i].started = true;
        }
        execute(i);
        std::lock_guard lock(mutex_);
        slots_[i].done = true;
        done_.notify_all();
        changed_.notify_all();
    }
}

void JobBoard::execute(std::size_t i) {
    TaskRecord& t = *slots_[i].record;
    const FileState& fs = file(t.key.file);
    const bool first = t.key.run == 0 && t.key.chain == 0;
    const TaskState* resume = resumed(i);
    const bool failure = run_guarded(t, [&] {
        if (first) {
            run_first_task(cx_, fs.set, t, *this, resume);
        } else {
            std::shared_ptr<const Matrix> from;
            {
                // The lock covers only the copying of the pointer; the task then reads the study
                // without it, and its own reference keeps the study alive.
                std::lock_guard lock(mutex_);
                from = t.key.run == 0 ? fs.base : fs.perm_base;
            }
            run_later_task(cx_, fs.set, t, *from, fs.null_fit, resume);
        }
        // Last in the guarded body, so a task that throws leaves it unset and gives no result to
        // the checkpoint.
        t.ran_through = true;
    });
    if (t.ran_through) ran_through(i);
    if (!failure) return;
    std::lock_guard lock(mutex_);
    failed(i);
}

// Earlier tasks go on, as their output is still to be written. If task 7 fails and then task 5,
// first_failure_ goes from 7 to 5.
void JobBoard::failed(std::size_t i) {
    // Nothing after a failed task is printed: stop the later ones.
    first_failure_ = std::min(first_failure_, i);
    for (std::size_t k = i + 1; k < slots_.size(); ++k)
        if (slots_[k].record) slots_[k].record->cancel = true;
}

void JobBoard::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Slot& s : slots_)
        if (s.record) s.record->cancel = true;
    changed_.notify_all();
}

// Returns at once instead of waiting. The `elsewhere` mark is what later lets claimed_record hand
// out the record.
std::optional<std::size_t> JobBoard::claim_elsewhere() {
    std::lock_guard lock(mutex_);
    if (stopping_) return std::nullopt;
    const std::optional<std::size_t> i = pick(true);
    if (i) slots_[*i].started = slots_[*i].elsewhere = true;
    return i;
}

std::shared_ptr<const Matrix> JobBoard::imputed_study(int f) const {
    std::lock_guard lock(mutex_);
    const FileState& fs = file(f);
    return fs.has_missing ? fs.perm_base : nullptr;
}

std::shared_ptr<const std::vector<std::uint8_t>> JobBoard::imputed_codes(int f) const {
    std::lock_guard lock(mutex_);
    const FileState& fs = file(f);
    return fs.has_missing ? fs.imputed_codes : nullptr;
}

// The pointer stays good until finish_elsewhere, since emit releases a record only after its slot
// is done.
TaskRecord* JobBoard::claimed_record(std::size_t i) {
    std::lock_guard lock(mutex_);
    Slot& s = slots_[i];
    return s.started && !s.done && s.elsewhere ? s.record.get() : nullptr;
}

// A cancelled task's result is kept out of the checkpoint, but its slot is still marked done so
// that a waiting emit can go on.
void JobBoard::finish_elsewhere(std::size_t i) {
    if (slots_[i].record && !slots_[i].record->cancel) ran_through(i);
    std::lock_guard lock(mutex_);
    if (slots_[i].record && slots_[i].record->failure) failed(i);
    slots_[i].done = true;
    done_.notify_all();
    changed_.notify_all();
}

std::size_t JobBoard::first_failure() const {
    std::lock_guard lock(mutex_);
    return first_failure_;
}

std::size_t JobBoard::emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
}

void JobBoard::wait_done(std::size_t i, const std::function<void()>& idle) {
    std::unique_lock lock(mutex_);
    while (!slots_[i].done) {
        if (!idle) {
            done_.wait(lock);
            continue;
        }
        // `idle` runs without the lock because it may call methods of the board that take it. The
        // slot is checked again afterwards, as it may have finished meanwhile, and the wait is cut
        // to a millisecond so that `idle` gets its next turn.
        lock.unlock();
        idle();
        lock.lock();
        if (!slots_[i].done) done_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

PermutationSummary JobBoard::emit(Console& con, const std::function<void()>& idle) {
    PermutationSummary summary;
    const auto C = static_cast<std::size_t>(shape_.chains);
    // Each pass handles one run: with 2 chains, the third pass starts at slot 4 and covers slots 4
    // and 5.
    for (std::size_t first = 0; first < slots_.size(); first += C) {
        {
            std::lock_guard lock(mutex_);
            // Moving head_ brings new slots into the window, so sleeping workers are woken to look
            // again.
            head_ = first;
            changed_.notify_all();
        }
        // Any file's max_riskset would do, as the constructor gives every file the same settings
        // apart from the filename.
        RiskSetTally pooled(files_[0]->set.max_riskset);
        // Chain by chain: a failed chain ends the job before the chains after it.
        for (std::size_t i = first; i < first + C; ++i) {
            wait_done(i, idle);
            TaskRecord& t = *slots_[i].record;
            // A failed task's own output is written too, before its failure is rethrown.
            t.out_buf.copy_to(con.out);
            t.err_buf.copy_to(con.err);
            if (t.failure) {
                con.out.flush();
                std::rethrow_exception(t.failure);
            }
            pooled.add(t.tally);
        }
        const StreamKey key = shape_.key(first);
        if (!shape_.no_run) {
            const RunPosterior post = print_posterior(con, file(key.file).set, key.run, pooled);
            summary.add(key.run, post);
            if (cx_.observer) cx_.observer->run_done(key.file, key.run, pooled, post);
        }
        con.out.flush();
        std::lock_guard lock(mutex_);
        for (std::size_t i = first; i < first + C; ++i) slots_[i].record.reset();
        emitted_ = first + C;
        // After a file's last run none of its slots is left to start from these studies.
        if (key.run == shape_.runs - 1) {
            FileState& fs = file(key.file);
            fs.base.reset();
            fs.perm_base.reset();
        }
    }
    return summary;
}

LocalWorkers::LocalWorkers(JobBoard& board, int threads) : board_(board) {
    try {
        for (int w = 0; w < threads; ++w) threads_.emplace_back([this] { board_.work(); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread ends the program, so the threads already started are joined here.
        join();
        throw;
    }
}

LocalWorkers::~LocalWorkers() { join(); }

// The stop comes first, since an idle worker leaves its wait for good only once stopping_ is set.
// A second call finds no joinable thread and does no harm.
void LocalWorkers::join() {
    board_.stop();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

}  // namespace tovik

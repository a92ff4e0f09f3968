/*
 * Runs the tasks rank 0 sends on a pool of threads and returns their output and results. The
 * thread in run() takes in messages, and handle() puts each task in tasks_ and its number in
 * queue_. A worker pops the number, gets the study's starting matrix from start_of(), runs the
 * task and puts the number in finished_, from which run() reports it. The queues, the studies' map
 * and the stop flag are shared under mutex_, while each study's contents have a lock of their own.
 */
#include "mpi/rank_worker.hpp"

#include <chrono>
#include <stdexcept>
#include <streambuf>

#include "checkpoint/checkpoint_file.hpp"
#include "mpi/wire.hpp"
#include "run/task_failure.hpp"

namespace tovik::mpi {

namespace {

// A task's output as pieces of at most a megabyte, each a message to rank 0.
class PieceSender : public std::streambuf {
public:
    static constexpr std::size_t kPiece = std::size_t(1) << 20;
    // Bytes a rank may have on their way before it waits.
    static constexpr std::size_t kInFlight = std::size_t(64) << 20;

    PieceSender(Channel& ch, std::size_t task, std::uint8_t stream) : ch_(ch), task_(task), stream_(stream) {}
    // Sends the last piece, shorter than kPiece. It must be called after the last write, as
    // destroying the buffer sends nothing. Full pieces have already gone, so no empty message is
    // made.
    void finish() {
        if (!piece_.empty()) send();
    }

protected:
    // No put area is set, so single characters arrive here and take the same path as blocks.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // With 1048570 bytes held and 10 arriving, 6 fill the piece, which is sent, and the other
        // 4 begin the next one.
        for (auto left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t k = std::min(left, kPiece - piece_.size());
            piece_.append(s, k);
            s += k;
            left -= k;
            if (piece_.size() == kPiece) send();
        }
        return n;
    }

private:
    void send() {
        ByteWriter w;
        w.put(ToRoot::output);
        w.put<std::uint64_t>(task_);
        w.put(stream_);
        w.put_rest(piece_);
        ch_.send(0, w.take());
        ch_.limit_pending(kInFlight);
        // Without this the room left in a full piece would stay 0 and the loop in xsputn would
        // never end.
        piece_.clear();
    }
    Channel& ch_;
    std::size_t task_;
    std::uint8_t stream_;
    std::string piece_;
};

// 2.5 MiB of output goes as three messages, two full ones and a half; an empty buffer sends none.
void send_output(Channel& ch, std::size_t task, std::uint8_t stream, SpillBuffer& buf) {
    if (buf.empty()) return;
    PieceSender pieces(ch, task, stream);
    std::ostream os(&pieces);
    buf.copy_to(os);
    pieces.finish();
}

}  // namespace

// What the tasks of one file share. The mutex guards the fields, which start_of() fills on first
// use.
struct RankWorker::Study {
    std::mutex mutex;
    std::unique_ptr<StudyReadAgain> read;
    bool genotypes_sent = false;
    // Run 0's imputed genotypes as imputed_values gives them (every SNP
    // column, or the codes of the fast study's missing cells), until used.
    std::vector<float> genotypes;
    std::shared_ptr<const Matrix> imputed;  // the study with them
};

RankWorker::RankWorker(Channel& channel, const Settings& set, const std::vector<std::string>& files,
                       const JobSettings& job, FaultPlan& fault)
    : ch_(channel), job_(job), shape_(set, job), cx_{job_, shape_, fault.task_observer(), &states_}, fault_(fault),
      threads_(std::max(job.threads, 1)) {
    // One copy of the settings per file, in file order, so a file's number is its index in
    // settings_.
    for (const std::string& name : files) {
        settings_.push_back(set);
        settings_.back().the_filename = name;
    }
}

RankWorker::~RankWorker() { stop_threads(); }

// Also runs from the destructor when run() throws, since destroying a joinable std::thread ends
// the process. A second call finds no workers left and does no harm.
void RankWorker::stop_threads() {
    {
        // The lock must be released before the joins, because a worker needs mutex_ to finish its
        // task or see stopping_.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [i, q] : tasks_) q.record->cancel = true;
        queued_.notify_all();
    }
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

void RankWorker::run() {
    for (int w = 0; w < threads_; ++w) workers_.emplace_back([this] { work(); });
    bool reported = false;
    for (;;) {
        bool stop = false;
        // Takes in every waiting message first, so a cancellation that has arrived acts before
        // results are reported.
        while (auto m = ch_.receive())
            if (!handle(*m)) {
                stop = true;
                break;
            }
        if (stop) break;
        send_states();
        std::deque<std::size_t> done;
        {
            std::lock_guard lock(mutex_);
            // A worker only leaves its reason here; it is thrown on this thread, where the caller
            // of run() can catch it.
            if (cannot_go_on_) throw std::runtime_error(*cannot_go_on_);
            done.swap(finished_);
        }
        for (std::size_t i : done) {
            std::unique_ptr<TaskRecord> t;
            {
                // The record leaves the map under the lock but is reported without it, so sending
                // does not hold up the workers.
                std::lock_guard lock(mutex_);
                t = std::move(tasks_.at(i).record);
                tasks_.erase(i);
            }
            report(i, *t);
            fault_.after_result(ch_.rank(), !reported);
            reported = true;
        }
        ch_.progress();
        std::unique_lock lock(mutex_);
        // A worker can wake this wait but an arriving message cannot, so it ends after a
        // millisecond at most to look at the channel again.
        finished_signal_.wait_for(lock, std::chrono::milliseconds(1),
                                  [&] { return !finished_.empty() || cannot_go_on_.has_value(); });
    }
    // The workers end before the goodbye, which must be this rank's last message. Tasks unstarted
    // or unreported by now are dropped.
    stop_threads();
    ByteWriter w;
    w.put(ToRoot::bye);
    ch_.send(0, w.take());
    ch_.flush();
}

bool RankWorker::handle(const Message& m) {
    ByteReader r(m.bytes);
    switch (r.get<ToRank>()) {
        case ToRank::task: {
            const auto i = static_cast<std::size_t>(r.get<std::uint64_t>());
            // With 3 files of 10 tasks each, 0 to 29 are accepted and 30 throws. The check comes
            // before the number is used to make a key.
            if (i >= settings_.size() * shape_.per_file()) throw std::runtime_error("a task that is not in the job");
            const auto start = r.get<Start>();
            Queued q;
            q.record = std::make_unique<TaskRecord>(shape_.key(i), settings_[0].max_riskset);
            q.imputed = start != Start::study;
            const int f = q.record->key.file;
            std::lock_guard lock(mutex_);
            auto& s = studies_[f];
            if (!s) s = std::make_shared<Study>();
            if (start == Start::imputed_with_these) {
                std::vector<float> g = r.get_vector<float>();
                // The study's lock is taken here with mutex_ already held, so code holding a
                // study's lock must not ask for mutex_.
                std::lock_guard study_lock(s->mutex);
                s->genotypes = std::move(g);
                s->genotypes_sent = true;
            } else if (start == Start::imputed_codes) {
                const std::vector<std::uint8_t> c = r.get_vector<std::uint8_t>();
                std::lock_guard study_lock(s->mutex);
                s->genotypes.assign(c.begin(), c.end());
                s->genotypes_sent = true;
            }
            // The record and the queue entry appear under one lock, so the worker that pops i
            // finds its record.
            tasks_.emplace(i, std::move(q));
            queue_.push_back(i);
            queued_.notify_one();
            return true;
        }
        case ToRank::cancel_after: {
            const auto failed = static_cast<std::size_t>(r.get<std::uint64_t>());
            std::lock_guard lock(mutex_);
            // After a failure of task 5, tasks 6 and up are cancelled while 5 and those before it
            // go on. Cancelled tasks stay in the map and are still reported.
            for (auto& [i, q] : tasks_)
                if (i > failed) q.record->cancel = true;
            return true;
        }
        case ToRank::forget: {
            const auto f = r.get<std::int32_t>();
            std::lock_guard lock(mutex_);
            // Must come after the file's tasks have run: a worker starting one later would not
            // find its study. A worker already holding the shared pointer keeps the study alive.
            studies_.erase(f);
            cx_.engine->forget(f);
            return true;
        }
        case ToRank::send_states: states_.ask_now(); return true;
        case ToRank::stop: return false;
    }
    throw std::runtime_error("a message from rank 0 of an unknown kind");
}

std::shared_ptr<const Matrix> RankWorker::start_of(Study& s, int f, bool imputed) {
    // Held during the read, so the first task of a file reads it and others wanting the same file
    // wait for the result.
    std::lock_guard lock(s.mutex);
    if (!s.read) {
        try {
            s.read = std::make_unique<StudyReadAgain>(cx_, settings_[static_cast<std::size_t>(f)], f);
        } catch (...) {
            const TaskFailure why = describe_failure(std::current_exception());
            throw std::runtime_error("cannot read " + settings_[static_cast<std::size_t>(f)].the_filename +
                                     " as rank 0 read it: " + why.text +
                                     " (every rank reads the inputs itself: they must be the same on a "
                                     "filesystem all ranks share)");
        }
    }
    const StudyBase& b = s.read->study();
    if (!imputed) return b.base;
    // Built once from the genotypes that came with a task message; later permutation runs of the
    // file share the same matrix.
    if (!s.imputed) {
        if (!s.genotypes_sent) throw std::runtime_error("a permutation run came before run 0's imputed genotypes");
        s.imputed = cx_.engine->imputed(f, b, s.genotypes).record;
        s.genotypes = {};
    }
    return s.imputed;
}

void RankWorker::work() {
    for (;;) {
        std::size_t i = 0;
        TaskRecord* t = nullptr;
        bool imputed = false;
        std::shared_ptr<Study> s;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Tested before the queue, so tasks still waiting at a stop are not begun.
            if (stopping_) return;
            i = queue_.front();
            queue_.pop_front();
            Queued& q = tasks_.at(i);
            // The plain pointer stays valid without the lock: std::map does not move its entries,
            // and run() erases this one only after its number is in finished_.
            t = q.record.get();
            imputed = q.imputed;
            s = studies_.at(t->key.file);
        }
        // A task cancelled before its start skips the work but still goes to finished_, so rank 0
        // gets a done message for it.
        if (!t->cancel) {
            const auto f = static_cast<std::size_t>(t->key.file);
            try {
                const std::shared_ptr<const Matrix> from = start_of(*s, t->key.file, imputed);
                run_guarded(*t, [&] { run_later_task(cx_, settings_[f], *t, *from, s->read->study().null_fit); });
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex_);
                // The first reason is kept. The task is not put in finished_, as the whole rank is
                // giving up.
                if (!cannot_go_on_) cannot_go_on_ = e.what();
                finished_signal_.notify_all();
                continue;
            }
        }
        std::lock_guard lock(mutex_);
        finished_.push_back(i);
        finished_signal_.notify_all();
    }
}

void RankWorker::send_states() {
    for (const auto& [task, state] : states_.take().tasks) {
        ByteWriter w;
        w.put(ToRoot::state);
        w.put<std::uint64_t>(task);
        put_task_state(w, state);
        ch_.send(0, w.take());
    }
}

// Both streams' pieces are sent ahead of the done message, which closes the task. The failure's
// fields follow only when the byte before them is 1.
void RankWorker::report(std::size_t task, TaskRecord& t) {
    send_output(ch_, task, 0, t.out_buf);
    send_output(ch_, task, 1, t.err_buf);
    ByteWriter w;
    w.put(ToRoot::done);
    w.put<std::uint64_t>(task);
    put_tally(w, t.tally);
    w.put<std::uint8_t>(t.failure ? 1 : 0);
    if (t.failure) put_failure(w, describe_failure(t.failure));
    ch_.send(0, w.take());
}

}  // namespace tovik::mpi

/*
 * Drives the other ranks from rank 0 through repeated calls of pump. Each call first takes in what
 * has arrived, which frees threads, then passes on cancellations and state requests, hands out new
 * tasks and lets ranks drop files already written. What is known of each rank (free threads, files
 * used, imputed genotypes sent) is kept here and decides both who gets a task and how much data
 * goes with it. After finish, pump does nothing.
 */
#include "mpi/coordinator.hpp"

#include <stdexcept>

#include "checkpoint/checkpoint_file.hpp"
#include "mpi/wire.hpp"
#include "run/task_failure.hpp"

namespace tovik::mpi {

// Rank 0 keeps a default entry with no free threads, so the vector can be indexed by rank.
// cancelled_after_ starts one past the last task, which stands for no failure so far.
Coordinator::Coordinator(Channel& channel, JobBoard& board, std::vector<int> threads)
    : ch_(channel), board_(board), ranks_(static_cast<std::size_t>(channel.size())),
      files_(board.size() / board.shape().per_file()), cancelled_after_(board.size()) {
    for (std::size_t r = 1; r < ranks_.size(); ++r) {
        ranks_[r].free = threads.at(r);
        ranks_[r].used.assign(files_, false);
        ranks_[r].has_imputed.assign(files_, false);
    }
}

void Coordinator::pump() {
    if (finished_) return;
    while (auto m = ch_.receive()) handle(*m);
    cancel_after_failure();
    ask_for_states();
    hand_out();
    forget_written_files();
    ch_.progress();
}

void Coordinator::handle(const Message& m) {
    ByteReader r(m.bytes);
    const auto kind = r.get<ToRoot>();
    const std::string from = "rank " + std::to_string(m.source);
    // A goodbye is expected only in finish; here it means that the rank's tasks would never come
    // back.
    if (kind == ToRoot::bye) throw std::runtime_error(from + " stopped in the middle of the job");
    const auto task = static_cast<std::size_t>(r.get<std::uint64_t>());
    // The number comes from a message, so its range is checked before the board is asked for the
    // record.
    TaskRecord* claimed = task < board_.size() ? board_.claimed_record(task) : nullptr;
    if (!claimed) throw std::runtime_error(from + " sent a result of a task it does not run");
    TaskRecord& t = *claimed;
    if (kind == ToRoot::state) {
        if (board_.states()) board_.states()->offer(task, 0, get_task_state(r));
        return;
    }
    if (kind == ToRoot::output) {
        const auto stream = r.get<std::uint8_t>();
        const std::string_view piece = r.rest();
        (stream == 0 ? t.out : t.err).write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return;
    }
    // What is neither a state nor output is the end of the task: a tally, then a byte telling
    // whether a failure follows. The record is filled before finish_elsewhere is called, and the
    // rank gets its thread back.
    t.tally = get_tally(r);
    if (r.get<std::uint8_t>() != 0) t.failure = failure_exception(get_failure(r));
    ++ranks_[static_cast<std::size_t>(m.source)].free;
    board_.finish_elsewhere(task);
}

void Coordinator::hand_out() {
    for (;;) {
        // The rank with the most threads free takes the next task.
        std::size_t best = 0;
        for (std::size_t r = 1; r < ranks_.size(); ++r)
            if (ranks_[r].free > 0 && (best == 0 || ranks_[r].free > ranks_[best].free)) best = r;
        // Rank 0 is never a candidate, so 0 can stand for "no thread free". Ties go to the lowest
        // rank: with 2, 3 and 3 threads free on ranks 1 to 3, the next tasks go to ranks 2, 3 and
        // 1.
        if (best == 0) return;
        const auto task = board_.claim_elsewhere();
        if (!task) return;
        send_task(static_cast<int>(best), *task);
    }
}

void Coordinator::send_task(int rank, std::size_t task) {
    Rank& to = ranks_[static_cast<std::size_t>(rank)];
    const StreamKey key = board_.shape().key(task);
    const auto f = static_cast<std::size_t>(key.file);
    ByteWriter w;
    w.put(ToRank::task);
    w.put<std::uint64_t>(task);
    // Run 0 has no imputed study to start from, so it goes out as Start::study, as does a later
    // run for which the board has none.
    std::shared_ptr<const Matrix> imputed = key.run > 0 ? board_.imputed_study(key.file) : nullptr;
    if (!imputed) {
        w.put(Start::study);
    } else if (to.has_imputed[f]) {
        w.put(Start::imputed);
    } else {
        // The fast sampler's permutation runs need only run 0's codes of the
        // missing cells; the classic record, every SNP column.
        const auto codes = board_.imputed_codes(key.file);
        if (codes && !codes->empty()) {
            w.put(Start::imputed_codes);
            w.put_vector(*codes);
        } else {
            w.put(Start::imputed_with_these);
            w.put_vector(genotype_columns(*imputed));
        }
        // Set on sending, without waiting for an answer: MPI keeps the order of messages between
        // two ranks, so a later Start::imputed cannot overtake the genotypes.
        to.has_imputed[f] = true;
    }
    to.used[f] = true;
    --to.free;
    ch_.send(rank, w.take());
}

void Coordinator::ask_for_states() {
    TaskStates* states = board_.states();
    // The request number is compared with the last one passed on, so repeated pumps send one
    // message a rank for each request.
    if (!states || states->request() == states_asked_) return;
    states_asked_ = states->request();
    for (int r = 1; r < ch_.size(); ++r) {
        ByteWriter w;
        w.put(ToRank::send_states);
        ch_.send(r, w.take());
    }
}

void Coordinator::cancel_after_failure() {
    const std::size_t failed = board_.first_failure();
    // Only an earlier failure than the one already announced is news: after task 40 fails, a
    // failure of 55 sends nothing, but one of 12 sends 12.
    if (failed >= cancelled_after_) return;
    cancelled_after_ = failed;
    for (int r = 1; r < ch_.size(); ++r) {
        ByteWriter w;
        w.put(ToRank::cancel_after);
        w.put<std::uint64_t>(failed);
        ch_.send(r, w.take());
    }
}

void Coordinator::forget_written_files() {
    // The division counts whole files: with 5 tasks a file and 12 emitted, files 0 and 1 are done.
    // forgotten_ moves on past them, so no file is announced twice.
    const std::size_t written = board_.emitted() / board_.shape().per_file();
    for (; forgotten_ < written && forgotten_ < files_; ++forgotten_)
        for (int r = 1; r < ch_.size(); ++r) {
            if (!ranks_[static_cast<std::size_t>(r)].used[forgotten_]) continue;
            ByteWriter w;
            w.put(ToRank::forget);
            w.put<std::int32_t>(static_cast<std::int32_t>(forgotten_));
            ch_.send(r, w.take());
        }
}

void Coordinator::finish() {
    if (finished_) return;
    // Set before anything is sent, so that a second call, even after this one threw, does not wait
    // for goodbyes that have already been taken.
    finished_ = true;
    for (int r = 1; r < ch_.size(); ++r) {
        ByteWriter w;
        w.put(ToRank::stop);
        ch_.send(r, w.take());
    }
    int left = ch_.size() - 1;
    while (left > 0) {
        const Message m = ch_.receive_from(MPI_ANY_SOURCE);
        if (!m.bytes.empty() && static_cast<ToRoot>(m.bytes[0]) == ToRoot::bye) --left;
    }
    ch_.flush();
}

}  // namespace tovik::mpi

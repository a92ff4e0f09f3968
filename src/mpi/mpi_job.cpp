/*
 * Joins the ranks in one job and splits them into a leader and followers. All ranks first exchange
 * whether they are in the job, its task count and their threads; if they agree, rank 0 runs the
 * board, the coordinator and its own workers, while the others run a RankWorker. If they disagree,
 * rank 0 throws an error naming a rank and the others return an empty summary. The meeting is a
 * collective call, so each process must reach it through either run or end_without_job.
 */
#include "mpi/mpi_job.hpp"

#include <cstdint>
#include <vector>

#include "mpi/coordinator.hpp"
#include "mpi/rank_worker.hpp"
#include "mpi/wire.hpp"
#include "run/job_board.hpp"
#include "run/observer_list.hpp"

namespace tovik::mpi {

namespace {

// The error a rank ended with: the last line of what it said, without "tovik: ".
std::string last_message(const std::string& messages) {
    std::string text = messages;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Without a newline rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
    // "reading\ntovik: no such file\n" ends up as "no such file".
    text = text.substr(text.rfind('\n') + 1);
    if (text.rfind("tovik: ", 0) == 0) text = text.substr(7);
    return text.empty() ? "it ended before the job began" : text;
}

}  // namespace

Session::Session(MPI_Comm world, std::ostream& rank_err, FaultPlan fault)
    : ch_(world), rank_err_(rank_err), fault_(fault) {}

Session::Start Session::meet(bool in_job, std::size_t tasks, int threads, const std::string& messages) {
    // Set before the exchange, so that a rank whose run throws below does not enter the collective
    // call again from end_without_job, where no other rank would join it.
    met_ = true;
    const std::int64_t mine[3] = {in_job ? 1 : 0, static_cast<std::int64_t>(tasks), threads};
    // Three numbers a rank, in rank order: those of rank 2 are at 6, 7 and 8.
    std::vector<std::int64_t> all(3 * static_cast<std::size_t>(ch_.size()));
    MPI_Allgather(mine, 3, MPI_INT64_T, all.data(), 3, MPI_INT64_T, ch_.comm());
    Start s;
    s.all_in = true;
    for (int r = 0; r < ch_.size(); ++r) {
        const auto at = 3 * static_cast<std::size_t>(r);
        s.threads.push_back(static_cast<int>(all[at + 2]));
        // The job starts only if each rank is in it and counts as many tasks as rank 0.
        s.all_in = s.all_in && all[at] == 1 && all[at + 1] == all[1];
    }
    // Nothing to tell when all are in, or when rank 0 is not.
    if (s.all_in || all[0] != 1) return s;
    if (ch_.rank() != 0) {
        // Only a rank outside the job sends its messages; rank 0 receives from just those ranks
        // below, so the two conditions must stay matched.
        if (!in_job) {
            ByteWriter w;
            w.put_string(messages);
            ch_.send(0, w.take());
            ch_.flush();
        }
        return s;
    }
    std::string why;
    // Goes down from the highest rank, each problem replacing the one before, so the error names
    // the lowest rank in trouble. The loop does not stop early, because each message sent has to
    // be received.
    for (int r = ch_.size() - 1; r > 0; --r) {
        const auto at = 3 * static_cast<std::size_t>(r);
        if (all[at] == 1) {
            if (all[at + 1] != all[1])
                why = "rank " + std::to_string(r) + " sees a job of " + std::to_string(all[at + 1]) +
                      " tasks, rank 0 one of " + std::to_string(all[1]);
            continue;
        }
        const Message m = ch_.receive_from(r);
        ByteReader rd(m.bytes);
        why = "rank " + std::to_string(r) + " could not start the job: " + last_message(rd.get_string());
    }
    throw UserError{why +
                    " (every rank reads the options and inputs itself: they must be the same files, on a "
                    "filesystem all ranks share)"};
}

PermutationSummary Session::run(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                                Console& con, JobObserver* observer) {
    // Returns without meeting the others; end_without_job does that later, since met_ is still
    // false.
    if (files.empty()) return {};
    const JobShape shape(set, job);
    const Start s = meet(true, files.size() * shape.per_file(), job.threads, {});
    // Reached only on ranks other than 0: on rank 0 meet has thrown by now.
    if (!s.all_in) return {};
    if (ch_.rank() == 0) return lead(set, files, job, con, s.threads, observer);
    try {
        follow(set, files, job);
    } catch (const std::exception& e) {
        rank_err_ << "tovik: rank " << ch_.rank() << " cannot go on: " << e.what() << std::endl;
        // Rank 0 would otherwise wait for results and a goodbye that never come.
        MPI_Abort(ch_.comm(), 255);
    }
    return {};
}

void Session::end_without_job(const std::string& messages) {
    if (!met_) meet(false, 0, 0, messages);
}

PermutationSummary Session::lead(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                                 Console& con, const std::vector<int>& threads, JobObserver* observer) {
    const JobShape shape(set, job);
    int every = 0;
    for (int t : threads) every += t;
    // The results (--out) observe the chains of the unpermuted runs, which
    // therefore run here; of the permutation runs they need only what comes
    // back, so those may run anywhere. The progress line needs neither.
    ObserverList observers;
    observers.add(fault_.task_observer());
    observers.add(observer);
    // The threads of all ranks count here, rank 0's included: three ranks of 4 threads and 1 chain
    // give 2 * 12 + 1 = 25.
    JobBoard board(set, files, job, observers.empty() ? nullptr : &observers,
                   static_cast<std::size_t>(2 * every + shape.chains), true);
    if (observer && observer->needs_unpermuted_chains()) board.keep_unpermuted_runs_here();
    Coordinator coordinator(ch_, board, threads);
    // However the job ends, the other ranks are told to stop.
    struct Finish {
        // Covers the ways out by exception. It swallows what finish throws, because an exception
        // leaving a destructor during unwinding would end the program.
        Coordinator& c;
        ~Finish() {
            try {
                c.finish();
            } catch (...) {
            }
        }
    } finish{coordinator};
    // Declared after the guard, so the local workers are destroyed before the guard runs, and both
    // before the board they use.
    LocalWorkers local(board, job.threads);
    PermutationSummary summary = board.emit(con, [&] { coordinator.pump(); });
    // Called openly on the normal path so that its errors reach the caller; the guard's call then
    // returns at once.
    coordinator.finish();
    return summary;
}

void Session::follow(const Settings& set, const std::vector<std::string>& files, const JobSettings& job) {
    RankWorker worker(ch_, set, files, job, fault_);
    worker.run();
}

}  // namespace tovik::mpi

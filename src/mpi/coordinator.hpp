// Rank 0's side of a job spread over the ranks: it hands the tasks of the
// board to the other ranks as they have threads free, and writes what they
// send back into the board, where the tasks run here put theirs.
#pragma once
#include <cstddef>
#include <vector>

#include "mpi/channel.hpp"
#include "run/job_board.hpp"

namespace tovik::mpi {

class Coordinator {
public:
    // threads[r]: the threads rank r runs tasks on (r > 0).
    Coordinator(Channel& channel, JobBoard& board, std::vector<int> threads);
    // Messages in, tasks out: what to do while the board waits for a task.
    void pump();
    // Tells every rank to stop and waits until each has said goodbye; what
    // they send until then is dropped. Done once; later calls return at once.
    void finish();

private:
    struct Rank {
        int free = 0;                   // threads without a task
        std::vector<bool> used;         // by file: has run a task of it
        std::vector<bool> has_imputed;  // by file: was sent run 0's imputed genotypes
    };
    void handle(const Message& m);
    void hand_out();
    void send_task(int rank, std::size_t task);
    void cancel_after_failure();
    // Passes a checkpoint's request for the states of tasks in flight on.
    void ask_for_states();
    void forget_written_files();

    Channel& ch_;
    JobBoard& board_;
    std::vector<Rank> ranks_;
    std::size_t files_;
    std::size_t cancelled_after_;
    std::uint64_t states_asked_ = 0;  // the checkpoint's latest request passed on to the ranks
    std::size_t forgotten_ = 0;
    bool finished_ = false;
};

}  // namespace tovik::mpi

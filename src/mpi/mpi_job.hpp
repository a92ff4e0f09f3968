// A job in per-run-stream mode spread over the ranks of an MPI job: every
// rank reads the inputs itself and runs tasks on its own threads, rank 0
// hands the tasks out as threads come free and alone writes the output, in
// the order and with the bytes of the same job on one machine.
#pragma once
#include <mpi.h>

#include <memory>
#include <ostream>
#include <string>

#include "mpi/channel.hpp"
#include "mpi/fault.hpp"
#include "run/job.hpp"

namespace tovik::mpi {

class Session {
public:
    // `rank_err`: this process's own standard error, for the message of a
    // rank that cannot go on.
    Session(MPI_Comm world, std::ostream& rank_err, FaultPlan fault);
    int rank() const { return ch_.rank(); }

    // Runs the job over every rank (a JobRunner). Every rank of the job must
    // call it with the same job, or call end_without_job. On rank 0 it
    // returns what run_job returns and throws what it throws; on the other
    // ranks it returns an empty summary. A rank other than 0 that cannot go
    // on says why on `rank_err` and ends the whole MPI job (status 255).
    PermutationSummary run(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                           Console& con, JobObserver* observer);
    JobRunner runner() {
        return [this](const Settings& s, const std::vector<std::string>& f, const JobSettings& j, Console& c,
                      JobObserver* o) { return run(s, f, j, c, o); };
    }

    // For a rank whose program ended without starting the job: meets the
    // ranks that did start it, so that they do not wait for it. `messages`:
    // what it said on standard error, for rank 0 to pass on. Does nothing
    // after run() has met the others.
    void end_without_job(const std::string& messages);

private:
    struct Start {
        bool all_in = false;
        std::vector<int> threads;  // by rank
    };
    // Every rank passes here once, in the job or out of it.
    Start meet(bool in_job, std::size_t tasks, int threads, const std::string& messages);
    PermutationSummary lead(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                            Console& con, const std::vector<int>& threads, JobObserver* observer);
    void follow(const Settings& set, const std::vector<std::string>& files, const JobSettings& job);

    Channel ch_;
    std::ostream& rank_err_;
    FaultPlan fault_;
    bool met_ = false;
};

}  // namespace tovik::mpi

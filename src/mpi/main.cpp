// tovik-mpi: tovik's command line, with the runs of every data file spread
// over the ranks of an MPI job (per-run streams always).
#include <mpi.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/checkpointer.hpp"
#include "app/command_line.hpp"
#include "app/stop_signals.hpp"
#include "app/driver.hpp"
#include "mpi/drop_buffer.hpp"
#include "mpi/mpi_job.hpp"

namespace {

// Per-run streams always: one thread a rank unless an option of that mode says more.
std::vector<std::string> with_per_run_streams(std::vector<std::string> args) {
    try {
        if (tovik::parse_command_line(args).per_run_streams()) return args;
    } catch (const tovik::UsageError&) {
        return args;  // said by the program itself
    }
    args.insert(args.begin(), {"--threads", "1"});
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::signal(SIGPIPE, SIG_IGN);
    // Before MPI starts threads of its own, which then inherit the blocked signals.
    tovik::StopSignals stop;
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (provided < MPI_THREAD_FUNNELED) {
        if (rank == 0)
            std::cerr << "tovik: this MPI library gives no thread support (MPI_THREAD_FUNNELED)" << std::endl;
        MPI_Finalize();
        return 255;
    }
    // One clock for all: the default seed is rank 0's.
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    MPI_Bcast(&now, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    const std::vector<std::string> args = with_per_run_streams({argv + 1, argv + argc});

    int status = 255;
    tovik::StopSignals::Hook others_wait;
    {
        // Only rank 0 writes; what the other ranks would say is kept for rank 0 to pass on.
        tovik::mpi::DropBuffer drop;
        std::ostream nowhere(&drop);
        std::ostringstream said;
        std::ostream& out = rank == 0 ? std::cout : nowhere;
        std::ostream& err = rank == 0 ? static_cast<std::ostream&>(std::cerr) : said;
        const tovik::mpi::FaultPlan fault = tovik::mpi::FaultPlan::from(std::getenv("TOVIK_MPI_FAULT"));
        tovik::mpi::Session session(MPI_COMM_WORLD, std::cerr, fault);
        try {
            tovik::ProgramIo io{out, err, [] { return -1; }, now};
            io.job_runner = session.runner();
            io.writes_results = rank == 0;
            // Rank 0 shows the progress of the whole job: of the chains it
            // runs as they run, of the others as their runs come back.
            io.shows_progress = rank == 0;
            io.err_is_terminal = rank == 0 && ::isatty(STDERR_FILENO) == 1;
            // Rank 0 writes the checkpoint on SIGTERM (Slurm sends it to every
            // rank at once); the others wait meanwhile, so that their end does
            // not make mpirun end rank 0 before it has written.
            if (rank == 0) io.stop = &stop;
            else
                others_wait = stop.add([](int, std::string&) {
                    std::this_thread::sleep_for(tovik::Checkpointer::kStopWait + std::chrono::seconds(10));
                });
            status = tovik::run_program(args, io);
        } catch (const std::exception& e) {
            out.flush();
            err << "tovik: internal error: " << e.what() << std::endl;
            status = 255;
        }
        session.end_without_job(said.str());
        if (rank == 0) {
            std::cout.flush();
            if (!std::cout) {
                std::cerr << "tovik: error writing standard output" << std::endl;
                if (status == 0) status = 255;
            }
        }
    }
    MPI_Finalize();
    return status;
}

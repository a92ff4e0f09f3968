/*
 * Runs a job by letting worker threads fill a board of tasks while the calling thread prints the
 * results in order.
 */
#include "run/job.hpp"

#include "run/job_board.hpp"

namespace tovik {

const char* scheme_name(PermutationScheme s) {
    switch (s) {
        case PermutationScheme::Residuals: return "residuals";
        case PermutationScheme::NullModel: return "null-model";
        case PermutationScheme::Trait: break;
    }
    return "trait";
}

void PermutationSummary::add(int run, const RunPosterior& r) {
    // Run 0 must come first: it sets the reference and clears the counts of the previous file.
    // Ties do not count as above.
    if (run == 0) {
        *this = PermutationSummary{true, r.P, r.Q, 0, 0};
        return;
    }
    if (r.P > P0) ++above;
    if (r.Q > Q0) ++above_q;
}

PermutationSummary run_job(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                           Console& con, JobObserver* observer) {
    if (files.empty()) return {};
    const JobShape shape(set, job);
    JobBoard board(set, files, job, observer, static_cast<std::size_t>(2 * job.threads + shape.chains));
    // Declared after the board, so the threads are joined before it is destroyed, even when emit
    // throws.
    LocalWorkers workers(board, job.threads);
    return board.emit(con);
}

}  // namespace tovik

/*
 * Runs the program from its argument list to an exit status. The command line becomes settings in
 * force, then a seed and the outputs, and only then does sampling start. Sampling takes one of two
 * paths: a job in per-run streams, with optional checkpoints and a replaceable runner, or the data
 * files one after another on a single generator. Both fill the same permutation summary, from
 * which the simulated p-values are printed before the outputs are finished. Failures travel as
 * exceptions and become messages and statuses in one place.
 */
#include "app/driver.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "app/checkpointer.hpp"
#include "app/command_line.hpp"
#include "app/error_stream.hpp"
#include "app/job_identity.hpp"
#include "app/options.hpp"
#include "app/outputs.hpp"
#include "app/settings_in_force.hpp"
#include "model/matrix.hpp"
#include "run/chain.hpp"
#include "run/job.hpp"
#include "run/task.hpp"
#include "util/console.hpp"
#include "util/rng.hpp"

namespace tovik {

namespace {

// The written run: one generator for the whole job, one record per data
// file reused by its permutation runs.
struct DataFileRun {
    const Settings& set;
    Console& con;
    Rng& rg;
    PermutationSummary& summary;
    // Null when nobody watches the run; both uses below test for it.
    JobObserver* observer = nullptr;
    // Index of the current data file, part of each stream key; it advances once per call, so one
    // object has to serve all files of the job.
    int file = 0;

    void operator()(const std::string& name) {
        con.out << "# file: " << name << '\n';
        auto m = std::make_unique<Matrix>(0, rg, set, con);
        m->make_from_settings();
        if (set.use_missing_file != 0.0f) m->open_missingfile(set.missing_threshold);
        m->generate_parameters(0);
        m->print_var();
        if (set.print != 0) con.out << "# start SD " << m->sd << '\n';
        // Run 0 is the data as read and runs 1 to nr_permutations are permuted, so the bound is
        // inclusive: 100 permutations make 101 runs.
        for (int j = 0; j <= set.nr_permutations; ++j) {
            if (j > 0) {
                // The same matrix is permuted again rather than read again, so each permutation
                // starts from the previous one. The parameters are then generated anew, as they
                // were before run 0.
                m->perm_matrix();
                m->generate_parameters(0);
            }
            ChainOptions opt;
            // Samples are printed for the unpermuted run alone, and only with an odd print
            // setting. With print 3, run 0 gives samples and blocks, and later runs give blocks
            // only.
            opt.print_samples = j == 0 && set.print % 2 != 0;
            opt.print_blocks = set.print == 3;
            if (observer) opt.observer = observer->chain_observer(StreamKey{file, j, 0});
            // A fresh tally for each run keeps counts of one permutation out of the next
            // posterior.
            RiskSetTally tally(set.max_riskset);
            run_chain(*m, set, con, opt, tally);
            const RunPosterior post = print_posterior(con, set, j, tally);
            summary.add(j, post);
            if (observer) observer->run_done(file, j, tally, post);
        }
        m->delete_matrix();
        ++file;
    }
};

// The checkpoints of a job in per-run streams: what it is made of, checked
// against the checkpoint it resumes (each difference is a refusal before
// any sweep). Null where nothing is to be written or read here (the ranks
// of tovik-mpi other than rank 0).
std::unique_ptr<Checkpointer> checkpointer(const CommandLine& cl, const SettingsInForce& in, const JobSettings& job,
                                           const ProgramIo& io, std::optional<Checkpoint> resumed) {
    Checkpoint made;
    made.identity = job_identity(cl, in, job);
    made.seed = job.seed;
    // Tasks are data files times tasks per file: 2 files at 303 each make 606. A resumed
    // checkpoint must have the same total, besides the same identity.
    made.tasks = in.la.data_files.size() * JobShape(in.set, job).per_file();
    JobState from;
    if (resumed) {
        const std::string& path = *cl.resume;
        const std::string differs = identity_difference(resumed->identity, made.identity);
        if (!differs.empty()) throw UserError{path + ": the checkpoint was made for another job: " + differs};
        if (resumed->tasks != made.tasks)
            throw UserError{path + ": the checkpoint was made for a job of " + std::to_string(resumed->tasks) +
                            " tasks, this one has " + std::to_string(made.tasks)};
        from = std::move(resumed->state);
    }
    // This comes after the comparisons, so a process that writes no results still refuses a
    // checkpoint of another job.
    if (!io.writes_results) return nullptr;
    WriteFault fault;
    // Test hooks (tests/e2e/checkpoint.sh): killed in the middle of the N-th
    // write; paused before the rename from the N-th write on.
    if (const char* n = std::getenv("TOVIK_CHECKPOINT_FAULT")) fault.kill_in_write = std::atoi(n);
    if (const char* n = std::getenv("TOVIK_CHECKPOINT_PAUSE")) fault.pause_in_write = std::atoi(n);
    // The path is empty when only --resume was given. The state is the resumed one, or a default
    // one for a new job.
    return std::make_unique<Checkpointer>(cl.checkpoint.value_or(""), cl.checkpoint_minutes, std::move(made),
                                          std::move(from), io.stop, fault);
}

int every_core() {
    cpu_set_t cpus;
    // Counts the processors this process may run on, which can be fewer than the machine has:
    // pinned to 4 of 16, it gives 4.
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int run_program(const std::vector<std::string>& args, ProgramIo io) {
    // Every message goes through this stream: kept for the log, warnings
    // held back with --quiet.
    bool quiet = false;
    // The error stream needs to know about --quiet before it is built, so the command line is
    // parsed once here for that flag alone.
    try {
        quiet = parse_command_line(args).quiet;
    } catch (const UsageError&) {
        // Said below, where the command line is read for the run.
    }
    ErrorStream err_lines(io.err, quiet);
    std::ostream err(&err_lines);
    Console con(io.out, io.read_char, err);
    try {
        const CommandLine cl = parse_command_line(args);
        if (cl.help) {
            io.out << usage_text();
            return 0;
        }
        if (cl.version) {
            io.out << "tovik " << TOVIK_VERSION << '\n';
            return 0;
        }
        if (cl.list_settings) {
            list_settings(io.out, resolve_settings(cl, con, err_lines, Resolving::List).set);
            return 0;
        }
        SettingsInForce in = resolve_settings(cl, con, err_lines);
        if (!in.run) {
            if (cl.legacy.empty()) io.out << "please input filename(s)";
            return 0;
        }
        Settings& set = in.set;
        LegacyArguments& la = in.la;
        std::optional<io::StudyInput>& study = in.study;
        refuse_job_options(cl, in.choice);
        std::optional<Checkpoint> resumed;
        // Decoded before the outputs are set up, so an unreadable checkpoint ends the program
        // first.
        if (cl.resume) resumed = decode_checkpoint(read_whole_file(*cl.resume), *cl.resume);
        // Seeds are compared as 32-bit patterns but shown signed: the pattern 4294967295 appears
        // as -1.
        if (resumed && cl.seed && *cl.seed != resumed->seed)
            throw UserError{*cl.resume + ": the checkpoint was made for another job: --seed is " +
                            std::to_string(static_cast<std::int32_t>(*cl.seed)) + " here but was " +
                            std::to_string(static_cast<std::int32_t>(resumed->seed))};
        // A resumed job keeps the seed it began with.
        set.theseed = cl.seed   ? static_cast<std::int32_t>(*cl.seed)
                      : resumed ? static_cast<std::int32_t>(resumed->seed)
                                : static_cast<std::int32_t>(io.clock_seconds);
        Rng rg(static_cast<std::uint32_t>(set.theseed));
        Outputs outputs(cl, io, set, la.data_files, study ? &*study : nullptr, err);

        PermutationSummary summary;
        std::string checkpoint_failure;
        if (in.choice.per_run_streams) {
            JobSettings job = job_of(cl, in.choice);
            job.seed = static_cast<std::uint32_t>(set.theseed);
            // Without --threads the job gets one thread; --threads 0 means every core, and other
            // values are taken as given.
            job.threads = !cl.threads ? 1 : *cl.threads == 0 ? every_core() : *cl.threads;
            std::unique_ptr<Checkpointer> checkpoints;
            // A resumed job gets a checkpointer even without --checkpoint, since its saved states
            // reach the job through it. The job holds a plain pointer to them, so the checkpointer
            // must outlive the run.
            if (cl.checkpoint || resumed) checkpoints = checkpointer(cl, in, job, io, std::move(resumed));
            if (checkpoints) job.states = &checkpoints->states();
            // A pause shows its line and goes on: runs do not share the input.
            Console job_con(io.out, nullptr, err);
            JobObserver* observer = outputs.observer(job, in.choice);
            summary = io.job_runner ? io.job_runner(set, la.data_files, job, job_con, observer)
                                    : run_job(set, la.data_files, job, job_con, observer);
            if (checkpoints) {
                // The failure text is copied out before the checkpointer is destroyed, and
                // reported only after the results are finished.
                checkpoint_failure = checkpoints->failure();
                checkpoints.reset();
            }
        } else {
            DataFileRun run{set, con, rg, summary, outputs.observer(JobSettings{}, in.choice)};
            for (const std::string& name : la.data_files) {
                // The run holds these settings by reference, so the name has to be set before each
                // call.
                set.the_filename = name;
                run(name);
            }
        }
        // With no data file (or no run) nothing is there to report.
        if (set.nr_permutations > 0 && summary.filled) {
            // The divisor leaves out the unpermuted run: 5 runs counted above among 100
            // permutations give 0.05.
            const auto runs = static_cast<float>(set.nr_permutations);
            io.out << "unpermutated posterior=" << summary.P0 << '\n';
            io.out << "simulated p-value=" << static_cast<float>(summary.above) / runs << '\n';
            io.out << "simulated p-value=" << static_cast<float>(summary.above_q) / runs << " without empty risk sets"
                   << '\n';
        }
        io.out.flush();
        outputs.finish(err_lines.lines());
        if (!checkpoint_failure.empty()) {
            // The results are already complete here, but the status still tells the caller that
            // checkpointing failed.
            err << "tovik: " << checkpoint_failure << '\n';
            return 255;
        }
        return 0;
    } catch (const Exit& e) {
        io.out << e.text;
        io.out.flush();
        // Keeps the low eight bits, as a process status does: -1 becomes 255.
        return e.status & 0xFF;
    } catch (const UserError& e) {
        io.out.flush();
        err << "tovik: " << e.message << '\n';
        return 255;
    } catch (const UsageError& e) {
        err << "tovik: " << e.message << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        io.out.flush();
        err << "tovik: out of memory (the study is larger than this machine can hold)" << '\n';
        return 255;
    }
}

}  // namespace tovik

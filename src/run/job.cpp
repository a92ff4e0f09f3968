#include "run/job.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "run/spill_buffer.hpp"
#include "util/least_squares.hpp"

namespace tovik {

void PermutationSummary::add(int run, const RunPosterior& r) {
    if (run == 0) {
        *this = PermutationSummary{true, r.P, r.Q, 0, 0};
        return;
    }
    if (r.P > P0) ++above;
    if (r.Q > Q0) ++above_q;
}

namespace {

struct Task {
    StreamKey key;
    SpillBuffer out_buf, err_buf;
    std::ostream out{&out_buf}, err{&err_buf};
    Console con{out, nullptr, err};
    RiskSetTally tally;
    std::exception_ptr failure;
    std::atomic<bool> cancel{false};
    bool started = false, done = false;
};

struct FileState {
    Settings set;
    std::shared_ptr<const Matrix> base;       // the study as read, before any run
    std::shared_ptr<const Matrix> perm_base;  // the same with run 0's imputed genotypes
    NullFit null_fit;  // with residual permutations
    bool loaded = false;
    bool has_missing = false;
};

// The null model of a study: the trait as read on its covariates.
NullFit fit_study(const Matrix& m) {
    std::vector<float> y(static_cast<std::size_t>(m.nr_individuals));
    for (int i = 0; i < m.nr_individuals; ++i) y[static_cast<std::size_t>(i)] = m.data(i, m.trait_column);
    std::vector<std::vector<float>> x(static_cast<std::size_t>(m.nr_adjust), std::vector<float>(y.size()));
    for (int a = 0; a < m.nr_adjust; ++a)
        for (int i = 0; i < m.nr_individuals; ++i)
            x[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] = m.data(i, 1 + m.nr_snp + m.nr_env + a);
    try {
        return fit_null_model(y, x);
    } catch (const UserError& e) {
        throw UserError{m.set.the_filename + ": cannot permute residuals: " + e.message};
    }
}

class Scheduler {
public:
    Scheduler(const Settings& set, const std::vector<std::string>& files, const JobSettings& job, JobObserver* obs)
        : job_(job), observer_(obs), runs_(std::max(set.nr_permutations, 0) + 1), no_run_(set.nr_permutations < 0) {
        // Without a run there is nothing for further chains to do.
        chains_ = no_run_ ? 1 : std::max(job.chains, 1);
        for (std::size_t f = 0; f < files.size(); ++f) {
            auto fs = std::make_unique<FileState>();
            fs->set = set;
            fs->set.the_filename = files[f];
            files_.push_back(std::move(fs));
            for (int j = 0; j < runs_; ++j)
                for (int c = 0; c < chains_; ++c) {
                    auto t = std::make_unique<Task>();
                    t->key = StreamKey{static_cast<int>(f), j, c};
                    t->tally = RiskSetTally(set.max_riskset);
                    tasks_.push_back(std::move(t));
                }
        }
        window_ = static_cast<std::size_t>(2 * job.threads + chains_);
    }

    PermutationSummary run(Console& con) {
        std::vector<std::thread> workers;
        for (int w = 0; w < job_.threads; ++w) workers.emplace_back([this] { work(); });
        struct Join {
            Scheduler& s;
            std::vector<std::thread>& w;
            ~Join() {
                s.stop();
                for (auto& t : w) t.join();
            }
        } join{*this, workers};

        PermutationSummary summary;
        const std::size_t C = static_cast<std::size_t>(chains_);
        for (std::size_t first = 0; first < tasks_.size(); first += C) {
            {
                std::unique_lock lock(mutex_);
                head_ = first;
                changed_.notify_all();
                done_.wait(lock, [&] {
                    for (std::size_t i = first; i < first + C; ++i)
                        if (!tasks_[i]->done) return false;
                    return true;
                });
            }
            RiskSetTally pooled(files_[0]->set.max_riskset);
            for (std::size_t i = first; i < first + C; ++i) {
                Task& t = *tasks_[i];
                t.out_buf.copy_to(con.out);
                t.err_buf.copy_to(con.err);
                if (t.failure) {
                    con.out.flush();
                    std::rethrow_exception(t.failure);
                }
                pooled.add(t.tally);
            }
            const StreamKey key = tasks_[first]->key;
            if (!no_run_) {
                const Settings& set = files_[static_cast<std::size_t>(key.file)]->set;
                const RunPosterior post = print_posterior(con, set, key.run, pooled, false);
                summary.add(key.run, post);
                if (observer_) observer_->run_done(key.file, key.run, pooled, post);
            }
            con.out.flush();
            std::lock_guard lock(mutex_);
            for (std::size_t i = first; i < first + C; ++i) tasks_[i].reset();
            if (key.run == runs_ - 1) {
                FileState& fs = *files_[static_cast<std::size_t>(key.file)];
                fs.base.reset();
                fs.perm_base.reset();
            }
        }
        return summary;
    }

private:
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& t : tasks_)
            if (t) t->cancel = true;
        changed_.notify_all();
    }

    bool ready(const Task& t) const {
        const FileState& fs = *files_[static_cast<std::size_t>(t.key.file)];
        if (t.key.run == 0 && t.key.chain == 0) return true;
        if (!fs.loaded) return false;
        return t.key.run == 0 || fs.perm_base != nullptr;
    }

    void work() {
        for (;;) {
            Task* task = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (stopping_) return true;
                    task = pick();
                    return task != nullptr;
                });
                if (stopping_) return;
                task->started = true;
            }
            execute(*task);
            std::lock_guard lock(mutex_);
            task->done = true;
            done_.notify_all();
            changed_.notify_all();
        }
    }

    Task* pick() {
        const std::size_t end = std::min(tasks_.size(), head_ + window_);
        for (std::size_t i = head_; i < end; ++i) {
            Task* t = tasks_[i].get();
            if (t && !t->started && ready(*t)) return t;
        }
        return nullptr;
    }

    void execute(Task& t) {
        try {
            run_task(t);
        } catch (const Cancelled&) {
        } catch (...) {
            t.failure = std::current_exception();
            // Nothing after a failed task is printed: stop the later ones.
            std::lock_guard lock(mutex_);
            bool later = false;
            for (auto& other : tasks_) {
                if (other.get() == &t) later = true;
                else if (later && other) other->cancel = true;
            }
        }
    }

    ChainOptions chain_options(Task& t, const Settings& set) {
        ChainOptions opt;
        opt.print_samples = t.key.chain == 0 && t.key.run == 0 && set.print % 2 != 0;
        opt.print_blocks = t.key.chain == 0 && set.print == 3;
        opt.cancel = &t.cancel;
        if (observer_) opt.observer = observer_->chain_observer(t.key);
        return opt;
    }

    void run_task(Task& t) {
        FileState& fs = *files_[static_cast<std::size_t>(t.key.file)];
        const Settings& set = fs.set;
        Console& con = t.con;
        Rng r0 = stream_for(job_.seed, StreamKey{t.key.file, t.key.run, 0});
        if (t.key.run == 0 && t.key.chain == 0) {
            con.out << "# file: " << set.the_filename << '\n';
            Matrix study(0, r0, set, con);
            study.make_from_settings();
            if (set.use_missing_file != 0.0f) study.open_missingfile(set.missing_threshold);
            NullFit fit;
            if (job_.permute_residuals && !no_run_ && runs_ > 1) fit = fit_study(study);
            auto base = std::make_shared<const Matrix>(study);
            Matrix m(*base, r0, con);
            m.generate_parameters(0);
            m.print_var();
            con.out << "# streams: one per run and chain, from the seed (" << job_.chains
                    << (job_.chains == 1 ? " chain" : " chains") << " per run)" << '\n';
            if (set.print != 0) con.out << "# start SD " << m.sd << '\n';
            bool missing = false;
            for (int n : m.nr_missing) missing = missing || n > 0;
            {
                std::lock_guard lock(mutex_);
                fs.base = base;
                fs.null_fit = std::move(fit);
                fs.has_missing = missing;
                if (!missing) fs.perm_base = base;
                fs.loaded = true;
                changed_.notify_all();
            }
            if (no_run_) return;
            run_chain(m, set, con, chain_options(t, set), t.tally);
            if (missing) {
                auto perm = std::make_shared<Matrix>(*base);
                perm->adopt_genotypes(m);
                std::lock_guard lock(mutex_);
                fs.perm_base = std::move(perm);
                changed_.notify_all();
            }
            return;
        }
        std::shared_ptr<const Matrix> from;
        {
            std::lock_guard lock(mutex_);
            from = t.key.run == 0 ? fs.base : fs.perm_base;
        }
        Matrix m(*from, r0, con);
        if (t.key.run > 0 && job_.permute_residuals) m.permute_residuals(fs.null_fit.fitted, fs.null_fit.residuals);
        else if (t.key.run > 0) m.perm_matrix();
        if (t.key.chain == 0) {
            m.generate_parameters(0);
            run_chain(m, set, con, chain_options(t, set), t.tally);
            return;
        }
        Rng rc = stream_for(job_.seed, t.key);
        Matrix mc(m, rc, con);
        mc.generate_parameters(0);
        run_chain(mc, set, con, chain_options(t, set), t.tally);
    }

    JobSettings job_;
    JobObserver* observer_;
    int runs_;
    bool no_run_;
    int chains_ = 1;
    std::vector<std::unique_ptr<FileState>> files_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::size_t window_ = 1;
    std::size_t head_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_, done_;
};

}  // namespace

PermutationSummary run_job(const Settings& set, const std::vector<std::string>& files, const JobSettings& job,
                           Console& con, JobObserver* observer) {
    if (files.empty()) return {};
    Scheduler s(set, files, job, observer);
    return s.run(con);
}

}  // namespace tovik

// Per-run streams (--threads): the same bytes for every number of threads,
// runs that depend only on their own key, failures that stop the job where
// the sequential run would stop, and the statistics of the classic run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/options.hpp"
#include "run/chain.hpp"
#include "run/job.hpp"
#include "run/streams.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using Args = std::vector<std::string>;
using Lines = std::map<int, std::string>;  // options line (from 1) -> value

std::string example(const std::string& name) { return std::string(TOVIK_SOURCE_DIR) + "/examples/" + name; }
std::string e2e_case(const std::string& name) { return std::string(TOVIK_SOURCE_DIR) + "/tests/e2e/cases/" + name; }

// Run time 300, burn-in 100, sample rate 20: ten counted samples a run.
const Lines kShortRun = {{16, "300"}, {17, "100"}, {18, "20"}};

Lines merged(Lines a, const Lines& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
}

// A study: an options file (a bundled one with some lines replaced), the
// data files and the missing-genotype file.
struct Study {
    std::string name;
    std::string options;  // the file the variant starts from
    Lines lines;
    Args files;
    std::string missing;  // -m, if any
    std::uint32_t seed = 1;
};

class ParallelRuns : public ::testing::Test {
protected:
    // The options variant of `s`, written into the test's directory.
    std::string options_of(const Study& s) {
        std::istringstream in(read_file(s.options));
        std::string line, text;
        for (int n = 1; std::getline(in, line); ++n) {
            const auto v = s.lines.find(n);
            text += (v == s.lines.end() ? line : v->second + " (changed by the test)") + '\n';
        }
        // One name for one content: the name is part of what a run prints.
        auto& path = written_[text];
        if (path.empty()) path = dir_.write("options-" + std::to_string(written_.size()) + ".opt", text);
        return path;
    }

    Args program_args(const Study& s, std::optional<int> threads) {
        Args a = {"--seed", std::to_string(s.seed)};
        if (threads) a.insert(a.end(), {"--threads", std::to_string(*threads)});
        a.insert(a.end(), {"-o", options_of(s)});
        if (!s.missing.empty()) a.insert(a.end(), {"-m", s.missing});
        a.insert(a.end(), s.files.begin(), s.files.end());
        return a;
    }

    Settings settings_of(const Study& s) {
        std::ostringstream sink;
        Console con(sink, nullptr, sink);
        Settings set;
        set.the_optionfile = options_of(s);
        if (!s.missing.empty()) set.the_missingfile = s.missing;
        set.theseed = static_cast<std::int32_t>(s.seed);
        apply_option_lines(read_option_lines(set.the_optionfile, con), set, sink);
        return set;
    }

    TempDir dir_;
    std::map<std::string, std::string> written_;  // content -> file
};

const std::string kQuant = example("quantitative.dat");
const std::string kMissing = example("missing.dat");
const std::string kGtp = example("missing.gtp");

// ---- the job through run_job, with its output captured

struct JobRun {
    std::string out, err;
    std::optional<int> exit_status;  // set when a fatal diagnostic ended it
};

JobRun job(const Settings& set, const Args& files, std::uint32_t seed, int threads, JobObserver* obs = nullptr) {
    JobRun r;
    std::ostringstream out, err;
    Console con(out, nullptr, err);
    try {
        run_job(set, files, JobSettings{seed, threads, 1}, con, obs);
    } catch (const Exit& e) {
        r.exit_status = e.status;
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Fails and ends the process if `fn` does not return within `limit`, so a
// hung job cannot hang the suite; rethrows what `fn` threw.
template <class Fn>
void within(std::chrono::seconds limit, Fn fn) {
    std::packaged_task<void()> task(fn);
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the job did not end within %lld s\n", static_cast<long long>(limit.count()));
        std::abort();
    }
    runner.join();
    done.get();
}

// ---- where a run's lines are in a job's output, from the printed forms:
// "# file: " starts a file, its header ends with "# streams: " (and
// "# start SD " when the print level is nonzero); run 0 ends with
// "# Posterior distribution ..." and "# P(nm>0)= ", permutation run j is the
// line "permutation j "; sample lines are "# T like: ..." after an empty
// line, condition blocks "% T ...".
class Layout {
public:
    explicit Layout(std::string text) : text_(std::move(text)) {}

    std::size_t file_start(int f) const {
        std::size_t p = line_starting("# file: ", 0);
        for (int i = 0; i < f; ++i) p = line_starting("# file: ", after_line(p));
        return p;
    }
    // Where run j of file f begins to print.
    std::size_t run_begin(int f, int j) const {
        if (j == 0) {
            std::size_t p = after_line(line_starting("# streams: ", file_start(f)));
            if (text_.compare(p, 11, "# start SD ") == 0) p = after_line(p);
            return p;
        }
        if (j == 1) return after_line(line_starting("# P(nm>0)= ", run_begin(f, 0)));
        return after_line(line_starting("permutation " + std::to_string(j - 1) + " ", file_start(f)));
    }
    // Where its posterior lines begin.
    std::size_t run_end(int f, int j) const {
        if (j == 0) return line_starting("# Posterior distribution", run_begin(f, 0));
        return line_starting("permutation " + std::to_string(j) + " ", file_start(f));
    }
    // The end of what run j prints up to and including the sample point t.
    std::size_t cut(int f, int j, int t) const {
        const std::size_t b = run_begin(f, j), e = run_end(f, j);
        for (std::size_t p = b; p < e; p = after_line(p)) {
            const int T = sweep_of_line(p);
            if (T <= t) continue;
            // The empty line before a sample line belongs to that sample.
            if (p > b && text_[p - 1] == '\n' && (p - 1 == b || text_[p - 2] == '\n')) return p - 1;
            return p;
        }
        return e;
    }
    const std::string& text() const { return text_; }

private:
    std::size_t line_starting(const std::string& prefix, std::size_t from) const {
        for (std::size_t p = from; p < text_.size(); p = after_line(p))
            if (text_.compare(p, prefix.size(), prefix) == 0) return p;
        ADD_FAILURE() << "no line starting with '" << prefix << "' in\n" << text_;
        return text_.size();
    }
    std::size_t after_line(std::size_t p) const {
        const std::size_t nl = text_.find('\n', p);
        return nl == std::string::npos ? text_.size() : nl + 1;
    }
    // The sweep of a sample or condition-block line, -1 for other lines.
    int sweep_of_line(std::size_t p) const {
        const bool sample = text_.compare(p, 2, "# ") == 0, block = text_.compare(p, 2, "% ") == 0;
        if (!sample && !block) return -1;
        char* end = nullptr;
        const long T = std::strtol(text_.c_str() + p + 2, &end, 10);
        if (end == text_.c_str() + p + 2) return -1;
        if (sample && std::string_view(end, 6) != " like:") return -1;
        return static_cast<int>(T);
    }
    std::string text_;
};

// ---- the same bytes for every number of threads

std::vector<Study> identity_studies() {
    std::vector<Study> s;
    const Lines k3 = merged(kShortRun, {{21, "3"}});
    for (int print = 0; print <= 3; ++print)
        s.push_back({"quantitative print " + std::to_string(print),
                     example("options.txt"),
                     merged(k3, {{15, std::to_string(print)}}),
                     {kQuant},
                     "",
                     5});
    s.push_back({"binary", example("binary.opt"), k3, {example("binary.dat")}, "", 6});
    for (int print : {0, 1, 3})
        s.push_back({"missing genotypes with the file, print " + std::to_string(print),
                     example("missing.opt"),
                     merged(k3, {{15, std::to_string(print)}}),
                     {kMissing},
                     kGtp,
                     7});
    s.push_back({"missing genotypes without the file",
                 e2e_case("missing-nofile.opt"),
                 merged(k3, {{15, "3"}}),
                 {kMissing},
                 "",
                 8});
    s.push_back(
        {"three files", e2e_case("two-files.opt"), merged(kShortRun, {{15, "1"}}), {kQuant, kMissing, kQuant}, "", 9});
    s.push_back(
        {"three files, missing-genotype file", example("missing.opt"), k3, {kMissing, kQuant, kMissing}, kGtp, 10});
    s.push_back({"no permutation", e2e_case("no-permutation.opt"), {}, {kQuant}, "", 3});
    s.push_back({"no run", e2e_case("no-run.opt"), {}, {kQuant, kMissing}, "", 3});
    s.push_back({"no counted sample", e2e_case("no-sample.opt"), {}, {kQuant}, "", 3});
    s.push_back({"many short runs",
                 e2e_case("print0.opt"),
                 {{16, "40"}, {17, "10"}, {18, "5"}, {21, "60"}},
                 {kQuant, kMissing},
                 "",
                 4});
    return s;
}

int count_lines_starting(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST_F(ParallelRuns, SameBytesForEveryNumberOfThreads) {
    for (const Study& s : identity_studies()) {
        SCOPED_TRACE(s.name);
        const RunResult one = run_in_process(program_args(s, 1));
        EXPECT_EQ(one.status, 0) << one.err;
        const Settings set = settings_of(s);
        const auto files = static_cast<int>(s.files.size());
        EXPECT_EQ(count_lines_starting(one.out, "# streams: "), files);
        EXPECT_EQ(count_lines_starting(one.out, "permutation "), std::max(set.nr_permutations, 0) * files);
        EXPECT_EQ(count_lines_starting(one.out, "# P(nm>0)= "), set.nr_permutations < 0 ? 0 : files);
        for (int threads : {2, 7}) {
            const RunResult many = run_in_process(program_args(s, threads));
            EXPECT_EQ(many.out, one.out) << threads << " threads";
            EXPECT_EQ(many.err, one.err) << threads << " threads";
            EXPECT_EQ(many.status, one.status) << threads << " threads";
        }
    }
}

// ---- a permutation run depends on the seed, the file and its number only

TEST_F(ParallelRuns, PermutationRunsDoNotDependOnHowManyFollow) {
    const std::vector<Study> studies = {
        {"quantitative", example("options.txt"), merged(kShortRun, {{15, "3"}, {22, "0"}}), {kQuant}, "", 21},
        {"missing genotypes", example("missing.opt"), merged(kShortRun, {{15, "3"}}), {kMissing}, kGtp, 22},
        {"two files", e2e_case("two-files.opt"), merged(kShortRun, {{15, "3"}}), {kMissing, kQuant}, "", 23},
    };
    for (const Study& s : studies) {
        SCOPED_TRACE(s.name);
        Study five = s, two = s;
        five.lines[21] = "5";
        two.lines[21] = "2";
        const Layout a(job(settings_of(five), s.files, s.seed, 7).out);
        const Layout b(job(settings_of(two), s.files, s.seed, 3).out);
        for (int f = 0; f < static_cast<int>(s.files.size()); ++f) {
            const std::size_t a0 = a.file_start(f), b0 = b.file_start(f);
            EXPECT_EQ(a.text().substr(a0, a.run_begin(f, 3) - a0), b.text().substr(b0, b.run_begin(f, 3) - b0))
                << "file " << f;
        }
    }
}

// Run j of file f from the pieces alone: the study as read, a copy drawing
// from the run's own stream, a permutation, a start, the chain, the
// posterior. With missing genotypes the copy is of the study with the
// genotypes run 0 imputed, so run 0 is rebuilt first.
std::string rebuilt_run(Settings set, const std::string& file, std::uint32_t seed, int f, int j) {
    std::ostringstream out, err;
    Console con(out, nullptr, err);
    set.the_filename = file;
    Rng r0 = stream_for(seed, StreamKey{f, 0, 0});
    Matrix study(0, r0, set, con);
    study.make_from_settings();
    if (set.use_missing_file != 0.0f) study.open_missingfile(set.missing_threshold);
    Matrix from(study);
    Matrix run0(study, r0, con);
    run0.generate_parameters(0);
    bool missing = false;
    for (int n : run0.nr_missing) missing = missing || n > 0;
    if (missing) {
        RiskSetTally tally(set.max_riskset);
        run_chain(run0, set, con, ChainOptions{}, tally);
        from.adopt_genotypes(run0);
    }
    const std::size_t before = out.str().size();  // range lines, run 0's pauses
    Rng rj = stream_for(seed, StreamKey{f, j, 0});
    Matrix m(from, rj, con);
    m.perm_matrix();
    m.generate_parameters(0);
    ChainOptions opt;
    opt.print_blocks = set.print == 3;
    RiskSetTally tally(set.max_riskset);
    run_chain(m, set, con, opt, tally);
    print_posterior(con, set, j, tally);
    return out.str().substr(before);
}

TEST_F(ParallelRuns, PermutationRunRebuiltAlone) {
    const Lines lines = merged(kShortRun, {{15, "3"}, {21, "4"}, {22, "0"}});
    const std::vector<Study> studies = {
        {"same file twice", example("options.txt"), lines, {kQuant, kQuant}, "", 31},
        {"missing genotypes with the file", example("missing.opt"), lines, {kMissing, kMissing}, kGtp, 32},
        {"missing genotypes without the file", e2e_case("missing-nofile.opt"), lines, {kQuant, kMissing}, "", 33},
    };
    for (const Study& s : studies) {
        const Settings set = settings_of(s);
        const Layout whole(job(set, s.files, s.seed, 7).out);
        for (const auto& [f, j] : std::vector<std::pair<int, int>>{{0, 1}, {0, 4}, {1, 1}, {1, 3}}) {
            SCOPED_TRACE(s.name + ", file " + std::to_string(f) + ", run " + std::to_string(j));
            const std::size_t b = whole.run_begin(f, j);
            const std::size_t e = whole.text().find('\n', whole.run_end(f, j)) + 1;
            EXPECT_EQ(rebuilt_run(set, s.files[static_cast<std::size_t>(f)], s.seed, f, j),
                      whole.text().substr(b, e - b));
        }
    }
}

// ---- failures

// At sweep t of run (file, run): a fatal diagnostic, or an error that is not one.
class FailAt : public SampleObserver {
public:
    FailAt(int t, bool fatal) : t_(t), fatal_(fatal) {}
    void sample(const ChainSample& m, int t, bool) override {
        if (t != t_) return;
        if (fatal_) m.con->fatal(kDriverSource, 999, "injected");
        throw std::runtime_error("observer failed");
    }

private:
    int t_;
    bool fatal_;
};

class InjectAt : public JobObserver {
public:
    InjectAt(int file, int run, int t, bool fatal) : file_(file), run_(run), fail_(t, fatal) {}
    SampleObserver* chain_observer(const StreamKey& k) override {
        return k.file == file_ && k.run == run_ && k.chain == 0 ? &fail_ : nullptr;
    }

private:
    int file_, run_;
    FailAt fail_;
};

struct FailureCase {
    Study study;
    int file, run, sweep;  // a sample point of that run
};

std::vector<FailureCase> failure_cases() {
    const Lines base = merged(kShortRun, {{21, "3"}, {22, "0"}});
    const auto quant = [&](const std::string& name, int print, Args files) {
        return Study{name, example("options.txt"), merged(base, {{15, std::to_string(print)}}), std::move(files), "",
                     41};
    };
    const auto missing = [&](const std::string& name, int print) {
        return Study{name, example("missing.opt"), merged(base, {{15, std::to_string(print)}}), {kMissing}, kGtp, 42};
    };
    return {
        {quant("run 0, a counted sample, sample lines", 1, {kQuant}), 0, 0, 200},
        {quant("run 0, the last sample, sample lines", 1, {kQuant}), 0, 0, 300},
        {quant("run 0, in the burn-in, sample lines", 3, {kQuant}), 0, 0, 60},
        {quant("permutation run, a counted sample, blocks", 3, {kQuant}), 0, 2, 240},
        {quant("last permutation run, last sweep", 0, {kQuant}), 0, 3, 300},
        {quant("second file, run 0", 3, {kQuant, kQuant}), 1, 0, 160},
        {quant("second file, permutation run", 3, {kQuant, kQuant}), 1, 1, 20},
        {missing("missing genotypes, run 0 while the permutations wait", 1), 0, 0, 40},
        {missing("missing genotypes, permutation run", 3), 0, 2, 180},
    };
}

TEST_F(ParallelRuns, FatalDiagnosticEndsTheJobWhereTheRunStops) {
    for (const FailureCase& c : failure_cases()) {
        SCOPED_TRACE(c.study.name);
        const Settings set = settings_of(c.study);
        const JobRun clean = job(set, c.study.files, c.study.seed, 7);
        ASSERT_FALSE(clean.exit_status);
        const std::size_t cut = Layout(clean.out).cut(c.file, c.run, c.sweep);
        const std::string expected = clean.out.substr(0, cut) + "source/tovik   999:injected\n";
        for (int threads : {1, 7}) {
            InjectAt inject(c.file, c.run, c.sweep, true);
            JobRun failed;
            within(std::chrono::seconds(60), [&] { failed = job(set, c.study.files, c.study.seed, threads, &inject); });
            EXPECT_EQ(failed.exit_status, -1) << threads << " threads";
            EXPECT_EQ(failed.out, expected) << threads << " threads";
            EXPECT_EQ(failed.err, clean.err) << threads << " threads";
        }
    }
}

TEST_F(ParallelRuns, OtherErrorsAreRethrownAfterTheRunsBefore) {
    for (const FailureCase& c : failure_cases()) {
        SCOPED_TRACE(c.study.name);
        const Settings set = settings_of(c.study);
        const JobRun clean = job(set, c.study.files, c.study.seed, 7);
        const std::size_t cut = Layout(clean.out).cut(c.file, c.run, c.sweep);
        for (int threads : {1, 7}) {
            InjectAt inject(c.file, c.run, c.sweep, false);
            std::ostringstream out, err;
            Console con(out, nullptr, err);
            std::string what;
            within(std::chrono::seconds(60), [&] {
                try {
                    run_job(set, c.study.files, JobSettings{c.study.seed, threads, 1}, con, &inject);
                } catch (const std::runtime_error& e) {
                    what = e.what();
                }
            });
            EXPECT_EQ(what, "observer failed") << threads << " threads";
            EXPECT_EQ(out.str(), clean.out.substr(0, cut)) << threads << " threads";
        }
    }
}

std::string without_p_values(const std::string& out) {
    const std::size_t p = out.find("unpermutated posterior=");
    return p == std::string::npos ? out : out.substr(0, p);
}

TEST_F(ParallelRuns, DataFileThatCannotBeOpened) {
    const Study one{"one file", e2e_case("print0.opt"), {}, {kQuant}, "", 51};
    Study two = one;
    const std::string absent = dir_.path() + "/absent.dat";
    two.files.push_back(absent);
    const std::string expected = without_p_values(run_in_process(program_args(one, 7)).out) + "# file: " + absent +
                                 "\nsource/tovikclass   169:file is not open\n";
    const RunResult classic = run_in_process(program_args(two, std::nullopt));
    for (int threads : {1, 7}) {
        const RunResult r = run_in_process(program_args(two, threads));
        EXPECT_EQ(r.status, 255) << threads << " threads";
        EXPECT_EQ(r.out, expected) << threads << " threads";
        EXPECT_EQ(r.err, classic.err) << threads << " threads";
        EXPECT_EQ(r.err.rfind("tovik: " + absent + ": ", 0), 0u) << r.err;
    }
}

TEST_F(ParallelRuns, MissingGenotypeFileThatCannotBeOpened) {
    const Study s{"absent probabilities", example("missing.opt"),      kShortRun,
                  {kMissing, kQuant},     dir_.path() + "/absent.gtp", 52};
    const RunResult classic = run_in_process(program_args(s, std::nullopt));
    ASSERT_EQ(classic.status, 255);
    const std::string diagnostic = "source/tovikclass  1714:missingfile is not open\n";
    ASSERT_GE(classic.out.size(), diagnostic.size());
    EXPECT_EQ(classic.out.substr(classic.out.size() - diagnostic.size()), diagnostic);
    for (int threads : {1, 7}) {
        const RunResult r = run_in_process(program_args(s, threads));
        EXPECT_EQ(r.status, 255) << threads << " threads";
        EXPECT_EQ(r.out, classic.out) << threads << " threads";
        EXPECT_EQ(r.err, classic.err) << threads << " threads";
    }
}

// ---- the statistics of the classic run

// P(nm>0) of every line starting with `prefix` (run 0: "# P(nm>0)= ",
// permutation runs: "permutation ").
std::vector<double> posteriors(const std::string& out, const std::string& prefix) {
    std::vector<double> p;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t at = line.find("# P(nm>0)= ");
        if (at != std::string::npos) p.push_back(std::strtod(line.c_str() + at + 11, nullptr));
    }
    return p;
}

struct Estimate {
    double mean = 0, se = 0;  // the sample mean and its standard error
};

Estimate estimate(const std::vector<double>& x) {
    const auto n = static_cast<double>(x.size());
    double mean = 0, ss = 0;
    for (double v : x) mean += v / n;
    for (double v : x) ss += (v - mean) * (v - mean);
    return {mean, std::sqrt(ss / (n - 1) / n)};
}

std::vector<double> absolute_deviations(const std::vector<double>& x) {
    const double mean = estimate(x).mean;
    std::vector<double> d;
    for (double v : x) d.push_back(std::fabs(v - mean));
    return d;
}

// Two independent samples of the same law: their means differ by less than
// 4.5 standard errors of the difference. The means of a few hundred bounded
// values are close to normal, so one comparison fails by chance with
// probability 2 (1 - Phi(4.5)) = 7e-6 (the seeds are fixed, so a given
// build passes or fails always; a seed that fails is a fault to find).
void expect_same_law(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    const Estimate x = estimate(a), y = estimate(b);
    ASSERT_GT(x.se + y.se, 0.0) << what << ": no spread, nothing compared";
    const double z = (x.mean - y.mean) / std::sqrt(x.se * x.se + y.se * y.se);
    EXPECT_LT(std::fabs(z), 4.5) << what << ": " << x.mean << " +- " << x.se << " against " << y.mean << " +- " << y.se;
}

TEST_F(ParallelRuns, PermutationPosteriorsHaveTheClassicLaw) {
    // 200 permutation runs of 30 counted samples each.
    const int K = 200;
    const Study s{"many permutations",
                  example("options.txt"),
                  {{15, "0"}, {16, "400"}, {17, "100"}, {18, "10"}, {21, std::to_string(K)}, {22, "0"}},
                  {kQuant},
                  "",
                  61};
    const auto classic = posteriors(run_in_process(program_args(s, std::nullopt)).out, "permutation ");
    const auto per_run = posteriors(run_in_process(program_args(s, 4)).out, "permutation ");
    ASSERT_EQ(classic.size(), static_cast<std::size_t>(K));
    ASSERT_EQ(per_run.size(), static_cast<std::size_t>(K));
    expect_same_law(classic, per_run, "mean P(nm>0) of the permutation runs");
    expect_same_law(absolute_deviations(classic), absolute_deviations(per_run),
                    "mean absolute deviation of P(nm>0) of the permutation runs");
}

TEST_F(ParallelRuns, UnpermutedPosteriorHasTheClassicLaw) {
    // Run 0 alone under 60 seeds in each mode.
    std::vector<double> classic, per_run;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const Study s{"run 0",
                      example("options.txt"),
                      {{15, "0"}, {16, "400"}, {17, "100"}, {18, "10"}, {21, "0"}, {22, "0"}},
                      {kQuant},
                      "",
                      seed};
        for (auto [threads, into] :
             {std::pair{std::optional<int>{}, &classic}, std::pair{std::optional<int>{1}, &per_run}}) {
            const auto p = posteriors(run_in_process(program_args(s, threads)).out, "# P(nm>0)= ");
            ASSERT_EQ(p.size(), 1u);
            into->push_back(p[0]);
        }
    }
    expect_same_law(classic, per_run, "mean P(nm>0) of run 0 over seeds");
}

}  // namespace
}  // namespace tovik::testing

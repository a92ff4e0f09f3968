// A per-run-stream job seen from inside: the chains of one run do not repeat
// each other; a residual permutation run's trait is the null model's fitted
// values plus a shuffle of its residuals, the null model fitted here by the
// test itself; and no more than 2N + C tasks (N threads, C chains) are held
// ahead of the output at any time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/options.hpp"
#include "chain_recorder.hpp"
#include "run/job.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// 40 individuals: trait, one SNP, one factor, two covariates.
constexpr int kN = 40;
struct Row {
    double trait, snp, factor, c1, c2;
};
std::vector<Row> rows() {
    std::vector<Row> r;
    for (int i = 0; i < kN; ++i) {
        const double c1 = 20 + (i * 7) % 13, c2 = (i * 5) % 3;
        const double noise = ((i * 37) % 11 - 5) * 0.13;
        // In hundredths, as the data file holds it.
        r.push_back({std::round((3 + 0.25 * c1 - 0.8 * c2 + noise) * 100) / 100, static_cast<double>(1 + i % 3),
                     static_cast<double>((i * 3) % 10), c1, c2});
    }
    return r;
}

void run(TempDir& dir, int permutations, int chains, bool residuals, JobObserver& observer, int threads = 2) {
    Settings s = small_settings(kN, 1, 1, 2);
    s.nr_permutations = permutations;
    std::ostringstream data;
    for (const Row& r : rows())
        data << r.trait << ' ' << r.snp << ' ' << r.factor << ' ' << r.c1 << ' ' << r.c2 << '\n';
    const std::string file = dir.write("s.dat", data.str());
    std::ostringstream sink;
    Console con(sink, nullptr, sink);
    Settings set;
    set.the_optionfile = dir.write("s.opt", options_text(s));
    apply_option_lines(read_option_lines(set.the_optionfile, con), set, sink);
    JobSettings job{7, threads, chains};
    job.permute = residuals ? PermutationScheme::Residuals : PermutationScheme::Trait;
    run_job(set, {file}, job, con, &observer);
}

TEST(JobChains, ChainsOfOneRunDoNotRepeatEachOther) {
    TempDir dir;
    ChainRecorder rec;
    run(dir, 1, 3, false, rec);
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c < 3; ++c) {
            const auto& first = rec.chains[{0, r, 0}].likes;
            ASSERT_EQ(first.size(), 10u);
            EXPECT_NE(first, (rec.chains[{0, r, c}].likes)) << "run " << r << ": chain " << c << " repeats chain 0";
        }
}

// Least squares of the trait on an intercept and the two covariates by the
// normal equations, solved by elimination in long double.
std::vector<double> fitted_values(const std::vector<Row>& data) {
    long double a[3][4] = {};
    for (const Row& r : data) {
        const long double x[3] = {1, r.c1, r.c2};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) a[i][j] += x[i] * x[j];
            a[i][3] += x[i] * r.trait;
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 3; ++i)
            if (i != p) {
                const long double f = a[i][p] / a[p][p];
                for (int j = 0; j < 4; ++j) a[i][j] -= f * a[p][j];
            }
    std::vector<double> fit;
    for (const Row& r : data)
        fit.push_back(static_cast<double>(a[0][3] / a[0][0] + a[1][3] / a[1][1] * r.c1 + a[2][3] / a[2][2] * r.c2));
    return fit;
}

TEST(JobChains, ResidualPermutationRunsHoldFittedValuesPlusShuffledResiduals) {
    const std::vector<Row> data = rows();
    const std::vector<double> fit = fitted_values(data);
    std::vector<double> residuals;
    for (int i = 0; i < kN; ++i) residuals.push_back(static_cast<float>(data[i].trait) - fit[i]);
    std::sort(residuals.begin(), residuals.end());

    TempDir dir;
    ChainRecorder rec;
    run(dir, 4, 1, true, rec);
    for (int j = 1; j <= 4; ++j) {
        const std::vector<float>& trait = rec.chains[{0, j, 0}].trait;
        ASSERT_EQ(trait.size(), static_cast<std::size_t>(kN)) << "permutation " << j;
        // trait - fitted is a permutation of the residuals; a shuffle, not
        // the order as read.
        std::vector<double> shifted;
        bool moved = false;
        for (int i = 0; i < kN; ++i) {
            shifted.push_back(trait[i] - fit[i]);
            moved = moved || std::fabs(trait[i] - static_cast<float>(data[i].trait)) > 1e-3;
        }
        std::sort(shifted.begin(), shifted.end());
        for (int k = 0; k < kN; ++k)
            EXPECT_NEAR(shifted[k], residuals[k], 1e-5) << "permutation " << j << ", residual " << k << " in order";
        EXPECT_TRUE(moved) << "permutation " << j << " left the trait as read";
    }
    // Run 0 is the trait as read.
    const std::vector<float>& as_read = rec.chains[{0, 0, 0}].trait;
    for (int i = 0; i < kN; ++i) EXPECT_EQ(as_read[i], static_cast<float>(data[i].trait)) << "individual " << i;
}

// Tasks held: started (their chain observer asked for) and not yet written
// (their run not done). Run 0's chain is held up at its first sample until
// the window is full, so that every other task waits behind it, and a little
// longer for one task too many to start.
class WindowWatcher : public JobObserver {
public:
    WindowWatcher(std::size_t window, int chains) : window_(window), chains_(chains) {}

    struct Blocker : SampleObserver {
        WindowWatcher* w = nullptr;
        bool waited = false;
        void sample(const ChainSample&, int, bool) override {
            if (waited) return;
            waited = true;
            std::unique_lock lock(w->mutex_);
            const auto full = [&] { return w->started_ >= static_cast<std::int64_t>(w->window_); };
            w->cv_.wait_for(lock, std::chrono::seconds(30), full);
            w->window_filled_ = full();
            w->cv_.wait_for(lock, std::chrono::milliseconds(200),
                            [&] { return w->started_ > static_cast<std::int64_t>(w->window_); });
        }
    };

    SampleObserver* chain_observer(const StreamKey& k) override {
        std::lock_guard lock(mutex_);
        ++started_;
        most_held_ = std::max(most_held_, started_ - chains_ * runs_done_);
        cv_.notify_all();
        if (k.file != 0 || k.run != 0 || k.chain != 0) return nullptr;
        blocker_.w = this;
        return &blocker_;
    }
    void run_done(int, int, const RiskSetTally&, const RunPosterior&) override {
        std::lock_guard lock(mutex_);
        ++runs_done_;
    }

    std::int64_t most_held() const { return most_held_; }
    std::int64_t started() const { return started_; }
    bool window_filled() const { return window_filled_; }

private:
    std::size_t window_;
    std::int64_t chains_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::int64_t started_ = 0, runs_done_ = 0, most_held_ = 0;
    bool window_filled_ = false;
    Blocker blocker_;
};

TEST(JobChains, NoMoreThanTwiceTheThreadsPlusTheChainsAreHeld) {
    struct Case {
        int threads, chains, permutations;
    };
    for (const Case c : {Case{2, 1, 30}, Case{3, 2, 12}}) {
        const auto window = static_cast<std::size_t>(2 * c.threads + c.chains);
        TempDir dir;
        WindowWatcher watch(window, c.chains);
        run(dir, c.permutations, c.chains, false, watch, c.threads);
        const std::string what = std::to_string(c.threads) + " threads, " + std::to_string(c.chains) + " chains";
        EXPECT_EQ(watch.started(), (c.permutations + 1) * c.chains) << what;
        EXPECT_TRUE(watch.window_filled()) << what << ": the tasks behind run 0 did not fill the window";
        EXPECT_EQ(watch.most_held(), static_cast<std::int64_t>(window)) << what;
    }
}

}  // namespace
}  // namespace tovik::testing

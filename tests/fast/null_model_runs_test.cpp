// The fast sampler's --permute null-model runs, seen from inside a job: a
// permutation run's chains explain the null fit's draw from that run's own
// stream, not the trait as read. Without covariates the fits are known by
// hand: every fitted value is the trait mean, with the sample SD for a
// quantitative trait, and the case fraction for a 0/1 trait under the
// logistic model.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "chain_recorder.hpp"
#include "fast/planted_study.hpp"
#include "run/job.hpp"
#include "run/streams.hpp"
#include "support.hpp"
#include "util/sampling.hpp"

namespace tovik::testing {
namespace {

// The first column of every line, as the record reads it.
std::vector<float> first_column(const std::string& data) {
    std::istringstream in(data);
    std::vector<float> y;
    for (std::string line; std::getline(in, line);) y.push_back(std::stof(line));
    return y;
}

TEST(FastNullModelRuns, APermutationRunExplainsTheNullFitsDrawFromItsStream) {
    struct Case {
        const char* name;
        bool binary, informed;
    };
    const Case cases[] = {
        {"quantitative, fast", false, false},
        {"quantitative, informed", false, true},
        {"0/1 under the logistic model, informed", true, true},
    };
    constexpr int n = 60, permutations = 3;
    constexpr std::uint32_t seed = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = planted_study(n, 3, 1, 0, c.binary, 0);
        const std::string file = dir.write("s.dat", data);
        Settings s = small_settings(n, 3, 1, 0);
        s.binary_trait = c.binary ? 1 : 0;
        s.nr_permutations = permutations;
        std::ostringstream sink;
        Console con(sink, nullptr, sink);
        Settings set;
        set.the_optionfile = dir.write("s.opt", options_text(s));
        apply_option_lines(read_option_lines(set.the_optionfile, con), set, sink);
        set.logistic = c.binary;
        JobSettings job{seed, 2, 2};
        job.permute = PermutationScheme::NullModel;
        job.sampler = JobSettings::Sampler::fast;
        job.informed = c.informed;
        ChainRecorder rec;
        run_job(set, {file}, job, con, &rec);

        // The null fit by hand.
        const std::vector<float> y = first_column(data);
        ASSERT_EQ(y.size(), static_cast<std::size_t>(n));
        long double sum = 0, squares = 0;
        for (float v : y) sum += v;
        const long double mean = sum / n;
        for (float v : y) squares += (v - mean) * (v - mean);
        const auto fitted = static_cast<double>(mean), sd = static_cast<double>(std::sqrt(squares / (n - 1)));

        const std::vector<float>& observed = rec.chains[{0, 0, 0}].trait;
        ASSERT_EQ(observed, y) << "run 0 explains the trait as read";
        for (int run = 1; run <= permutations; ++run) {
            SCOPED_TRACE("permutation " + std::to_string(run));
            const std::vector<float>& drawn = rec.chains[{0, run, 0}].trait;
            ASSERT_EQ(drawn.size(), y.size());
            EXPECT_NE(drawn, observed);
            // The stream of the run's first chain: the trait is its first draws.
            Rng r = stream_for(seed, StreamKey{0, run, 0});
            int off = 0;
            for (int i = 0; i < n; ++i) {
                const float v = drawn[static_cast<std::size_t>(i)];
                if (c.binary) {
                    off += v != (r.Random() < fitted ? 1.0f : 0.0f);
                } else {
                    const double want = fitted + sd * static_cast<double>(random_normal(r, 0.0, 1.0));
                    off += !(std::fabs(v - want) <= 1e-5 * std::fabs(want));
                }
            }
            EXPECT_EQ(off, 0) << "individuals whose trait is not the draw";
            EXPECT_EQ((rec.chains[{0, run, 1}].trait), drawn) << "the run's second chain";
        }
    }
}

}  // namespace
}  // namespace tovik::testing

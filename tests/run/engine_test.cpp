// Either engine behind the one interface: a chain made for a resumed task
// and loaded with the state another chain saved at a sweep boundary sweeps
// on as that chain did, to the same tally and the same state at the end;
// run by the run loop alone, which never asks which engine it drives.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "app/options.hpp"
#include "run/engine.hpp"
#include "run/job.hpp"
#include "run/task.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

std::string example(const std::string& name) { return std::string(TOVIK_SOURCE_DIR) + "/examples/" + name; }

// The chain's state at sweep boundary `at`, and where the run stood.
struct Keep : SweepBoundary {
    Keep(int at, const RunChain& chain) : at_(at), chain_(chain) {}
    void at(const RunPosition& pos, const RiskSetTally& tally) override {
        if (pos.t != at_) return;
        ByteWriter w;
        chain_.save(w);
        bytes = w.take();
        position = pos;
        kept = tally;
    }
    int at_;
    const RunChain& chain_;
    std::string bytes;
    RunPosition position;
    std::optional<RiskSetTally> kept;
};

std::string state_of(const RunChain& chain) {
    ByteWriter w;
    chain.save(w);
    return w.take();
}

// An example study run short: 300 sweeps, samples every 20 after 100, 2
// permutation runs; with `missing`, the missing-genotype file read.
Settings short_runs(const TempDir& dir, const std::string& options, const std::string& data,
                    const std::string& missing) {
    std::ostringstream sink;
    Console quiet(sink, nullptr, sink);
    const std::map<int, std::string> lines = {{15, "0"},  {16, "300"}, {17, "100"},
                                              {18, "20"}, {21, "2"},   {27, missing.empty() ? "0" : "1"}};
    std::istringstream in(read_file(example(options)));
    std::string text, line;
    for (int n = 1; std::getline(in, line); ++n) {
        const auto v = lines.find(n);
        text += (v == lines.end() ? line : v->second) + '\n';
    }
    Settings set;
    set.the_optionfile = dir.write("short.opt", text);
    apply_option_lines(read_option_lines(set.the_optionfile, quiet), set, sink);
    set.the_filename = example(data);
    if (!missing.empty()) set.the_missingfile = example(missing);
    return set;
}

TEST(Engine, ALoadedChainSweepsOnAsTheSavedOne) {
    struct Case {
        const char* name;
        JobSettings::Sampler sampler;
        bool informed;
        int tempering;
        PermutationScheme scheme;
        StreamKey key;
        bool missing;  // the study with missing genotypes, which a chain imputes
    };
    using S = JobSettings::Sampler;
    const Case cases[] = {
        {"classic, a permutation run's second chain", S::classic, false, 1, PermutationScheme::Trait, {0, 1, 1}, false},
        {"classic, residuals permuted", S::classic, false, 1, PermutationScheme::Residuals, {0, 2, 0}, false},
        // Its imputed genotypes are columns the record owns: the state holds them.
        {"classic, run 0's second chain, genotypes imputed",
         S::classic,
         false,
         1,
         PermutationScheme::Trait,
         {0, 0, 1},
         true},
        {"fast, a permutation run", S::fast, false, 1, PermutationScheme::Trait, {0, 1, 1}, false},
        {"fast, run 0's second chain, genotypes imputed", S::fast, false, 1, PermutationScheme::Trait, {0, 0, 1}, true},
        {"informed, tempered, null-model draw", S::fast, true, 2, PermutationScheme::NullModel, {0, 2, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Settings set = c.missing ? short_runs(dir, "missing.opt", "missing.dat", "missing.gtp")
                                       : short_runs(dir, "options.txt", "quantitative.dat", "");
        JobSettings job{91, 1, 2, c.scheme};
        job.sampler = c.sampler;
        job.informed = c.informed;
        job.tempering = c.tempering;
        const JobShape shape(set, job);
        const TaskContext cx{job, shape, nullptr};
        const StudyReadAgain read(cx, set, 0);
        const StudyBase& study = read.study();

        TaskRecord whole(c.key, set.max_riskset);
        const auto a = cx.engine->later(cx, set, whole, *study.base, study.null_fit, false, false);
        Keep keep(137, *a);
        ChainOptions opt;
        opt.boundary = &keep;
        run_sweeps(*a, set, opt, whole.con, whole.tally);
        ASSERT_TRUE(keep.kept.has_value());

        TaskRecord resumed(c.key, set.max_riskset);
        const auto b = cx.engine->later(cx, set, resumed, *study.base, study.null_fit, true, false);
        ByteReader r(keep.bytes);
        b->load(r);
        EXPECT_TRUE(r.at_end());
        ChainOptions o2;
        o2.resume = &keep.position;
        RiskSetTally tally = *keep.kept;
        run_sweeps(*b, set, o2, resumed.con, tally);

        EXPECT_GT(whole.tally.counted, 0);
        EXPECT_EQ(tally.with, whole.tally.with);
        EXPECT_EQ(tally.without, whole.tally.without);
        EXPECT_EQ(tally.counted, whole.tally.counted);
        EXPECT_EQ(tally.included, whole.tally.included);
        EXPECT_EQ(tally.proposed, whole.tally.proposed);
        EXPECT_EQ(tally.accepted, whole.tally.accepted);
        EXPECT_EQ(state_of(*b), state_of(*a));
    }
}

}  // namespace
}  // namespace tovik::testing

// The pieces of the results layer: bounded value stores, the names of the
// options lines, table cells and progress on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "results/progress.hpp"
#include "results/setting_names.hpp"
#include "results/tsv.hpp"
#include "results/value_store.hpp"
#include "run/observer_list.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

TEST(ValueStore, QuantilesAreRsTypeSeven) {
    ValueStore s(10);
    for (float v : {5.0f, 1.0f, 4.0f, 2.0f, 3.0f}) s.add(v);
    // R: quantile(1:5, c(0, .1, .25, .5, .975, 1)) = 1 1.4 2 3 4.9 5
    const auto q = s.quantiles({0.0, 0.1, 0.25, 0.5, 0.975, 1.0});
    const double want[] = {1, 1.4, 2, 3, 4.9, 5};
    for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(q[k], want[k], 1e-12) << k;
    EXPECT_TRUE(std::isnan(ValueStore(10).quantiles({0.5})[0]));
}

TEST(ValueStore, BeyondTheCapAUniformSampleInBoundedMemory) {
    ValueStore s(200, 3);
    for (int v = 0; v < 20000; ++v) s.add(static_cast<float>(v));
    EXPECT_EQ(s.seen(), 20000);
    EXPECT_EQ(s.kept(), 200u);
    EXPECT_FALSE(s.exact());
    // The median of 200 uniform draws from 0 .. 19999: sd about 700.
    EXPECT_NEAR(s.quantiles({0.5})[0], 10000, 3000);
    // A later value has the same chance as an early one: about half the
    // kept values come from the second half.
    const auto q = s.quantiles({0.0, 1.0});
    EXPECT_LT(q[0], 2000);
    EXPECT_GT(q[1], 18000);
}

TEST(ValueStore, MergeIsExactUnderTheCapAndProportionalAbove) {
    ValueStore a(10), b(10);
    for (float v : {1.0f, 2.0f}) a.add(v);
    for (float v : {3.0f, 4.0f, 5.0f}) b.add(v);
    a.merge(b);
    EXPECT_TRUE(a.exact());
    EXPECT_EQ(a.seen(), 5);
    EXPECT_DOUBLE_EQ(a.quantiles({0.5})[0], 3.0);

    // 3000 zeros and 1000 ones into a store of 400: about 100 ones.
    ValueStore zeros(400, 1), ones(400, 2);
    for (int k = 0; k < 3000; ++k) zeros.add(0.0f);
    for (int k = 0; k < 1000; ++k) ones.add(1.0f);
    zeros.merge(ones);
    EXPECT_EQ(zeros.seen(), 4000);
    EXPECT_EQ(zeros.kept(), 400u);
    // The 75 % quantile lies among the ones only if more than a quarter are.
    const double upper = zeros.quantiles({0.70})[0], lower = zeros.quantiles({0.80})[0];
    EXPECT_EQ(upper, 0.0);
    EXPECT_EQ(lower, 1.0);
}

TEST(SettingNames, OneSnakeCaseNamePerOptionsLine) {
    const auto names = setting_names();
    ASSERT_EQ(names.size(), 28u);
    std::set<std::string> seen;
    const std::regex snake("[a-z][a-z0-9_]*");
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(names[k].line, static_cast<int>(k) + 1);
        EXPECT_TRUE(std::regex_match(names[k].name, snake)) << names[k].name;
        EXPECT_TRUE(seen.insert(names[k].name).second) << names[k].name;
        EXPECT_EQ(find_setting(names[k].name), &names[k]);
        EXPECT_EQ(&setting_of_line(names[k].line), &names[k]);
    }
    EXPECT_EQ(find_setting("burn-in"), nullptr);
    EXPECT_EQ(find_setting("burn_in")->line, 17);
    EXPECT_EQ(find_setting("permutations")->line, 21);
    EXPECT_THROW(setting_of_line(29), std::out_of_range);
}

TEST(SettingNames, ValuesAsTheLinesWereRead) {
    Settings s;
    s.max_riskset = 4;  // line 5 held 3
    s.min_riskset = 2;  // line 6 held 1
    s.line4_plus_one = 1;
    s.use_midrange = true;
    s.range_coverage = 0.8f;
    s.active_prior_p = 0.1f;
    s.use_missing_file = 1.0f;
    const struct {
        int line;
        const char* value;
    } cases[] = {{4, "0"}, {5, "3"}, {6, "1"}, {9, "0.1"}, {13, "1"}, {26, "0.8"}, {27, "1"}};
    for (const auto& c : cases) EXPECT_EQ(setting_value(s, c.line), c.value) << "line " << c.line;
}

TEST(TsvLine, CellsAsDocumented) {
    TsvLine l;
    l.text("a\tb\nc").integer(-3).exact(0.1f).printed(12.345678f).number(1.0 / 3).na().number(std::nan(""));
    EXPECT_EQ(l.end(), "a b c\t-3\t0.1\t12.3457\t0.333333333\tNA\tNA\n");
    l.exact(16777216.0f).printed(1e-5f);
    EXPECT_EQ(l.end(), "16777216\t1e-05\n");
}

// --- progress

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    ProgressReporter::Clock fn() {
        return [this] { return now; };
    }
    void advance_ms(int ms) { now += std::chrono::milliseconds(ms); }
};

TEST(Progress, OnePlainLinePerRunWhenNotATerminal) {
    std::ostringstream err;
    FakeClock clock;
    ProgressReporter p(err, {2, 3, 1, 100, false, false}, clock.fn());
    SampleObserver* o = p.chain_observer({0, 0, 0});
    ASSERT_NE(o, nullptr);
    Harness h;
    h.set = small_settings(4, 1, 1);
    auto m = make_record(h, "1 1 1\n2 2 2\n3 3 3\n4 1 4\n");
    for (int t = 10; t <= 100; t += 10) o->sample(*m, t, true);
    EXPECT_EQ(err.str(), "");  // nothing in between
    clock.advance_ms(10000);
    p.run_done(0, 0, RiskSetTally(1), {});
    // One run of six done in 10 s: about 50 s left.
    EXPECT_EQ(err.str(), "tovik: file 1 of 2, run 1 of 3 done, elapsed 0:10, about 0:50 left\n");
}

// Under tovik-mpi a run whose chains ran on another rank is seen only when
// its tally comes back: it counts whole then, beside the sweeps of the
// chains running here. So the progress line does not keep the unpermuted
// runs on rank 0, as the tables (any other observer) do.
TEST(Progress, RunsFromElsewhereCountWholeWhenDone) {
    std::ostringstream err;
    FakeClock clock;
    ProgressReporter p(err, {1, 4, 1, 99, false, false}, clock.fn());
    ObserverList list;
    list.add(&p);
    EXPECT_FALSE(list.needs_unpermuted_chains());
    JobObserver tables;
    list.add(&tables);
    EXPECT_TRUE(list.needs_unpermuted_chains());
    Harness h;
    h.set = small_settings(4, 1, 1);
    auto m = make_record(h, "1 1 1\n2 2 2\n3 3 3\n4 1 4\n");
    SampleObserver* here = p.chain_observer({0, 2, 0});
    for (int t = 10; t <= 50; t += 10) here->sample(*m, t, true);
    clock.advance_ms(20000);
    p.run_done(0, 0, RiskSetTally(1), {});  // run 0 and 1 ran elsewhere
    p.run_done(0, 1, RiskSetTally(1), {});
    // Of 400 sweeps, 100 + 50 done in 20 s (250 to go: 33 s), then 200 + 50
    // (150 to go: 12 s).
    EXPECT_EQ(err.str(),
              "tovik: file 1 of 1, run 1 of 4 done, elapsed 0:20, about 0:33 left\n"
              "tovik: file 1 of 1, run 2 of 4 done, elapsed 0:20, about 0:12 left\n");
}

TEST(Progress, InPlaceOnATerminalAtMostFourTimesASecond) {
    std::ostringstream err;
    FakeClock clock;
    ProgressReporter p(err, {1, 1, 1, 1000, true, false}, clock.fn());
    Harness h;
    h.set = small_settings(4, 1, 1);
    auto m = make_record(h, "1 1 1\n2 2 2\n3 3 3\n4 1 4\n");
    SampleObserver* o = p.chain_observer({0, 0, 0});
    for (int k = 1; k <= 10; ++k) {
        clock.advance_ms(100);
        o->sample(*m, 10 * k, true);
    }
    // Renders at 100 ms, 400 ms, 700 ms and 1000 ms.
    const std::string s = err.str();
    EXPECT_EQ(std::count(s.begin(), s.end(), '\r'), 4);
    EXPECT_EQ(s.find('\n'), std::string::npos);
    EXPECT_NE(s.find("\rtovik: file 1 of 1, run 1 of 1, sweep 100 of 1000, elapsed 0:01"), std::string::npos) << s;
    p.finish();
    const std::string last = err.str().substr(s.size());
    EXPECT_EQ(last.front(), '\r');
    EXPECT_EQ(last.back(), '\r');
}

TEST(Progress, QuietSaysNothing) {
    std::ostringstream err;
    ProgressReporter p(err, {1, 1, 1, 10, true, true});
    EXPECT_EQ(p.chain_observer({0, 0, 0}), nullptr);
    p.run_done(0, 0, RiskSetTally(1), {});
    p.finish();
    EXPECT_EQ(err.str(), "");
}

TEST(Progress, ClockText) {
    EXPECT_EQ(ProgressReporter::clock_text(0), "0:00");
    EXPECT_EQ(ProgressReporter::clock_text(65.9), "1:05");
    EXPECT_EQ(ProgressReporter::clock_text(3723), "1:02:03");
    EXPECT_EQ(ProgressReporter::clock_text(-1), "?");
}

}  // namespace
}  // namespace tovik::testing

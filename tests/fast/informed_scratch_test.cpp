// What the informed proposals keep between moves follows the state they
// serve: the class statistics kept for a set's other conditions, after
// tempered replicas swap their states, are those of the members in each
// replica's state.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fast/chain.hpp"
#include "fast/study.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// n individuals, 4 SNPs and a factor: the trait is raised where SNPs 1 and
// 2 both have code 3, and two in five of their cells are missing, so that
// two-condition sets on them are common and their members depend on the
// chain's imputed genotypes.
std::string two_snp_study(int n) {
    std::ostringstream d;
    std::uint32_t x = 2024;
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) % 1000; };
    for (int i = 0; i < n; ++i) {
        int g[4];
        for (int& v : g) v = 1 + static_cast<int>(next() % 3);
        const double noise = (static_cast<double>(next()) - 500.0) / 500.0;
        d << 10.0 + (g[1] == 3 && g[2] == 3 ? 2.5 : 0.0) + noise;
        for (int q = 0; q < 4; ++q) d << ' ' << ((q == 1 || q == 2) && next() < 400 ? 0 : g[q]);
        d << ' ' << next() % 11 << '\n';
    }
    return d.str();
}

struct Made {
    Harness h;
    std::unique_ptr<Matrix> record;
    std::unique_ptr<fast::Study> study;
    explicit Made(int n) {
        h.set = small_settings(n, 4, 1, 0);
        h.set.max_riskset = 4;
        h.set.the_max_active = 3;
        h.set.start_varians = 1.0f;
        record = make_record(h, two_snp_study(n));
        study = std::make_unique<fast::Study>(*record);
    }
};

TEST(InformedScratch, KeptClassStatisticsFollowSwappedStates) {
    Made m(150);
    Rng rng(31);
    fast::Chain chain(*m.study, trait_of(*m.record), rng, m.h.con);
    chain.use_informed(true);
    chain.use_tempering(3);
    chain.start();
    int checked = 0, stale_sweeps = 0;
    for (int t = 0; t < 2000; ++t) {
        chain.sweep();
        const fast::Chain::KeptStats k = chain.check_kept_class_stats();
        checked += k.checked;
        if (k.stale > 0 && stale_sweeps++ == 0) ADD_FAILURE() << "stale class statistics after sweep " << t;
    }
    EXPECT_EQ(stale_sweeps, 0) << "of " << checked;
    EXPECT_GT(checked, 100) << "too few kept statistics to check";
    for (int p = 0; p < 2; ++p) EXPECT_GT(chain.swap_rate(p), 0.0) << "pair " << p;
}

}  // namespace
}  // namespace tovik::testing

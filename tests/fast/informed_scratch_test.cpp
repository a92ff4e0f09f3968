// What the informed proposals keep between moves follows the state they
// serve: the class statistics kept for a set's other conditions, after
// tempered replicas swap their states, are those of the members in each
// replica's state; and a death's log ratio is the one a fresh chain loaded
// with the same state computes, whatever moves ran before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fast/chain.hpp"
#include "fast/planted_study.hpp"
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

// That study of 150 individuals, or (`logistic`) a 0/1 trait of the planted
// study under the logistic model.
struct Made {
    Harness h;
    std::unique_ptr<Matrix> record;
    std::unique_ptr<fast::Study> study;
    explicit Made(bool logistic = false) {
        const int n = 150;
        h.set = small_settings(n, 4, 1, 0);
        h.set.max_riskset = 4;
        h.set.the_max_active = 3;
        h.set.start_varians = 1.0f;
        h.set.binary_trait = logistic ? 1 : 0;
        h.set.logistic = logistic;
        record = make_record(h, logistic ? planted_study(n, 4, 1, 0, true, 4) : two_snp_study(n));
        study = std::make_unique<fast::Study>(*record);
    }
};

TEST(InformedScratch, KeptClassStatisticsFollowSwappedStates) {
    Made m;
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

std::string bytes_of(const fast::Chain& c) {
    ByteWriter w;
    c.save(w);
    return w.take();
}

TEST(InformedScratch, ADeathsRatioIsAFreshChainsOnTheSameState) {
    struct Case {
        const char* name;
        bool logistic;
    };
    for (const Case c : {Case{"quantitative trait", false}, Case{"0/1 trait, logistic model", true}}) {
        SCOPED_TRACE(c.name);
        Made m(c.logistic);
        const auto make_chain = [&](Rng& rng) {
            auto chain = std::make_unique<fast::Chain>(*m.study, trait_of(*m.record), rng, m.h.con);
            chain->use_informed(true);
            return chain;
        };
        Rng rng(17);
        auto chain = make_chain(rng);
        chain->start();
        int compared = 0, differ = 0;
        for (int t = 0; t < 300; ++t) {
            chain->sweep();
            const std::string state = bytes_of(*chain);
            for (int d = 1; d < chain->nr_riskset(); ++d) {
                // A chain per death: nothing computed for another before it.
                Rng other(5);
                auto fresh = make_chain(other);
                ByteReader r(state);
                fresh->load(r);
                const double want = fresh->death_log_ratio(d);
                ++compared;
                if (chain->death_log_ratio(d) != want && differ++ == 0)
                    ADD_FAILURE() << "after sweep " << t << ", risk set " << d << ": " << chain->death_log_ratio(d)
                                  << " against " << want;
            }
            ASSERT_EQ(bytes_of(*chain), state) << "the ratio changed the state";
        }
        EXPECT_EQ(differ, 0) << "of " << compared;
        EXPECT_GT(compared, 100);
    }
}

}  // namespace
}  // namespace tovik::testing

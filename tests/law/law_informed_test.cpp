// The informed proposals weight candidates by the data; under --prior-only
// the chain must still sample the prior. With a trait that one SNP explains
// and a small SD, the weights are sharp (a few candidates take nearly all of
// it), so a wrong proposal ratio (a missing normaliser of the reverse move,
// the informed share of a birth left out of its death) shows in the share of
// each SNP condition.
#include <gtest/gtest.h>

#include "law_engine.hpp"
#include "law_stats.hpp"

namespace tovik::testing {
namespace {

const EngineMaker& engine_named(const std::string& name);
const EngineMaker& informed_engine() { return engine_named("informed"); }

TEST(LawInformed, SharpWeightsKeepThePrior) {
    // 90 individuals, 3 SNPs, no factor, at most one risk set of at most 2
    // conditions; the trait 2 where SNP 0 has genotype 2, else -2.
    constexpr int n = 90, snps = 3;
    LawStudy st;
    st.set = law_settings(n, snps, 0, -2.5f, 2.5f);
    st.set.prior_only = true;
    st.set.max_riskset = 2;
    st.set.the_max_active = 2;
    st.set.the_max_varians = 0.5f;
    st.set.start_varians = 0.3f;
    st.set.mean_update_ratio = 2;
    // Without higher_mean and with a narrow prior of the means (s = W / 4),
    // so that no known departure of the written moves touches the number of
    // sets or the means (the SD's, which only the SD move changes, leaves
    // the conditions alone); the informed moves would turn them into
    // departures of the conditions.
    st.set.higher_mean = 0;
    st.set.kappa_multi = 16.0f;
    const auto cols = law_parameters(n, snps, 0);
    std::vector<float> y(n);
    for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = cols[0][static_cast<std::size_t>(i)] == 2.0f ? 2.0f : -2.0f;
    st.data = law_study_data(y, snps, 0);

    // The law: one risk set with chance 1/3 (risk_sets_prior 0.5), one
    // condition with chance 2/3 given it; each of the 18 SNP conditions
    // alike; with two conditions each SNP is in the set with chance 2/3.
    static const int masks[] = {1, 2, 3, 5, 6, 7};
    std::vector<std::string> names;
    std::vector<double> expected;
    for (int q = 0; q < snps; ++q)
        for (int m : masks) {
            names.push_back("one condition: SNP " + std::to_string(q) + " mask " + std::to_string(m));
            expected.push_back(1.0 / 3 * 2.0 / 3 / 18);
        }
    for (int q = 0; q < snps; ++q) {
        names.push_back("two conditions: SNP " + std::to_string(q) + " in the set");
        expected.push_back(1.0 / 3 * 1.0 / 3 * 2.0 / 3);
    }
    LawChain chain(informed_engine(), st, law_seed(7u), 1000);
    const int N = law_samples(300000);
    std::vector<std::vector<double>> x(names.size(), std::vector<double>(static_cast<std::size_t>(N)));
    for (int t = 0; t < N; ++t) {
        chain.sweep();
        const LawState s = chain.engine().state();
        const LawRiskSet* one = s.sets.empty() ? nullptr : &s.sets[0];
        std::size_t f = 0;
        for (int q = 0; q < snps; ++q)
            for (int m : masks)
                x[f++][static_cast<std::size_t>(t)] = one && one->conditions.size() == 1 && one->conditions[0].first == q &&
                                                      static_cast<int>(one->conditions[0].second) == m;
        for (int q = 0; q < snps; ++q) {
            bool has = false;
            if (one && one->conditions.size() == 2)
                for (const auto& c : one->conditions) has = has || c.first == q;
            x[f++][static_cast<std::size_t>(t)] = has;
        }
    }
    LawChecks checks("informed proposals under sharp weights");
    for (std::size_t f = 0; f < names.size(); ++f) checks.against_value(names[f], x[f], expected[f]);
    EXPECT_EQ(chain.engine().complaints(), 0) << chain.engine().notes();
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
}

const EngineMaker& engine_named(const std::string& name) {
    static const std::vector<EngineMaker> all = law_engines();
    for (const EngineMaker& e : all)
        if (e.name == name) return e;
    throw std::logic_error("no engine " + name);
}

// With a likelihood, the chain at power 1 of a tempered run samples the
// posterior of the untempered one: its averages against those of a plain
// fast chain thinned to nearly independent draws. A trait that SNP 0 and
// the factor explain, so that the hot replicas' states differ from the
// cold one's and a wrong swap ratio moves the posterior.
TEST(LawTempered, ColdChainKeepsThePosterior) {
    constexpr int n = 30, snps = 3, envs = 1;
    LawStudy st;
    st.set = law_settings(n, snps, envs, -2.5f, 2.5f);
    st.set.max_riskset = 3;
    st.set.the_max_active = 2;
    st.set.higher_mean = 0;
    st.set.kappa_multi = 16.0f;
    st.set.the_max_varians = 2.0f;
    st.set.mean_update_ratio = 4;
    const auto cols = law_parameters(n, snps, envs);
    std::vector<float> y(n);
    for (int i = 0; i < n; ++i) {
        const auto I = static_cast<std::size_t>(i);
        y[I] = (cols[0][I] == 2.0f ? 0.8f : -0.4f) + (cols[3][I] > 5.0f ? 0.5f : 0.0f) + 0.3f * static_cast<float>((i * 7) % 5 - 2);
    }
    st.data = law_study_data(y, snps, envs);
    const int N = law_samples(20000), thin = 20;
    auto functions = [&](const LawState& s, std::vector<double>& out) {
        out.clear();
        out.push_back(s.sets.empty());
        out.push_back(static_cast<double>(s.sets.size()));
        for (int q = 0; q < snps + envs; ++q) {
            bool has = false;
            for (const auto& r : s.sets)
                for (const auto& c : r.conditions) has = has || c.first == q;
            out.push_back(has);
        }
        out.push_back(s.like);
    };
    const std::vector<std::string> names = {"no risk set", "risk sets", "has SNP 0", "has SNP 1", "has SNP 2",
                                            "has the factor", "log-likelihood"};
    std::vector<std::vector<double>> cold(names.size()), plain(names.size());
    std::vector<double> f;
    LawChain tempered(engine_named("tempered"), st, law_seed(31u), 2000);
    for (int t = 0; t < N; ++t) {
        tempered.sweep();
        functions(tempered.engine().state(), f);
        for (std::size_t k = 0; k < f.size(); ++k) cold[k].push_back(f[k]);
    }
    LawChain fast(engine_named("fast"), st, law_seed(37u), 2000);
    for (int t = 0; t < N; ++t) {
        for (int u = 0; u < thin; ++u) fast.sweep();
        functions(fast.engine().state(), f);
        for (std::size_t k = 0; k < f.size(); ++k) plain[k].push_back(f[k]);
    }
    LawChecks checks("tempered cold chain against the fast chain's posterior");
    for (std::size_t k = 0; k < names.size(); ++k) checks.against_draws(names[k], cold[k], plain[k]);
    EXPECT_EQ(tempered.engine().complaints(), 0) << tempered.engine().notes();
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the posterior, first: " << bad.front();
}

}  // namespace
}  // namespace tovik::testing

// The informed proposals against the law: under sharp weights with the
// likelihood held constant, and a tempered chain's cold replica against a
// plain chain's posterior.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "law_engine.hpp"
#include "law_stats.hpp"

namespace tovik::testing {
namespace {

const EngineMaker& engine_named(const std::string& name);
const EngineMaker& informed_engine() { return engine_named("informed"); }

// A sharp case: the trait 2 where `explains` holds of individual i's
// parameter columns, else -2; functions of the state with their law.
struct SharpCase {
    std::string name;
    int snps, envs;
    std::function<bool(const std::vector<std::vector<float>>&, std::size_t)> explains;
    std::vector<std::pair<std::string, double>> law;
    std::function<void(const LawState&, std::vector<double>&)> functions;
};

// The set's only risk set, or null.
const LawRiskSet* only_set(const LawState& s) { return s.sets.empty() ? nullptr : &s.sets[0]; }

std::vector<SharpCase> sharp_cases() {
    static const int masks[] = {1, 2, 3, 5, 6, 7};
    std::vector<SharpCase> cases;
    // 3 SNPs, no factor; SNP 0's genotype 2 explains the trait. The law:
    // one risk set with chance 1/3 (risk_sets_prior 0.5), one condition
    // with chance 2/3 given it; each of the 18 SNP conditions alike; with
    // two conditions each SNP is in the set with chance 2/3.
    {
        SharpCase c{"SNP conditions", 3, 0, [](const auto& cols, std::size_t i) { return cols[0][i] == 2.0f; }, {}, {}};
        for (int q = 0; q < 3; ++q)
            for (int m : masks)
                c.law.emplace_back("one condition: SNP " + std::to_string(q) + " mask " + std::to_string(m),
                                   1.0 / 3 * 2.0 / 3 / 18);
        for (int q = 0; q < 3; ++q)
            c.law.emplace_back("two conditions: SNP " + std::to_string(q) + " in the set", 1.0 / 3 * 1.0 / 3 * 2.0 / 3);
        c.functions = [](const LawState& s, std::vector<double>& out) {
            const LawRiskSet* one = only_set(s);
            for (int q = 0; q < 3; ++q)
                for (int m : masks)
                    out.push_back(one && one->conditions.size() == 1 && one->conditions[0].first == q &&
                                  static_cast<int>(one->conditions[0].second) == m);
            for (int q = 0; q < 3; ++q) {
                bool has = false;
                if (one && one->conditions.size() == 2)
                    for (const auto& cd : one->conditions) has = has || cd.first == q;
                out.push_back(has);
            }
        };
        cases.push_back(c);
    }
    // A SNP and two factors (values 0 .. 10); the first factor above 5
    // explains the trait. A threshold's sign is + or - with chance 1/2 and
    // its magnitude uniform on [0, 10]: with one condition (chance 1/3 ·
    // 2/3 · 1/3 for each parameter) each sign and quarter of the range holds
    // 1/8 of the first factor's share; with two, each pair of parameters has
    // chance 1/3, so the first factor is in the set with chance 2/3, each
    // sign half of it and each half-range half, and both factors 1/3.
    {
        SharpCase c{
            "factor conditions", 1, 2, [](const auto& cols, std::size_t i) { return cols[1][i] > 5.0f; }, {}, {}};
        const double one = 1.0 / 3 * 2.0 / 3 * 1.0 / 3, two = 1.0 / 3 * 1.0 / 3;
        c.law.emplace_back("one condition: the SNP", one);
        c.law.emplace_back("one condition: the second factor", one);
        for (const char* sign : {"+", "-"})
            for (int quarter = 0; quarter < 4; ++quarter)
                c.law.emplace_back(std::string("one condition: first factor, sign ") + sign + ", quarter " +
                                       std::to_string(quarter + 1),
                                   one / 8);
        c.law.emplace_back("two conditions: the first factor in the set", two * 2.0 / 3);
        c.law.emplace_back("two conditions: the first factor, sign +", two / 3);
        c.law.emplace_back("two conditions: the first factor, below 5", two / 3);
        c.law.emplace_back("two conditions: both factors", two / 3);
        c.functions = [](const LawState& s, std::vector<double>& out) {
            const LawRiskSet* set = only_set(s);
            const bool single = set && set->conditions.size() == 1;
            const int q = single ? set->conditions[0].first : -1;
            out.push_back(q == 0);
            out.push_back(q == 2);
            const float v = single ? set->conditions[0].second : 0.0f;
            for (int sign : {1, -1})
                for (int quarter = 0; quarter < 4; ++quarter) {
                    const float t = static_cast<float>(sign) * v;
                    out.push_back(q == 1 && t > 0.0f && t >= 2.5f * static_cast<float>(quarter) &&
                                  t < 2.5f * static_cast<float>(quarter + 1));
                }
            const std::pair<int, float>* f = nullptr;
            int factors = 0;
            if (set && set->conditions.size() == 2)
                for (const auto& cd : set->conditions) {
                    if (cd.first == 1) f = &cd;
                    factors += cd.first >= 1 ? 1 : 0;
                }
            out.push_back(f != nullptr);
            out.push_back(f != nullptr && f->second > 0.0f);
            out.push_back(f != nullptr && std::fabs(f->second) < 5.0f);
            out.push_back(factors == 2);
        };
        cases.push_back(c);
    }
    return cases;
}

// The informed proposals weight candidates by the data; under --prior-only
// the chain must still sample the prior. With a trait that one parameter
// explains and a small SD the weights are sharp (a few candidates take
// nearly all of it), so a wrong proposal ratio (a missing normaliser of the
// reverse move, a block's length left out of a threshold's density, the
// informed share of a birth left out of its death) shows in the shares.
TEST(LawInformed, SharpWeightsKeepThePrior) {
    for (const SharpCase& c : sharp_cases()) {
        SCOPED_TRACE(c.name);
        constexpr int n = 90;
        LawStudy st;
        st.set = law_settings(n, c.snps, c.envs, -2.5f, 2.5f);
        st.set.prior_only = true;
        st.set.max_riskset = 2;
        st.set.the_max_active = 2;
        st.set.the_max_varians = 0.5f;
        st.set.start_varians = 0.3f;
        st.set.mean_update_ratio = 2;
        // Without higher_mean and with a narrow prior of the means (s = W /
        // 4), so that no known departure of the written moves touches the
        // number of sets or the means (the SD's, which only the SD move
        // changes, leaves the conditions alone); the informed moves would
        // turn them into departures of the conditions.
        st.set.higher_mean = 0;
        st.set.kappa_multi = 16.0f;
        const auto cols = law_parameters(n, c.snps, c.envs);
        std::vector<float> y(n);
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = c.explains(cols, i) ? 2.0f : -2.0f;
        st.data = law_study_data(y, c.snps, c.envs);
        // The means: without higher_mean each is a normal of centre 0 (the
        // midrange) and SD W^2 / kappa_multiplier = 25 / 16 cut to the range,
        // independent of the rest; the risk set's exists with chance 1/3.
        auto law = c.law;
        const double s = 25.0 / 16.0;
        const auto cut_cdf = [s](double x) {
            const auto Phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
            return (Phi(x / s) - Phi(-2.5 / s)) / (Phi(2.5 / s) - Phi(-2.5 / s));
        };
        const double bounds[] = {-1.5, -0.5, 1.0};
        for (double b : bounds) law.emplace_back("the risk set's mean below " + std::to_string(b), cut_cdf(b) / 3);
        for (double b : bounds) law.emplace_back("the baseline's mean below " + std::to_string(b), cut_cdf(b));
        LawChain chain(informed_engine(), st, law_seed(7u), 1000);
        const int N = law_samples(300000);
        std::vector<std::vector<double>> x(law.size(), std::vector<double>(static_cast<std::size_t>(N)));
        std::vector<double> f;
        for (int t = 0; t < N; ++t) {
            chain.sweep();
            f.clear();
            const LawState state = chain.engine().state();
            c.functions(state, f);
            for (double b : bounds) f.push_back(!state.sets.empty() && state.sets[0].mean < b);
            for (double b : bounds) f.push_back(state.mean0 < b);
            for (std::size_t k = 0; k < f.size(); ++k) x[k][static_cast<std::size_t>(t)] = f[k];
        }
        LawChecks checks("informed proposals under sharp weights: " + c.name);
        for (std::size_t k = 0; k < law.size(); ++k) checks.against_value(law[k].first, x[k], law[k].second);
        EXPECT_EQ(chain.engine().complaints(), 0) << chain.engine().notes();
        const auto bad = checks.rejected();
        EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
    }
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
        y[I] = (cols[0][I] == 2.0f ? 0.8f : -0.4f) + (cols[3][I] > 5.0f ? 0.5f : 0.0f) +
               0.3f * static_cast<float>((i * 7) % 5 - 2);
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
    const std::vector<std::string> names = {"no risk set", "risk sets",      "has SNP 0",     "has SNP 1",
                                            "has SNP 2",   "has the factor", "log-likelihood"};
    const PairedDraws d = paired_draws(engine_named("tempered"), law_seed(31u), engine_named("fast"), law_seed(37u), st,
                                       N, thin, functions);
    LawChecks checks("tempered cold chain against the fast chain's posterior");
    for (std::size_t k = 0; k < names.size(); ++k) checks.against_draws(names[k], d.cold[k], d.plain[k]);
    EXPECT_EQ(d.cold_complaints, 0);
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the posterior, first: " << bad.front();
}

}  // namespace
}  // namespace tovik::testing

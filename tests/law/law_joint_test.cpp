// The joint-distribution test (Geweke 2004): direct draws of (state, trait)
// from prior and likelihood against the chain that alternates one sweep
// given the trait with a fresh trait given the state. Both have the same
// law only if a sweep leaves the posterior invariant.
#include <gtest/gtest.h>

#include <random>

#include "law_engine.hpp"
#include "law_reference.hpp"
#include "law_stats.hpp"

namespace tovik::testing {
namespace {

struct JointCase {
    std::string name;
    int binary;
    int higher_mean;
};

struct JointParam {
    EngineMaker engine;
    JointCase c;
};

void PrintTo(const JointParam& p, std::ostream* os) { *os << p.engine.name << " engine, " << p.c.name; }

std::string param_name(const ::testing::TestParamInfo<JointParam>& p) {
    return p.param.engine.name + "_" + p.param.c.name;
}

constexpr int kIndividuals = 20, kSnps = 2, kEnvs = 1;

// A tiny study: 20 individuals, 2 SNPs, one factor, up to 2 risk sets of up
// to 2 conditions, a fixed trait range with the prior of the means centred
// on its middle and narrow enough that the mean moves' redraws succeed.
LawStudy joint_study(const JointCase& c) {
    LawStudy st;
    st.set = c.binary ? law_settings(kIndividuals, kSnps, kEnvs, 0.1f, 0.9f)
                      : law_settings(kIndividuals, kSnps, kEnvs, -2.0f, 2.0f);
    st.set.binary_trait = c.binary;
    st.set.higher_mean = c.higher_mean;
    st.set.max_riskset = 3;
    st.set.the_max_active = 2;
    st.set.kappa_multi = c.binary ? 4.0f : 16.0f;
    st.set.the_max_varians = 3.0f;
    st.set.mean_update_ratio = 10;
    return st;
}

// The test functions of a state and its trait.
std::vector<double> functions(const LawState& st, double like, int P) {
    std::vector<double> f;
    for (std::size_t j = 0; j <= 2; ++j) f.push_back(st.sets.size() == j);
    double conds = 0;
    std::vector<double> has(static_cast<std::size_t>(P), 0.0);
    for (const LawRiskSet& s : st.sets) {
        conds += static_cast<double>(s.conditions.size());
        for (const auto& [q, v] : s.conditions) has[static_cast<std::size_t>(q)] = 1;
    }
    f.push_back(conds);
    // Sums over the risk sets: their order in the slots is no part of the
    // law (a death moves the later ones down).
    double two = 0, means = 0, above = 0;
    for (const LawRiskSet& s : st.sets) {
        two += s.conditions.size() == 2;
        means += s.mean;
        above += s.mean - st.mean0;
    }
    f.push_back(two);
    for (double h : has) f.push_back(h);
    f.push_back(st.mean0);
    f.push_back(static_cast<double>(st.mean0) * st.mean0);
    f.push_back(means);
    f.push_back(above);
    f.push_back(st.sd);
    f.push_back(like);
    return f;
}

std::vector<std::string> function_names(int P) {
    std::vector<std::string> n = {"risk sets = 0", "risk sets = 1", "risk sets = 2", "conditions",
                                  "sets of 2 conditions"};
    for (int q = 0; q < P; ++q) n.push_back("has parameter " + std::to_string(q));
    for (const char* s : {"mean0", "mean0^2", "sum of set means", "sum of set means - mean0", "sd", "log-likelihood"})
        n.push_back(s);
    return n;
}

class JointDistribution : public ::testing::TestWithParam<JointParam> {};

TEST_P(JointDistribution, SweepKeepsThePosterior) {
    const JointParam& p = GetParam();
    LawStudy study = joint_study(p.c);
    const auto params = law_parameters(kIndividuals, kSnps, kEnvs);
    std::mt19937_64 g(law_seed(977u + static_cast<std::uint32_t>(p.c.binary * 2 + p.c.higher_mean)));
    const bool binary = p.c.binary != 0;
    const double lo = study.set.range_low, hi = study.set.range_high;
    // Factor values 0 .. 10: the thresholds' range.
    const PriorLaw law(study.set, 0, lo, hi, {{0.0, 10.0}});
    const int P = law.P();
    const bool hm = p.c.higher_mean != 0;

    // Marginal-conditional: independent draws.
    const int N = law_samples(200000);
    const auto names = function_names(P);
    std::vector<std::vector<double>> direct(names.size()), chain(names.size());
    for (int t = 0; t < N; ++t) {
        LawState st = law.draw(g);
        st.slot = assign_slots(st, params, kSnps, hm);
        const auto y = draw_trait(st, binary, g);
        const auto f = functions(st, log_likelihood(st, y, binary), P);
        for (std::size_t k = 0; k < f.size(); ++k) direct[k].push_back(f[k]);
    }

    // Successive-conditional: a sweep given y, then y given the state.
    // The start: a trait whose mean lies inside the range (the chain starts
    // the baseline mean there); the burn-in forgets it.
    std::vector<float> y0(kIndividuals);
    for (int i = 0; i < kIndividuals; ++i)
        y0[static_cast<std::size_t>(i)] = binary ? static_cast<float>(i % 2) : 0.1f * static_cast<float>(i % 5 - 2);
    study.data = law_study_data(y0, kSnps, kEnvs);
    LawState st;
    LawChain sc(p.engine, study, law_seed(4242u + static_cast<std::uint32_t>(p.c.binary * 2 + p.c.higher_mean)), 2000,
                [&](LawEngine& e) {
                    st = e.state();
                    e.set_trait(draw_trait(st, binary, g));
                });
    ASSERT_FLOAT_EQ(sc.engine().trait_min(), static_cast<float>(lo));
    for (int t = 0; t < N; ++t) {
        sc.sweep();
        const auto f = functions(st, sc.engine().state().like, P);
        for (std::size_t k = 0; k < f.size(); ++k) chain[k].push_back(f[k]);
    }
    if (sc.stops() > 0)
        std::printf("the engine stopped %d times, restarted (last: %s)\n", sc.stops(), sc.last_stop().c_str());
    LawChecks checks("joint distribution, " + p.engine.name + " engine, " + p.c.name);
    for (std::size_t k = 0; k < names.size(); ++k)
        checks.against_draws(names[k], chain[k], direct[k], p.engine.departure("joint_" + p.c.name, names[k]));
    // Pauses are allowed here: a standard deviation near 0 (the prior
    // reaches it) makes the likelihood's guard report.
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the joint law, first: " << bad.front();
}

std::vector<JointParam> joint_params() {
    std::vector<JointParam> out;
    for (const EngineMaker& e : law_engines()) {
        // Tempered replicas would see the trait change under them (see law_engines()).
        if (e.name == "tempered") continue;
        for (const JointCase& c : {JointCase{"quantitative", 0, 0}, JointCase{"quantitative_higher_mean", 0, 1},
                                   JointCase{"binary", 1, 0}, JointCase{"binary_higher_mean", 1, 1}})
            out.push_back({e, c});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Law, JointDistribution, ::testing::ValuesIn(joint_params()), param_name);

}  // namespace
}  // namespace tovik::testing

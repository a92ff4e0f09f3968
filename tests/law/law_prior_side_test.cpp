// The Bayes factors' prior side under the fast samplers comes from
// independent draws of the prior (fast/prior_draws.hpp), not a chain: its
// shares of each parameter's inclusion (a condition of a risk set with
// members) and of the number of risk sets with members must be those of the
// informed chain under --prior-only, which samples the law of docs/law.md,
// on small studies where sets can be left without members: conditions that
// no individual meets together, a set whose individuals an earlier one has
// taken, missing genotypes, a minimum number of risk sets, and more
// conditions allowed than there are parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "fast/prior_draws.hpp"
#include "fast/study.hpp"
#include "law_engine.hpp"
#include "law_stats.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

struct SideCase {
    std::string name;
    int snps, envs;
    int higher_mean, allow_four;
    int min_riskset;                  // slots, the baseline's among them
    bool missing;                     // two fifths of SNP 0's cells missing
    std::string engine = "informed";  // the chain compared with
};

void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

// 30 individuals; SNP 0 has no genotype 3 (observed: a mask-3 condition
// meets only imputed cells) and SNP 1 has it for two individuals, so that
// sets without members are common.
LawStudy side_study(const SideCase& c) {
    LawStudy st = prior_only_law_study(c.snps, c.envs, c.higher_mean, c.allow_four);
    st.set.min_riskset = c.min_riskset;
    std::vector<std::vector<float>> cols = law_parameters(30, c.snps, c.envs);
    for (int i = 0; i < 30; ++i) {
        float& g = cols[0][static_cast<std::size_t>(i)];
        if (g == 3) g = 2;
        if (c.missing && i % 5 < 2) g = 0;
        if (c.snps > 1 && cols[1][static_cast<std::size_t>(i)] == 3 && i % 9 != 2)
            cols[1][static_cast<std::size_t>(i)] = 1;
    }
    st.data = law_data_file(prior_only_law_trait(), cols);
    return st;
}

// Whether each parameter is a condition of a set with members, and whether
// there are 0, 1, 2 or more such sets.
std::vector<double> functions(const LawState& s, int P) {
    std::vector<double> f(static_cast<std::size_t>(P) + 4, 0.0);
    int with = 0;
    for (std::size_t k = 0; k < s.sets.size(); ++k) {
        if (std::count(s.slot.begin(), s.slot.end(), static_cast<int>(k) + 1) == 0) continue;
        ++with;
        for (const auto& [q, v] : s.sets[k].conditions) f[static_cast<std::size_t>(q)] = 1;
    }
    f[static_cast<std::size_t>(P) + static_cast<std::size_t>(std::min(with, 3))] = 1;
    return f;
}

class PriorSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(PriorSide, DrawsMatchThePriorOnlyChain) {
    const SideCase& c = GetParam();
    const LawStudy study = side_study(c);
    const int P = c.snps + c.envs;
    std::vector<std::string> names;
    for (int q = 0; q < P; ++q) names.push_back("parameter " + std::to_string(q) + " included");
    for (const char* n :
         {"no set with members", "one set with members", "two sets with members", "three or more with members"})
        names.push_back(n);

    const int N = law_samples(200000);
    std::vector<std::vector<double>> chain(names.size(), std::vector<double>(static_cast<std::size_t>(N)));
    std::vector<std::vector<double>> draws = chain;
    const std::vector<EngineMaker> engines = law_engines();
    const auto informed =
        std::find_if(engines.begin(), engines.end(), [&](const EngineMaker& e) { return e.name == c.engine; });
    ASSERT_NE(informed, engines.end());
    LawChain ch(*informed, study, law_seed(20270103u), 1000);
    for (int t = 0; t < N; ++t) {
        ch.sweep();
        const std::vector<double> f = functions(ch.engine().state(), P);
        for (std::size_t j = 0; j < f.size(); ++j) chain[j][static_cast<std::size_t>(t)] = f[j];
    }

    Harness h;
    h.set = study.set;
    const auto record = make_record(h, study.data, study.allow_four);
    const fast::Study st(*record);
    ASSERT_EQ(st.missing_snps.empty(), !c.missing);
    fast::PriorDraws prior(st);
    Rng rg(law_seed(20270104u));
    for (int t = 0; t < N; ++t) {
        for (int q : prior.draw(rg)) draws[static_cast<std::size_t>(q)][static_cast<std::size_t>(t)] = 1;
        draws[static_cast<std::size_t>(P + std::min(prior.sets_with_members(), 3))][static_cast<std::size_t>(t)] = 1;
    }

    LawChecks checks("prior side, " + c.name);
    for (std::size_t f = 0; f < names.size(); ++f) checks.against_draws(names[f], chain[f], draws[f]);
    EXPECT_EQ(ch.engine().complaints(), 0) << ch.engine().notes();
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the chain's, first: " << bad.front();
}

INSTANTIATE_TEST_SUITE_P(Law, PriorSide,
                         ::testing::Values(SideCase{"unordered", 3, 1, 0, 0, 1, false},
                                           SideCase{"higher_mean", 3, 1, 1, 1, 1, false},
                                           SideCase{"missing_genotypes", 3, 1, 1, 0, 1, true},
                                           SideCase{"missing_fast", 3, 1, 0, 0, 1, true, "fast"},
                                           SideCase{"few_parameters_and_a_minimum", 1, 1, 0, 0, 3, false}),
                         [](const ::testing::TestParamInfo<SideCase>& p) { return p.param.name; });

}  // namespace
}  // namespace tovik::testing

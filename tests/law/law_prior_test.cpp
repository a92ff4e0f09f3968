// Under --prior-only the chain must sample the prior law of docs/law.md:
// every part of it, with and without the ordering of the means, against
// values computed here from the law's own formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "law_engine.hpp"
#include "law_reference.hpp"
#include "law_stats.hpp"

namespace tovik::testing {
namespace {

// The higher_mean flag also moves the seed, so the two cases run on separate random streams.
struct PriorCase {
    std::string name;
    int higher_mean;
    int allow_four;
};

struct PriorParam {
    EngineMaker engine;
    PriorCase c;
};

// gtest picks this overload up by argument-dependent lookup and prints the two names instead of
// the raw bytes of the struct.
void PrintTo(const PriorParam& p, std::ostream* os) { *os << p.engine.name << " engine, " << p.c.name; }

// gtest accepts only letters, digits and underscores here and needs each name to be unique, so
// engine and case names must keep to that.
std::string param_name(const ::testing::TestParamInfo<PriorParam>& p) {
    return p.param.engine.name + "_" + p.param.c.name;
}

// 3 SNPs and a factor.
LawStudy prior_study(const PriorCase& c) { return prior_only_law_study(3, 1, c.higher_mean, c.allow_four); }

class PriorRecovery : public ::testing::TestWithParam<PriorParam> {};

// Each function tested is an indicator, or an indicator less its chance, whose mean under the
// prior is known exactly. Names and exact means are listed first, then each sweep stores one value
// per function, and the chain's averages are tested against the exact means.
TEST_P(PriorRecovery, ChainSamplesTheStatedPrior) {
    const PriorParam& p = GetParam();
    const LawStudy study = prior_study(p.c);
    LawChain chain(p.engine, study, law_seed(20261224u + static_cast<std::uint32_t>(p.c.higher_mean)), 1000);
    LawEngine* engine = &chain.engine();
    // The reference law takes its ranges from the engine, so both sides work on the same support;
    // the assertion ties the trait minimum to a fixed number first.
    const auto [fmin, fmax] = engine->factor_range(0);
    ASSERT_FLOAT_EQ(engine->trait_min(), -2.53f);
    const PriorLaw law(study.set, study.allow_four, engine->trait_min(), engine->trait_max(), {{fmin, fmax}});

    // The functions and their exact values.
    const int P = law.P();
    // Chance of at least one risk set. Functions of set 1 are recorded as 0 when there is no set,
    // so their expected values are the conditional chances times this.
    const double any = 1 - law.risk_sets()[0];
    std::vector<std::string> names;
    std::vector<double> expected;
    // The position of an entry here is the row of x that put fills below, so the add and put calls
    // must agree in order and number.
    auto add = [&](const std::string& n, double e) {
        names.push_back(n);
        expected.push_back(e);
    };
    for (std::size_t j = 0; j < law.risk_sets().size(); ++j)
        add("risk sets = " + std::to_string(j), law.risk_sets()[j]);
    for (std::size_t k = 0; k < law.conditions().size(); ++k)
        add("set 1 conditions = " + std::to_string(k + 1), any * law.conditions()[k]);
    for (int q = 0; q < P; ++q) add("set 1 has parameter " + std::to_string(q), any * law.inclusion());
    // Masks and thresholds given their condition: the share of a mask among
    // SNP 0's conditions less its chance, and likewise for the threshold's
    // sign and half of its range, averaging 0 whatever the inclusion.
    static const int codes[] = {1, 2, 3, 5, 6, 7, 4};
    // With six masks, a sweep where SNP 0 is a condition gives 5/6 for its own mask and -1/6 for
    // the others, which averages 0 when the masks are equally likely. Code 4 stands last, so it is
    // left out unless there are seven masks.
    for (int c = 0; c < law.masks(); ++c) add("SNP 0 mask " + std::to_string(codes[c]) + " less its chance", 0);
    const double fmid = fmin + (fmax - fmin) / 2;
    add("factor threshold > 0 less 1/2", 0);
    add("factor |threshold| <= mid less 1/2", 0);
    const double qs[] = {0.1, 0.25, 0.5, 0.75, 0.9};
    // The cut points are quantiles of the exact law, so the expected share below each is simply u.
    std::vector<double> q0;
    for (double u : qs) {
        q0.push_back(law.mean0_quantile(u));
        char n[64];
        std::snprintf(n, sizeof n, "mean0 <= %.3f", q0.back());
        add(n, u);
    }
    const double W = law.hi() - law.lo();
    // With the means ordered, the cuts -W/4 and 0 have chance 0, as set 1 lies above the baseline.
    // A column of zeros then has a standard error of 0, which against_value accepts as an exact
    // match.
    const double ts[] = {-W / 4, 0, W / 16, W / 8, W / 4};
    for (double t : ts) {
        char n[64];
        std::snprintf(n, sizeof n, "mean1 - mean0 <= %.3f", t);
        add(n, any * law.difference_cdf(t));
    }
    // The SD is uniform from 0 to its maximum, so the chance of being below a share of the maximum
    // is that share.
    const double sds[] = {0.25, 0.5, 0.75, 0.95};
    for (double f : sds) {
        char n[64];
        std::snprintf(n, sizeof n, "sd <= %.2f", f * law.max_sd());
        add(n, f);
    }

    const int N = law_samples(400000);
    std::vector<std::vector<double>> x(names.size(), std::vector<double>(static_cast<std::size_t>(N)));
    for (int t = 0; t < N; ++t) {
        chain.sweep();
        const LawState s = chain.engine().state();
        std::size_t f = 0;
        // Writes the next function's value for sweep t; f starts again at 0 in every sweep.
        auto put = [&](double v) { x[f++][static_cast<std::size_t>(t)] = v; };
        for (std::size_t j = 0; j < law.risk_sets().size(); ++j) put(s.sets.size() == j);
        const LawRiskSet* one = s.sets.empty() ? nullptr : &s.sets[0];
        // Looks for parameter q among set 1's conditions and copies its mask or threshold to v.
        // When it returns false v keeps an older value, so v may be read only after a true result.
        auto value = [&](int q, float& v) {
            if (!one) return false;
            for (const auto& [pq, pv] : one->conditions)
                if (pq == q) return v = pv, true;
            return false;
        };
        for (std::size_t k = 0; k < law.conditions().size(); ++k) put(one && one->conditions.size() == k + 1);
        float v = 0;
        for (int q = 0; q < P; ++q) put(value(q, v));
        for (int c = 0; c < law.masks(); ++c)
            put(value(0, v) ? (static_cast<int>(v) == codes[c]) - 1.0 / law.masks() : 0.0);
        // Parameter P - 1 is the factor, as the SNPs are numbered first. The sign of its value is
        // the direction of the condition and the size is the threshold, so the two are tested
        // apart.
        put(value(P - 1, v) ? (v > 0) - 0.5 : 0.0);
        put(value(P - 1, v) ? (std::fabs(v) <= fmid) - 0.5 : 0.0);
        for (double q : q0) put(s.mean0 <= q);
        for (double d : ts) put(one && one->mean - s.mean0 <= d);
        for (double share : sds) put(s.sd <= share * law.max_sd());
    }
    LawChecks checks("prior recovery, " + p.engine.name + " engine, " + p.c.name);
    // A function with a departure text is still printed but takes no part in the rejection below.
    for (std::size_t f = 0; f < names.size(); ++f)
        checks.against_value(names[f], x[f], expected[f], p.engine.departure("prior_" + p.c.name, names[f]));
    EXPECT_EQ(chain.engine().complaints(), 0) << chain.engine().notes();
    if (chain.stops() > 0)
        std::printf("the engine stopped %d times, restarted (last: %s)\n", chain.stops(), chain.last_stop().c_str());
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
}

// Pairs every engine with both cases. Each pairing is a test case of its own and draws on the
// false-alarm rate that kLawCases divides, so a new entry here changes that count too.
std::vector<PriorParam> prior_params() {
    std::vector<PriorParam> out;
    for (const EngineMaker& e : law_engines())
        for (const PriorCase& c : {PriorCase{"unordered", 0, 0}, PriorCase{"higher_mean", 1, 1}}) out.push_back({e, c});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Law, PriorRecovery, ::testing::ValuesIn(prior_params()), param_name);

}  // namespace
}  // namespace tovik::testing

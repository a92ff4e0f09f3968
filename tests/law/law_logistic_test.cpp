// The logistic model's law (--model logistic on the fast sampler): prior
// recovery under a constant likelihood, and the joint-distribution test
// with a covariate and without one (the two paths of its likelihood), both
// against a reference written here: the intercepts' truncated normal, the
// coefficient's normal, the trait drawn from the logistic model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "law_engine.hpp"
#include "law_reference.hpp"
#include "law_stats.hpp"

namespace tovik::testing {
namespace {

// kN must stay even: the trait alternates 0 and 1 over the individuals, and half 1s put the centre
// of the intercepts' prior at 0, which reference_law takes for granted.
constexpr int kN = 20, kSnps = 2, kEnvs = 1;
// The intercepts' prior: centre logit(1/2) = 0 for a trait of half 1s, SD
// 1.5, restricted to 5 SDs; the coefficient's SD 2.5 per SD of the covariate.
constexpr double kSd = 1.5, kReach = 7.5, kScale = 2.5;

// Fixed values from -1 to 2.25, multiples of 0.25 and so exact in a float. Their mean is not 0, so
// a likelihood that forgot to centre the covariate would differ from the reference.
std::vector<float> covariate() {
    std::vector<float> x;
    for (int i = 0; i < kN; ++i)
        x.push_back(0.5f * static_cast<float>(i % 7) - 1.0f + 0.25f * static_cast<float>(i % 3));
    return x;
}

// Divides by n, not n - 1, and hands the mean back through the reference, whatever it held before.
// The callers need both: the SD scales the coefficient's prior, the mean centres the covariate.
double population_sd(const std::vector<float>& x, double& mean) {
    mean = 0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double ss = 0;
    for (float v : x) ss += (v - mean) * (v - mean);
    return std::sqrt(ss / static_cast<double>(x.size()));
}

// Builds the settings and the data text, one row per individual: trait, SNPs, factor, then the
// covariate. One covariate column is written for any count above 0, so `covariates` must be 0 or 1
// to agree with nr_adjust.
LawStudy logistic_study(int covariates, bool prior_only, int higher_mean) {
    LawStudy st;
    st.set = law_settings(kN, kSnps, kEnvs, 0.1f, 0.9f);
    st.set.binary_trait = 1;
    st.set.logistic = true;
    st.set.prior_only = prior_only;
    st.set.nr_adjust = covariates;
    st.set.higher_mean = higher_mean;
    // The count includes the baseline: 3 leaves room for 2 risk sets, which is why the joint test
    // has functions for 0, 1 and 2 sets.
    st.set.max_riskset = 3;
    st.set.the_max_active = 2;
    st.set.mean_update_ratio = 10;
    const auto cols = law_parameters(kN, kSnps, kEnvs);
    const auto x = covariate();
    std::ostringstream d;
    // Nine significant digits bring a float back unchanged from text, so the engine reads the same
    // covariate that the reference computes with.
    d.precision(9);
    for (int i = 0; i < kN; ++i) {
        d << (i % 2);  // half 1s: the intercepts' prior centre is logit(1/2) = 0
        for (const auto& c : cols) d << ' ' << c[static_cast<std::size_t>(i)];
        if (covariates > 0) d << ' ' << x[static_cast<std::size_t>(i)];
        d << '\n';
    }
    st.data = d.str();
    return st;
}

// The reference law of the means: PriorLaw's restricted normal with centre
// the range's middle and SD W^2 / kappa_multiplier.
PriorLaw reference_law(const LawStudy& st) {
    Settings s = st.set;
    // With W = 2 * 7.5 = 15 the multiplier is 4 * 56.25 / 1.5 = 150, and W^2 / 150 = 225 / 150
    // gives back the SD of 1.5.
    s.kappa_multi = static_cast<float>(4 * kReach * kReach / kSd);
    // The range is given on the logit scale, -7.5 to 7.5, in place of the study's 0.1 to 0.9,
    // which is on the trait's scale.
    return PriorLaw(s, 0, -kReach, kReach, {{0.0, 10.0}});
}

const EngineMaker& engine(const std::string& name) {
    // The list is static because the function returns a reference into it; a local vector would
    // leave the caller with a dangling one.
    static const std::vector<EngineMaker> all = law_engines();
    for (const EngineMaker& e : all)
        if (e.name == name) return e;
    // A mistyped engine name in a case table ends its test here with an exception.
    throw std::logic_error("no engine " + name);
}

// The fast sampler, its informed proposals (every SNP weighed, or a pool
// of 2) and its tempered replicas run the same model.
struct PriorCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    const char* engine;
    int higher_mean;
};

class LawLogisticPrior : public ::testing::TestWithParam<PriorCase> {};

TEST_P(LawLogisticPrior, ChainSamplesTheStatedPrior) {
    const int hm = GetParam().higher_mean;
    const LawStudy study = logistic_study(1, true, hm);
    const PriorLaw law = reference_law(study);
    double xbar = 0;
    // The prior SD is 2.5 per SD of the covariate, so on the covariate's own scale it is 2.5
    // divided by that SD.
    const double bsd = kScale / population_sd(covariate(), xbar);
    LawChain chain(engine(GetParam().engine), study, law_seed(271828u + static_cast<std::uint32_t>(hm)), 1000);
    std::vector<std::string> names;
    std::vector<double> expected;
    // The order of these calls numbers the functions; the `put` calls in the sampling loop must
    // follow the same order.
    auto add = [&](const std::string& n, double e) {
        names.push_back(n);
        expected.push_back(e);
    };
    // The probability of at least one risk set. The laws of set 1 hold given that it exists, so
    // they are multiplied by this: with any = 0.6, a conditional share of 0.5 is expected in 0.3
    // of the sweeps.
    const double any = 1 - law.risk_sets()[0];
    for (std::size_t j = 0; j < law.risk_sets().size(); ++j)
        add("risk sets = " + std::to_string(j), law.risk_sets()[j]);
    for (std::size_t k = 0; k < law.conditions().size(); ++k)
        add("set 1 conditions = " + std::to_string(k + 1), any * law.conditions()[k]);
    // The cut points are kept so that the loop compares the chain with the very values whose
    // probabilities were entered as expected.
    std::vector<double> q0;
    for (double u : {0.05, 0.25, 0.5, 0.75, 0.95}) {
        q0.push_back(law.mean0_quantile(u));
        add("intercept0 <= " + std::to_string(q0.back()), u);
    }
    const double ts[] = {-3.0, -1.0, 0.0, 1.0, 3.0};
    for (double t : ts) add("intercept1 - intercept0 <= " + std::to_string(t), any * law.difference_cdf(t));
    // Normal quantiles of the coefficient: 10, 50, 90 %.
    const double zs[] = {-1.2815515655446004, 0.0, 1.2815515655446004};
    const double us[] = {0.1, 0.5, 0.9};
    for (int k = 0; k < 3; ++k) add("coefficient <= " + std::to_string(zs[k] * bsd), us[k]);
    // The second moment of a centred normal over its variance is 1; it reacts to a wrong spread in
    // the tails that the three quantiles can miss.
    add("coefficient^2 / its prior variance", 1.0);

    const int N = law_samples(200000);
    std::vector<std::vector<double>> v(names.size(), std::vector<double>(static_cast<std::size_t>(N)));
    for (int t = 0; t < N; ++t) {
        chain.sweep();
        const LawState s = chain.engine().state();
        std::size_t f = 0;
        // Writes the next function's value for sweep t and moves f on. A call too many would write
        // past the end of v, one too few would leave zeros in the last row.
        auto put = [&](double x) { v[f++][static_cast<std::size_t>(t)] = x; };
        for (std::size_t j = 0; j < law.risk_sets().size(); ++j) put(s.sets.size() == j);
        for (std::size_t k = 0; k < law.conditions().size(); ++k)
            put(!s.sets.empty() && s.sets[0].conditions.size() == k + 1);
        for (double q : q0) put(s.mean0 <= q);
        // The test for an empty state comes first, since sets[0] does not exist there. Such a
        // sweep counts as 0, which the factor `any` in the expected value accounts for.
        for (double d : ts) put(!s.sets.empty() && s.sets[0].mean - s.mean0 <= d);
        const double b = s.adjust.at(0);
        for (double z : zs) put(b <= z * bsd);
        put(b * b / (bsd * bsd));
    }
    LawChecks checks(std::string("prior recovery, logistic model, ") + GetParam().name);
    for (std::size_t f = 0; f < names.size(); ++f) checks.against_value(names[f], v[f], expected[f]);
    EXPECT_EQ(chain.engine().complaints(), 0) << chain.engine().notes();
    EXPECT_EQ(chain.stops(), 0) << chain.last_stop();
    const auto bad = checks.rejected();
    // bad.front() is evaluated only when the expectation fails, that is, when the list has an
    // element.
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
}

INSTANTIATE_TEST_SUITE_P(Law, LawLogisticPrior,
                         ::testing::Values(PriorCase{"unordered", "fast", 0}, PriorCase{"higher_mean", "fast", 1},
                                           PriorCase{"informed_unordered", "informed", 0},
                                           PriorCase{"informed_higher_mean", "informed", 1},
                                           PriorCase{"tempered_higher_mean", "tempered", 1}),
                         [](const ::testing::TestParamInfo<PriorCase>& p) { return std::string(p.param.name); });

// y given a state: logit P(y_i = 1) = the slot's intercept + b (x_i - mean x).
std::vector<float> logistic_trait(const LawState& st, const std::vector<float>& x, double xbar, std::mt19937_64& g) {
    std::uniform_real_distribution<double> U(0, 1);
    std::vector<float> y;
    for (std::size_t i = 0; i < st.slot.size(); ++i) {
        // Slot 0 is the baseline with intercept mean0; slot s > 0 belongs to sets[s - 1]. The
        // caller must have filled st.slot for the conditions now in the state.
        const int s = st.slot[i];
        double eta = s == 0 ? st.mean0 : st.sets[static_cast<std::size_t>(s - 1)].mean;
        if (!st.adjust.empty()) eta += st.adjust[0] * (x[i] - xbar);
        // A uniform draw lies below p with probability p: eta = 0 gives a 1 half the time, eta = 2
        // about 88 % of the time.
        y.push_back(U(g) < 1.0 / (1.0 + std::exp(-eta)) ? 1.0f : 0.0f);
    }
    return y;
}

// Must use the same eta as logistic_trait, or the direct draws would pair a trait with the
// likelihood of another model. With all eta at 0 the sum over 20 individuals is -20 log 2, about
// -13.9.
double logistic_log_likelihood(const LawState& st, const std::vector<float>& y, const std::vector<float>& x,
                               double xbar) {
    double L = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const int s = st.slot[i];
        double eta = s == 0 ? st.mean0 : st.sets[static_cast<std::size_t>(s - 1)].mean;
        if (!st.adjust.empty()) eta += st.adjust[0] * (x[i] - xbar);
        // log P(y | eta) = -log(1 + exp(-eta)) for a 1, -log(1 + exp(eta)) for a 0.
        L -= std::log1p(std::exp(y[i] != 0 ? -eta : eta));
    }
    return L;
}

// law_joint_test.cpp has another type of this name; the unnamed namespaces keep the two apart.
// Cases that give three values run on the fast engine.
struct JointCase {
    const char* name;
    int covariates, higher_mean;
    const char* engine = "fast";
};

class LawLogisticJoint : public ::testing::TestWithParam<JointCase> {};

TEST_P(LawLogisticJoint, SweepKeepsThePosterior) {
    const int A = GetParam().covariates, hm = GetParam().higher_mean;
    LawStudy study = logistic_study(A, false, hm);
    const PriorLaw law = reference_law(study);
    const auto params = law_parameters(kN, kSnps, kEnvs);
    const auto x = covariate();
    double xbar = 0;
    const double bsd = kScale / population_sd(x, xbar);
    const int P = law.P();
    // Turns a state and its log-likelihood into the numbers compared. The order must match
    // `names`, and the lengths too, since the results are stored by position.
    auto functions = [&](const LawState& st, double like) {
        std::vector<double> f;
        for (std::size_t j = 0; j <= 2; ++j) f.push_back(st.sets.size() == j);
        double conds = 0, means = 0, above = 0;
        std::vector<double> has(static_cast<std::size_t>(P), 0.0);
        for (const LawRiskSet& s : st.sets) {
            conds += static_cast<double>(s.conditions.size());
            // A flag, not a count: a parameter used in both risk sets still gives 1.
            for (const auto& [q, v] : s.conditions) has[static_cast<std::size_t>(q)] = 1;
            means += s.mean;
            above += s.mean - st.mean0;
        }
        f.push_back(conds);
        for (double h : has) f.push_back(h);
        f.push_back(st.mean0);
        f.push_back(static_cast<double>(st.mean0) * st.mean0);
        f.push_back(means);
        f.push_back(above);
        // The product with mean0 shows a wrong dependence between coefficient and intercept, which
        // could leave the moments of either one alone intact.
        if (A > 0) {
            f.push_back(st.adjust[0]);
            f.push_back(static_cast<double>(st.adjust[0]) * st.adjust[0]);
            f.push_back(static_cast<double>(st.adjust[0]) * st.mean0);
        }
        f.push_back(like);
        return f;
    };
    std::vector<std::string> names = {"risk sets = 0", "risk sets = 1", "risk sets = 2", "conditions"};
    for (int q = 0; q < P; ++q) names.push_back("has parameter " + std::to_string(q));
    for (const char* n : {"intercept0", "intercept0^2", "sum of set intercepts", "sum of set intercepts - intercept0"})
        names.push_back(n);
    if (A > 0)
        for (const char* n : {"coefficient", "coefficient^2", "coefficient * intercept0"}) names.push_back(n);
    names.push_back("log-likelihood");

    std::mt19937_64 g(law_seed(31337u + static_cast<std::uint32_t>(A + 2 * hm)));
    std::normal_distribution<double> Z(0, 1);
    const int N = law_samples(200000);
    std::vector<std::vector<double>> direct(names.size()), chain(names.size());
    for (int t = 0; t < N; ++t) {
        // The steps depend on each other: the slots follow from the drawn conditions, and the
        // trait needs the slots, the intercepts and the coefficient.
        LawState st = law.draw(g);
        // The coefficient is drawn here, independently of the rest. Without a covariate `adjust`
        // is left as drawn by the law, and the reference adds a term only if it is not empty.
        if (A > 0) st.adjust = {static_cast<float>(bsd * Z(g))};
        st.slot = assign_slots(st, params, kSnps, hm != 0);
        const auto y = logistic_trait(st, x, xbar, g);
        const auto f = functions(st, logistic_log_likelihood(st, y, x, xbar));
        for (std::size_t k = 0; k < f.size(); ++k) direct[k].push_back(f[k]);
    }
    // Declared before the chain because the callback writes to it by reference.
    LawState st;
    LawChain sc(engine(GetParam().engine), study, law_seed(8128u + static_cast<std::uint32_t>(A + 2 * hm)), 2000,
                [&](LawEngine& e) {
                    // The state is copied first, as the new trait is drawn from it; the loop below
                    // then reads the functions from this copy.
                    st = e.state();
                    e.set_trait(logistic_trait(st, x, xbar, g));
                });
    for (int t = 0; t < N; ++t) {
        sc.sweep();
        // The likelihood is read from the engine again, not from st.like, which was copied before
        // the trait was replaced. It then belongs to the state with its new trait, as in the
        // direct draws.
        const auto f = functions(st, sc.engine().state().like);
        for (std::size_t k = 0; k < f.size(); ++k) chain[k].push_back(f[k]);
    }
    EXPECT_EQ(sc.stops(), 0) << sc.last_stop();
    LawChecks checks(std::string("joint distribution, logistic model, ") + GetParam().name);
    for (std::size_t k = 0; k < names.size(); ++k) checks.against_draws(names[k], chain[k], direct[k]);
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the joint law, first: " << bad.front();
}

INSTANTIATE_TEST_SUITE_P(Law, LawLogisticJoint,
                         ::testing::Values(JointCase{"covariate", 1, 0}, JointCase{"no_covariate", 0, 0},
                                           JointCase{"covariate_higher_mean", 1, 1},
                                           JointCase{"informed_covariate", 1, 0, "informed"},
                                           JointCase{"informed_no_covariate", 0, 0, "informed"},
                                           JointCase{"informed_pool_covariate_higher_mean", 1, 1, "informed_pool"}),
                         [](const ::testing::TestParamInfo<JointCase>& p) { return std::string(p.param.name); });

// With a likelihood and a covariate, the chain at power 1 of a tempered
// logistic run samples the posterior of an untempered one: its averages
// against those of a plain fast chain thinned to nearly independent draws.
// The trait follows SNP 0's code 2 and the covariate, so that the replicas'
// states differ and a swap that left a state's kept terms behind shows.
TEST(LawLogisticTempered, ColdChainKeepsThePosterior) {
    LawStudy study = logistic_study(1, false, 0);
    const auto cols = law_parameters(kN, kSnps, kEnvs);
    const auto x = covariate();
    std::vector<float> y(kN);
    for (int i = 0; i < kN; ++i) {
        const auto I = static_cast<std::size_t>(i);
        // The two conditions are joined by exclusive or: individuals 6, 12 and 18 meet the second
        // one and have their trait flipped, so SNP 0 does not determine the trait completely.
        y[I] = (cols[0][I] == 2.0f) != (x[I] > 0.6f && i % 3 == 0) ? 1.0f : 0.0f;
    }
    std::ostringstream d;
    d.precision(9);
    for (int i = 0; i < kN; ++i) {
        d << y[static_cast<std::size_t>(i)];
        for (const auto& c : cols) d << ' ' << c[static_cast<std::size_t>(i)];
        d << ' ' << x[static_cast<std::size_t>(i)] << '\n';
    }
    // Replaces the alternating trait of logistic_study. The share of 1s need not be one half here,
    // because two engines are compared with each other and not with reference_law.
    study.data = d.str();
    const int N = law_samples(20000), thin = 20;
    auto functions = [&](const LawState& s, std::vector<double>& out) {
        // Clears what the buffer held from an earlier state; the values then go in the order of
        // `names`.
        out.clear();
        out.push_back(s.sets.empty());
        out.push_back(static_cast<double>(s.sets.size()));
        // Parameters 0 and 1 are the SNPs, 2 is the factor.
        for (int q = 0; q < kSnps + kEnvs; ++q) {
            bool has = false;
            for (const auto& r : s.sets)
                for (const auto& c : r.conditions) has = has || c.first == q;
            out.push_back(has);
        }
        out.push_back(s.mean0);
        out.push_back(s.adjust.at(0));
        out.push_back(s.like);
    };
    const std::vector<std::string> names = {"no risk set",    "risk sets",  "has SNP 0",   "has SNP 1",
                                            "has the factor", "intercept0", "coefficient", "log-likelihood"};
    // Different seeds keep the two runs from sharing their random numbers.
    const PairedDraws draws =
        paired_draws(engine("tempered"), law_seed(41u), engine("fast"), law_seed(43u), study, N, thin, functions);
    EXPECT_EQ(draws.cold_stops, 0);
    LawChecks checks("tempered logistic cold chain against the fast chain's posterior");
    for (std::size_t k = 0; k < names.size(); ++k) checks.against_draws(names[k], draws.cold[k], draws.plain[k]);
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the posterior, first: " << bad.front();
}

}  // namespace
}  // namespace tovik::testing

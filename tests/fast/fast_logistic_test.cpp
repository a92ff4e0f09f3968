// The logistic model of the fast sampler: its log-likelihood at the start
// state by hand, the statistics' and the bitsets' likelihood against one
// summed over the individuals, and the posterior of a baseline-only model
// against the maximum-likelihood fit (IRLS, itself checked against R's glm).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fast/chain.hpp"
#include "fast/study.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"
#include "util/logistic_fit.hpp"

namespace tovik::testing {
namespace {

// Individuals' rows: trait, the SNPs, the covariates.
std::string rows(const std::vector<int>& y, const std::vector<std::vector<int>>& g,
                 const std::vector<std::vector<double>>& x) {
    std::ostringstream d;
    d.precision(9);
    for (std::size_t i = 0; i < y.size(); ++i) {
        d << y[i];
        for (const auto& c : g) d << ' ' << c[i];
        for (const auto& c : x) d << ' ' << c[i];
        d << '\n';
    }
    return d.str();
}

Settings logistic_settings(int n, int snps, int adjust) {
    Settings s = small_settings(n, snps, 0, adjust);
    s.binary_trait = 1;
    s.logistic = true;
    return s;
}

struct StartCase {
    const char* name;
    std::vector<int> y;
    std::vector<double> x;  // empty: no covariate
    double centre, like;    // by hand
};

class LogisticStart : public ::testing::TestWithParam<StartCase> {};

// The baseline starts at c = logit(trait mean) with the coefficients at 0:
// the log-likelihood is (cases) c - n log(1 + e^c).
TEST_P(LogisticStart, CentreAndLikelihoodByHand) {
    const StartCase& c = GetParam();
    const int n = static_cast<int>(c.y.size());
    Harness h;
    h.set = logistic_settings(n, 1, c.x.empty() ? 0 : 1);
    std::vector<std::vector<double>> x;
    if (!c.x.empty()) x.push_back(c.x);
    // The record reads a trait of both kinds; the chain is given the case's,
    // as a permutation run's drawn trait is (one of no case included).
    auto m = make_record(h, rows({1, 0, 1, 0}, {{1, 2, 3, 2}}, x));
    const fast::Study study(*m);
    fast::Chain chain(study, std::vector<float>(c.y.begin(), c.y.end()), h.rg, h.con);
    chain.start();
    ASSERT_NE(chain.logistic(), nullptr);
    EXPECT_NEAR(chain.mean(0), c.centre, 1e-6);
    EXPECT_NEAR(chain.logistic()->mean_prior().lo, c.centre - 7.5, 1e-5);
    EXPECT_NEAR(chain.logistic()->mean_prior().hi, c.centre + 7.5, 1e-5);
    EXPECT_NEAR(chain.like(), c.like, 1e-6);
    EXPECT_NEAR(chain.likelihood_from_individuals(), c.like, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogisticStart,
                         ::testing::Values(
                             // log(1/3) - 4 log(4/3)
                             StartCase{"quarter_cases", {1, 0, 0, 0}, {}, -1.0986122887, -2.2493405620},
                             // c = 0: 4 log(1/2), whatever the covariate
                             StartCase{"half_cases_covariate", {1, 0, 1, 0}, {0.5, -1.0, 2.0, 3.5}, 0.0, -2.7725887222},
                             // no case: the mean taken as 0.5 / 4, c = log(1/7); -4 log(8/7)
                             StartCase{"no_case", {0, 0, 0, 0}, {}, -1.9459101091, -0.5341255007}),
                         [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

// A case/control study: SNP 0's code 3 and the covariates raise the risk.
struct Drawn {
    std::vector<int> y;
    std::vector<std::vector<int>> g;
    std::vector<std::vector<double>> x;
};

Drawn draw_study(int n, int snps, int adjust, double slope) {
    Drawn d;
    std::uint32_t s = 2024;
    auto u = [&s] { return (s = s * 1664525u + 1013904223u, static_cast<double>(s >> 8) / 16777216.0); };
    d.g.assign(static_cast<std::size_t>(snps), std::vector<int>(static_cast<std::size_t>(n)));
    d.x.assign(static_cast<std::size_t>(adjust), std::vector<double>(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) {
        const auto I = static_cast<std::size_t>(i);
        for (auto& c : d.g) c[I] = 1 + static_cast<int>(u() * 3);
        double eta = -1.0 + (d.g[0][I] == 3 ? 1.0 : 0.0);
        for (auto& c : d.x) {
            c[I] = 4.0 * u() - 1.0;  // not centred: mean 1
            eta += slope * c[I];
        }
        d.y.push_back(u() < 1.0 / (1.0 + std::exp(-eta)) ? 1 : 0);
    }
    return d;
}

// The chain's likelihood summed from scratch as the model sums it: slot by
// slot, each slot's members by index, the covariates centred on their
// means in double.
double in_slot_order(const fast::Chain& chain) {
    const fast::Study& st = chain.study();
    const auto n = static_cast<std::size_t>(st.n);
    std::vector<std::uint8_t> slot(n);
    chain.slots_of(slot.data());
    std::vector<double> mean(st.covariate.size(), 0.0);
    for (std::size_t j = 0; j < mean.size(); ++j) {
        for (float v : st.covariate[j]) mean[j] += v;
        mean[j] /= static_cast<double>(n);
    }
    double S = 0;
    for (int s = 0; s < chain.nr_riskset(); ++s)
        for (std::size_t i = 0; i < n; ++i) {
            if (slot[i] != s) continue;
            double eta = chain.mean(s);
            for (std::size_t j = 0; j < mean.size(); ++j)
                eta += static_cast<double>(chain.adjust()[j]) * (static_cast<double>(st.covariate[j][i]) - mean[j]);
            const double l = eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta));
            S += static_cast<double>(chain.trait()[i]) * eta - l;
        }
    return S;
}

struct PathCase {
    const char* name;
    int adjust, higher_mean;
    bool informed = false;
    int replicas = 1;  // tempered: states (and their kept terms) swapped
};

class LogisticPaths : public ::testing::TestWithParam<PathCase> {};

// After every sweep the chain's likelihood (per-slot statistics without
// covariates, the individuals' kept terms with them) is the one summed over
// the individuals' slots with the covariates centred afresh.
TEST_P(LogisticPaths, LikelihoodIsTheIndividuals) {
    const PathCase& c = GetParam();
    const Drawn d = draw_study(150, 4, c.adjust, 0.8);
    Harness h;
    h.set = logistic_settings(150, 4, c.adjust);
    h.set.higher_mean = c.higher_mean;
    h.set.max_riskset = 4;
    auto m = make_record(h, rows(d.y, d.g, d.x));
    const fast::Study study(*m);
    fast::Chain chain(study, trait_of(*m), h.rg, h.con);
    chain.use_informed(c.informed);
    chain.use_tempering(c.replicas);
    chain.start();
    int with_sets = 0;
    for (int t = 0; t < 400; ++t) {
        if (t == 200) chain.stop_adapting();
        chain.sweep();
        with_sets += chain.nr_riskset() > 1;
        ASSERT_NEAR(chain.like(), chain.likelihood_from_individuals(), 1e-8 * (1 + std::fabs(chain.like())))
            << "sweep " << t;
        // With covariates, the kept terms give the from-scratch sum to the bit.
        if (c.adjust > 0) {
            ASSERT_EQ(chain.like(), in_slot_order(chain)) << "sweep " << t;
        }
        for (int s = 1; s < chain.nr_riskset() && c.higher_mean; ++s) ASSERT_GE(chain.mean(s), chain.mean(0));
    }
    EXPECT_GT(with_sets, 40);  // the risk sets were there to be checked
    EXPECT_EQ(h.pauses, 0) << h.out.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, LogisticPaths,
                         ::testing::Values(PathCase{"statistics", 0, 0}, PathCase{"statistics_higher_mean", 0, 1},
                                           PathCase{"covariates", 2, 0}, PathCase{"covariates_higher_mean", 2, 1},
                                           PathCase{"informed_statistics", 0, 1, true},
                                           PathCase{"informed_covariates", 2, 0, true},
                                           PathCase{"tempered_covariates", 2, 0, true, 3},
                                           PathCase{"tempered_covariates_higher_mean", 2, 1, false, 3}),
                         [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

// With the baseline alone the model is a logistic regression with weak
// normal priors: on 1,500 individuals the posterior means lie within a
// small part of a posterior SD (about 0.07 for the slope, 0.06 for the
// intercept) of the maximum-likelihood fit.
TEST(LogisticPosterior, BaselineAloneIsTheLogisticRegression) {
    const int n = 1500;
    const Drawn d = draw_study(n, 2, 1, 0.9);
    Harness h;
    h.set = logistic_settings(n, 2, 1);
    h.set.max_riskset = 1;  // no risk set
    h.set.mean_update_ratio = 2;
    auto m = make_record(h, rows(d.y, d.g, d.x));
    const fast::Study study(*m);
    fast::Chain chain(study, trait_of(*m), h.rg, h.con);
    chain.start();
    double a = 0, b = 0;
    int counted = 0;
    for (int t = 0; t < 6000; ++t) {
        if (t == 1000) chain.stop_adapting();
        chain.sweep();
        ASSERT_EQ(chain.nr_riskset(), 1);
        if (t < 1000) continue;
        a += chain.mean(0);
        b += chain.adjust()[0];
        ++counted;
    }
    a /= counted;
    b /= counted;
    std::vector<float> y(d.y.begin(), d.y.end()), x(d.x[0].begin(), d.x[0].end());
    const LogisticFit fit = fit_logistic(y, {x});
    double xbar = 0;
    for (float v : x) xbar += v;
    xbar /= n;
    // The chain's intercept is the log odds at the covariate's mean.
    EXPECT_NEAR(b, fit.coefficients[1], 0.02);
    EXPECT_NEAR(a, fit.coefficients[0] + fit.coefficients[1] * xbar, 0.02);
}

}  // namespace
}  // namespace tovik::testing

// Null-model draws of a permutation run's trait: their law, and the ranges
// and priors computed from each drawn trait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"
#include "util/least_squares.hpp"
#include "util/logistic_fit.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// Lines "trait 1 covariate" (one SNP, no factor, one covariate).
std::string lines(const std::vector<float>& y, const std::vector<float>& x) {
    std::ostringstream o;
    for (std::size_t i = 0; i < y.size(); ++i) o << y[i] << " 1 " << x[i] << '\n';
    return o.str();
}

std::vector<float> trait_of(const Matrix& m) {
    std::vector<float> y(static_cast<std::size_t>(m.nr_individuals));
    for (int i = 0; i < m.nr_individuals; ++i) y[static_cast<std::size_t>(i)] = m.data(i, 0);
    return y;
}

// Two strata by the covariate's sign, 70 of 100 cases above 0 and 30 of
// 100 below: the logistic fit is saturated, so the drawn share of cases in
// each stratum must be 0.7 and 0.3, within 4.5 binomial SDs over 300 draws
// (30,000 Bernoulli trials a stratum, SD about 0.0026).
TEST(NullDraw, BinaryTraitFollowsTheLogisticFitInEachStratum) {
    std::vector<float> y, x;
    for (int i = 0; i < 200; ++i) {
        const bool above = i < 100;
        x.push_back(above ? 1.0f : -1.0f);
        y.push_back((above ? i < 70 : i < 130) ? 1.0f : 0.0f);
    }
    Harness h;
    h.set = small_settings(200, 1, 0, 1);
    h.set.binary_trait = 1;
    auto m = make_record(h, lines(y, x));
    const LogisticFit fit = fit_logistic(y, {x});
    ASSERT_NEAR(fit.probabilities[0], 0.7, 1e-9);
    ASSERT_NEAR(fit.probabilities[199], 0.3, 1e-9);
    const int draws = 300;
    double cases[2] = {0, 0};
    for (int d = 0; d < draws; ++d) {
        m->draw_null_trait(fit.probabilities, 0);
        const std::vector<float> drawn = trait_of(*m);
        double sum = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            ASSERT_TRUE(drawn[i] == 0.0f || drawn[i] == 1.0f);
            cases[i < 100 ? 0 : 1] += drawn[i];
            sum += drawn[i];
        }
        // The mean that starts the baseline is the drawn trait's.
        ASSERT_NEAR(m->average_mean, sum / 200, 1e-6);
    }
    const double trials = 100.0 * draws;
    for (int s = 0; s < 2; ++s) {
        const double p = s == 0 ? 0.7 : 0.3;
        EXPECT_NEAR(cases[s] / trials, p, 4.5 * std::sqrt(p * (1 - p) / trials)) << "stratum " << s;
    }
}

// A quantitative trait: y* - fitted, over individuals and draws, has mean 0
// and SD sigma-hat (4.5 SEs: 1/sqrt(N) for the mean, sqrt(2/N) for the
// variance's ratio); every draw's range and mean are the drawn trait's.
TEST(NullDraw, QuantitativeTraitScattersNormallyAboutTheFit) {
    std::vector<float> y, x;
    Rng g(11);
    for (int i = 0; i < 150; ++i) {
        x.push_back(static_cast<float>(i % 10) - 4.5f);
        y.push_back(static_cast<float>(2 + 3 * x.back() + (g.Random() - 0.5L) * 4));
    }
    Harness h;
    h.set = small_settings(150, 1, 0, 1);
    h.set.kappa_multi = 1;
    auto m = make_record(h, lines(y, x));
    const NullFit fit = fit_null_model(y, {x});
    ASSERT_GT(fit.sd, 0.5);
    const int draws = 200;
    double s1 = 0, s2 = 0;
    for (int d = 0; d < draws; ++d) {
        m->draw_null_trait(fit.fitted, fit.sd);
        const std::vector<float> drawn = trait_of(*m);
        double sum = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const double z = (drawn[i] - fit.fitted[i]) / fit.sd;
            s1 += z;
            s2 += z * z;
            sum += drawn[i];
        }
        const auto [lo, hi] = std::minmax_element(drawn.begin(), drawn.end());
        ASSERT_EQ(m->trait_min, *lo);
        ASSERT_EQ(m->trait_max, *hi);
        ASSERT_NEAR(m->kappa, 1 / ((double(*hi) - *lo) * (double(*hi) - *lo)), 1e-6 * m->kappa);
        ASSERT_NEAR(m->average_mean, sum / 150, 1e-4);
    }
    const double N = 150.0 * draws;
    EXPECT_NEAR(s1 / N, 0, 4.5 / std::sqrt(N));
    EXPECT_NEAR(s2 / N, 1, 4.5 * std::sqrt(2 / N));
}

}  // namespace
}  // namespace tovik

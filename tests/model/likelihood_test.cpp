// Log-likelihood of the proposed state: worked examples, the guard, and the
// fast form against the literal sum.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::literal_like;
using testing::make_record;
using testing::small_settings;

constexpr double kHalfLn2Pi = 0.91893853320467274178;

// n rows of trait i, genotype 1, factor 0.5.
std::string rows(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i) + " 1 0.5\n";
    return s;
}

// Fixed trait range, for records of one individual.
void fixed_range(Harness& h) {
    h.set.range_low = -10;
    h.set.range_high = 10;
}

TEST(Likelihood, NormalExamples) {
    struct Case {
        float sd;
        float residual;
    };
    const Case cases[] = {{1, 0}, {1, 1}, {1, 2}, {2, 2}, {0.5f, 1}, {1, -3}};
    constexpr int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE("sd " + std::to_string(c.sd) + " residual " + std::to_string(c.residual));
        Harness h;
        h.set = small_settings(n, 1, 1);
        auto m = make_record(h, rows(n));
        m->p_nr_riskset = 2;
        m->p_mean[0] = 1.5f;
        m->p_mean[1] = -2.0f;
        m->p_sd = c.sd;
        for (int i = 0; i < n; ++i) {
            m->p_riskset[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 2);
            m->trait[static_cast<std::size_t>(i)] = m->p_mean[static_cast<std::size_t>(i % 2)] + c.residual;
        }
        m->calc_p_likelihood();
        const double sd = c.sd, r = c.residual;
        const double want = -n * kHalfLn2Pi - n * std::log(sd) - n * r * r / (2 * sd * sd);
        EXPECT_NEAR(m->p_like, want, 2e-5 * (1 + std::fabs(want)));
        EXPECT_EQ(h.out.str(), "");
    }
    // The headline figure: ten residuals of 0 with sd 1.
    EXPECT_NEAR(-10 * kHalfLn2Pi, -9.18939, 1e-5);
}

// One individual, covariates 1 and 10 after a factor column holding 7.
TEST(Likelihood, CovariatesMultiplyTheirOwnCoefficients) {
    struct Case {
        float b0, b1;
        double want;
    };
    // Trait = mean + 1*2 + 10*3, so only (2, 3) leaves no residual.
    const Case cases[] = {{2, 3, -kHalfLn2Pi}, {3, 2, -kHalfLn2Pi - 81.0 / 2}, {0, 0, -kHalfLn2Pi - 32.0 * 32 / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b0) + ", " + std::to_string(c.b1));
        Harness h;
        h.set = small_settings(1, 1, 1, 2);
        fixed_range(h);
        auto m = make_record(h, "0 1 7 1 10\n");
        m->p_nr_riskset = 1;
        m->p_mean[0] = 0.5f;
        m->p_sd = 1;
        m->p_adjust = {c.b0, c.b1};
        m->trait[0] = 32.5f;
        m->calc_p_likelihood();
        EXPECT_NEAR(m->p_like, c.want, 1e-4);
    }
}

TEST(Likelihood, BernoulliExamples) {
    struct Case {
        const char* data;
        float mean;
        float want;
    };
    const Case cases[] = {{"1 1 0 3\n", 0.5f, std::log(0.5f)}, {"0 1 0 3\n", 0.25f, std::log(0.75f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Harness h;
        h.set = small_settings(1, 1, 1, 1);
        fixed_range(h);
        h.set.binary_trait = 1;
        auto m = make_record(h, c.data);
        m->trait[0] = m->data(0, 0);
        m->p_nr_riskset = 2;
        m->p_riskset[0] = 1;
        m->p_mean[0] = 0.9f;
        m->p_mean[1] = c.mean;
        // Neither the deviation nor the covariates take part.
        m->p_sd = -4;
        m->p_adjust = {100};
        m->calc_p_likelihood();
        EXPECT_EQ(m->p_like, c.want);
        EXPECT_EQ(h.out.str(), "");
    }
}

TEST(Likelihood, GuardBelowMinusOneHundredMillion) {
    Harness h;
    h.set = small_settings(2, 1, 1);
    auto m = make_record(h, rows(2));
    m->p_nr_riskset = 2;
    m->p_mean[0] = 0;
    m->p_mean[1] = 1.25f;
    m->p_riskset = {0, 1};
    m->trait = {1, 1.25f};  // residuals 1 and 0
    m->p_sd = 1e-5f;
    m->calc_p_likelihood();
    EXPECT_EQ(h.out.str(), "mean0 0\nmean1 1.25\n fejl i calc likelihood, p_like=-5e+09 varians 1e-05 temp=1\n");
    EXPECT_EQ(h.pauses, 1);
    EXPECT_NEAR(m->p_like, -5e9, 1e4);  // kept as computed

    // No normal density has a deviation of 0 or below: -inf, which the
    // guard leaves alone.
    for (float sd : {-1.0f, 0.0f, -0.0f, -1e-5f}) {
        SCOPED_TRACE(sd);
        h.out.str("");
        m->p_sd = sd;
        m->calc_p_likelihood();
        EXPECT_EQ(m->p_like, -INFINITY);
        EXPECT_EQ(h.out.str(), "");
        EXPECT_EQ(h.pauses, 1);
    }
}

// A Bernoulli mean of exactly 0 or 1: a term whose trait value gives the
// logarithm of 0 the factor 0 counts 0; the guard reports only the -inf of
// individuals the mean really excludes.
TEST(Likelihood, BernoulliZeroTimesLogZeroIsZero) {
    struct Case {
        const char* name;
        std::vector<float> trait;
        float mean;
        float want;
        std::string guard;  // the guard's lines, "" for none
    };
    const std::string minus_inf = "mean0 0\n fejl i calc likelihood, p_like=-inf varians 1 temp=-inf\n";
    const std::vector<Case> cases = {
        {"mean 0, all 0", {0, 0, 0}, 0.0f, 0.0f, ""},
        {"mean 1, all 1", {1, 1, 1}, 1.0f, 0.0f, ""},
        // A 1 under mean 0 is impossible; the 0 beside it made the sum a
        // NaN before, which the guard did not report, so it does not now.
        {"mean 0, a 0 and a 1", {0, 1, 0}, 0.0f, -INFINITY, ""},
        {"mean 1, a 0 and a 1", {1, 0, 1}, 1.0f, -INFINITY, ""},
        {"mean 0, all 1", {1, 1, 1}, 0.0f, -INFINITY, minus_inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(3, 1, 1);
        h.set.binary_trait = 1;
        fixed_range(h);
        auto m = make_record(h, rows(3));
        m->trait = c.trait;
        m->p_nr_riskset = 1;
        m->p_riskset = {0, 0, 0};
        m->p_mean[0] = c.mean;
        m->p_sd = 1;
        m->calc_p_likelihood();
        EXPECT_EQ(m->p_like, c.want);
        EXPECT_EQ(literal_like(*m), c.want);
        EXPECT_EQ(h.out.str(), c.guard);
        EXPECT_EQ(h.pauses, c.guard.empty() ? 0 : 1);
    }
}

TEST(Likelihood, FastFormMatchesLiteralSumBitForBit) {
    constexpr int kN = 57, kSnp = 2, kEnv = 1;
    std::mt19937 gen(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };

    for (int binary = 0; binary < 2; ++binary) {
        for (int adjust : {0, 2}) {
            if (binary && adjust) continue;
            SCOPED_TRACE("binary " + std::to_string(binary) + " covariates " + std::to_string(adjust));
            Harness h;
            h.set = small_settings(kN, kSnp, kEnv, adjust);
            h.set.binary_trait = binary;
            std::string data;
            for (int i = 0; i < kN; ++i) {
                data += binary ? std::to_string(pick(0, 1)) : std::to_string(uniform(-5, 5));
                data += " 1 2 0.5";
                for (int j = 0; j < adjust; ++j) (data += ' ') += std::to_string(uniform(-3, 3));
                data += "\n";
            }
            auto m = make_record(h, data);
            for (int i = 0; i < kN; ++i) m->trait[static_cast<std::size_t>(i)] = m->data(i, 0);
            const std::vector<float> coef_a = {uniform(-1, 1), uniform(-1, 1)};
            const std::vector<float> coef_b = {uniform(-1, 1), uniform(-1, 1)};

            for (int trial = 0; trial < 300; ++trial) {
                m->p_nr_riskset = pick(1, Matrix::RISK_SET_CAPACITY);
                for (int s = 0; s < m->p_nr_riskset; ++s)
                    m->p_mean[static_cast<std::size_t>(s)] = binary ? uniform(0.01f, 0.99f) : uniform(-4, 4);
                for (auto& slot : m->p_riskset) slot = static_cast<std::uint8_t>(pick(0, m->p_nr_riskset - 1));
                m->p_sd = uniform(0.05f, 5);
                if (adjust) {
                    // Alternate between two coefficient vectors and fresh ones,
                    // and now and then change a covariate in the data table.
                    const int kind = pick(0, 3);
                    if (kind == 0) m->p_adjust = coef_a;
                    else if (kind == 1) m->p_adjust = coef_b;
                    else if (kind == 2) m->p_adjust = {uniform(-1, 1), uniform(-1, 1)};
                    else m->set_data(pick(0, kN - 1), 1 + kSnp + kEnv + pick(0, adjust - 1), uniform(-3, 3));
                }
                m->calc_p_likelihood();
                ASSERT_EQ(std::bit_cast<std::uint32_t>(m->p_like), std::bit_cast<std::uint32_t>(literal_like(*m)))
                    << "trial " << trial << ": " << m->p_like << " vs " << literal_like(*m);
            }
            EXPECT_EQ(h.out.str(), "");
        }
    }
}

}  // namespace
}  // namespace tovik

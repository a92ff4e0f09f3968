#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/console.hpp"
#include "util/least_squares.hpp"
#include "util/rng.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using Columns = std::vector<std::vector<float>>;

struct Expected {
    std::vector<double> coefficients;  // intercept first
    std::vector<double> residuals;
};

void expect_fit(const std::vector<float>& y, const Columns& x, const Expected& want, double tol) {
    const NullFit fit = fit_null_model(y, x);
    EXPECT_EQ(fit.rank, static_cast<int>(x.size()) + 1);
    ASSERT_EQ(fit.coefficients.size(), want.coefficients.size());
    for (std::size_t k = 0; k < want.coefficients.size(); ++k)
        EXPECT_NEAR(fit.coefficients[k], want.coefficients[k], tol * (1 + std::fabs(want.coefficients[k])))
            << "coefficient " << k;
    ASSERT_EQ(fit.residuals.size(), y.size());
    ASSERT_EQ(fit.fitted.size(), y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        EXPECT_NEAR(fit.residuals[i], want.residuals[i], tol) << "residual " << i;
        EXPECT_NEAR(fit.fitted[i], y[i] - want.residuals[i], tol * (1 + std::fabs(y[i]))) << "fitted " << i;
    }
}

// x = (0, 1, 2, 3), y = (1, 3, 2, 5): mean x 3/2, mean y 11/4,
// Sxx = 5, Sxy = -3/2 - 3/2 + 1 + 15/2 = 11/2, so beta = 11/10 and the
// intercept 11/4 - 33/20 = 11/10. Fitted 1.1, 2.2, 3.3, 4.4.
TEST(FitNullModel, OneCovariateByHand) {
    expect_fit({1, 3, 2, 5}, {{0, 1, 2, 3}}, {{1.1, 1.1}, {-0.1, 0.8, -1.3, 0.6}}, 1e-13);
}

// x1 = (0, 1, 2, 3, 4), x2 = (1, 0, 1, 0, 3), y = (2, 1, 4, 3, 9).
// Centred: x1 (-2, -1, 0, 1, 2), x2 (0, -1, 0, -1, 2); S11 = 10, S22 = 6,
// S12 = 4, S1y = 16, S2y = 14. [10 4; 4 6] beta = [16; 14], determinant 44:
// beta1 = (96 - 56)/44 = 10/11, beta2 = (140 - 64)/44 = 19/11; intercept
// 19/5 - 20/11 - 19/11 = 14/55. Fitted (109, 64, 209, 164, 499)/55, residuals
// (1, -9, 11, 1, -4)/55 (they add to 0 and are orthogonal to x1 and x2).
TEST(FitNullModel, TwoCovariatesByHand) {
    expect_fit({2, 1, 4, 3, 9}, {{0, 1, 2, 3, 4}, {1, 0, 1, 0, 3}},
               {{14.0 / 55, 10.0 / 11, 19.0 / 11}, {1.0 / 55, -9.0 / 55, 11.0 / 55, 1.0 / 55, -4.0 / 55}}, 1e-13);
}

TEST(FitNullModel, NoCovariateFitsTheMean) {
    const NullFit fit = fit_null_model({1, 2, 4}, {});
    EXPECT_EQ(fit.rank, 1);
    ASSERT_EQ(fit.coefficients.size(), 1u);
    EXPECT_DOUBLE_EQ(fit.coefficients[0], 7.0 / 3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(fit.fitted[i], fit.coefficients[0]) << i;
    EXPECT_DOUBLE_EQ(fit.residuals[0], 1 - 7.0 / 3);
    EXPECT_DOUBLE_EQ(fit.residuals[1], 2 - 7.0 / 3);
    EXPECT_DOUBLE_EQ(fit.residuals[2], 4 - 7.0 / 3);

    const NullFit one = fit_null_model({5}, {});
    EXPECT_EQ(one.fitted, std::vector<double>{5});
    EXPECT_EQ(one.residuals, std::vector<double>{0});
}

// x1 = 1e6 + a, x2 = 1e6 + b, y = -250000 + 0.75 x1 - 0.5 x2 + e with
// a = 0 .. 7, b = (0, 2, 5, 7, 6, 4, 3, 1) and e = (-1, 1, 1, -1, 0, 0, 0, 0),
// which adds to 0 and is orthogonal to a and b; so y = 0.75 a - 0.5 b + e
// (exact in floats), beta = (-250000, 0.75, -0.5) and the residuals are e.
// The normal equations of the uncentred design [1 x1 x2], solved in double
// with partial pivoting, give (-250000.929, 0.7500005, -0.4999995).
TEST(FitNullModel, LargeOffsetSmallSpread) {
    const std::vector<double> a{0, 1, 2, 3, 4, 5, 6, 7}, b{0, 2, 5, 7, 6, 4, 3, 1}, e{-1, 1, 1, -1, 0, 0, 0, 0};
    Columns x(2);
    std::vector<float> y;
    for (std::size_t i = 0; i < a.size(); ++i) {
        x[0].push_back(static_cast<float>(1e6 + a[i]));
        x[1].push_back(static_cast<float>(1e6 + b[i]));
        y.push_back(static_cast<float>(0.75 * a[i] - 0.5 * b[i] + e[i]));
    }
    expect_fit(y, x, {{-250000, 0.75, -0.5}, e}, 1e-9);
}

// Columns that must be refused, and the covariate the message names.
struct Refused {
    const char* name;
    std::vector<float> y;
    Columns x;
    int covariate;
};

class FitNullModelRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(FitNullModelRefuses, NamesTheCovariate) {
    const Refused& c = GetParam();
    try {
        fit_null_model(c.y, c.x);
        FAIL() << "no error";
    } catch (const UserError& err) {
        EXPECT_NE(err.message.find("covariate " + std::to_string(c.covariate) +
                                   " is collinear with the others (or constant)"),
                  std::string::npos)
            << err.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LeastSquares, FitNullModelRefuses,
    ::testing::Values(
        Refused{"CollinearPair", {1, 2, 2, 5}, {{0, 1, 2, 4}, {1, 3, 5, 9}}, 2},  // x2 = 2 x1 + 1
        Refused{"ConstantFirst", {1, 2, 2, 5}, {{7, 7, 7, 7}, {0, 1, 2, 4}}, 1},
        Refused{"ConstantNonRepresentable", {1, 2, 2, 5}, {{0, 1, 2, 4}, {0.1f, 0.1f, 0.1f, 0.1f}}, 2},
        Refused{"ZeroColumn", {1, 2, 2, 5}, {{0, 1, 2, 4}, {0, 0, 0, 0}}, 2},
        Refused{"ThirdIsSumOfTwo", {1, 2, 2, 5, 3}, {{0, 1, 2, 4, 1}, {3, 1, 0, 0, 2}, {3, 2, 2, 4, 3}}, 3},
        // x2 = x1 / 3 rounded to floats: collinear up to its own rounding.
        Refused{"CollinearAfterRounding",
                {1, 2, 2, 5, 3},
                {{0.7f, 1.3f, 2.9f, 4.1f, 1.7f}, {0.7f / 3, 1.3f / 3, 2.9f / 3, 4.1f / 3, 1.7f / 3}},
                2},
        // With an intercept, two individuals leave room for one covariate.
        Refused{"MoreCovariatesThanRoom", {1, 2}, {{0, 1}, {3, 5}}, 2}, Refused{"OneIndividual", {1}, {{4}}, 1}),
    [](const ::testing::TestParamInfo<Refused>& param_info) { return std::string(param_info.param.name); });

// x2 = x1 + 2^-13 d (exact in floats) is nearly collinear with x1, yet its
// own part, about 2e-4, is far above float rounding (2^-21 ||x2|| = 4e-6):
// it is accepted, and y = 2 + x1 - x2 = 2 - 2^-13 d is fitted exactly with
// beta (2, 1, -1) and no residual.
TEST(FitNullModel, NearlyCollinearButAboveRoundingIsFitted) {
    const std::vector<double> x1{0.5, 1.25, 2.0, 3.5, 4.0, 6.0}, d{1, -1, 0, 1, -1, 0};
    Columns x(2);
    std::vector<float> y;
    for (std::size_t i = 0; i < x1.size(); ++i) {
        x[0].push_back(static_cast<float>(x1[i]));
        x[1].push_back(static_cast<float>(x1[i] + std::ldexp(d[i], -13)));
        y.push_back(static_cast<float>(2 - std::ldexp(d[i], -13)));
    }
    expect_fit(y, x, {{2, 1, -1}, std::vector<double>(x1.size(), 0.0)}, 1e-9);
}

TEST(FitNullModel, BadInput) {
    EXPECT_THROW(fit_null_model({}, {}), UserError);
    EXPECT_THROW(fit_null_model({1, NAN, 2}, {}), UserError);
    EXPECT_THROW(fit_null_model({1, 2, 3}, {{1, INFINITY, 2}}), UserError);
    EXPECT_THROW(fit_null_model({1, 2, 3}, {{1, 2}}), std::invalid_argument);
}

// Random studies of several shapes: the residuals are orthogonal to the
// intercept and to every covariate, fitted + residuals gives y, and the
// coefficients agree with the centred normal equations solved in extended
// precision (an independent route, well conditioned here).
TEST(FitNullModel, ResidualsOrthogonalAndCoefficientsAgree) {
    struct Shape {
        int n, covariates;
        double offset, scale;
    };
    Rng rg(20240611);
    for (const Shape s : {Shape{50, 1, 0, 1}, Shape{200, 3, 1e3, 1}, Shape{300, 4, -50, 1e-3}, Shape{17, 5, 1e5, 10}}) {
        const auto n = static_cast<std::size_t>(s.n), A = static_cast<std::size_t>(s.covariates);
        Columns x(A);
        std::vector<float> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            double mu = 3;
            for (std::size_t k = 0; k < A; ++k) {
                const double v =
                    s.offset * static_cast<double>(k + 1) + s.scale * static_cast<double>(random_normal(rg, 0, 1));
                x[k].push_back(static_cast<float>(v));
                mu += (static_cast<double>(k) - 1.5) * x[k][i];
            }
            y[i] = static_cast<float>(mu + static_cast<double>(random_normal(rg, 0, 2)));
        }
        const NullFit fit = fit_null_model(y, x);
        SCOPED_TRACE(::testing::Message() << "n " << n << ", covariates " << A);

        double rr = 0, r1 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            rr += fit.residuals[i] * fit.residuals[i];
            r1 += fit.residuals[i];
            EXPECT_NEAR(fit.fitted[i] + fit.residuals[i], y[i], 1e-12 * (1 + std::fabs(y[i])));
        }
        const double rnorm = std::sqrt(rr);
        EXPECT_LE(std::fabs(r1), 1e-9 * rnorm * std::sqrt(static_cast<double>(n)));
        for (std::size_t k = 0; k < A; ++k) {
            double rx = 0, xx = 0;
            for (std::size_t i = 0; i < n; ++i) {
                rx += fit.residuals[i] * x[k][i];
                xx += static_cast<double>(x[k][i]) * x[k][i];
            }
            EXPECT_LE(std::fabs(rx), 1e-9 * rnorm * std::sqrt(xx)) << "covariate " << k + 1;
        }

        // Centred cross products and Gauss-Jordan elimination in long double.
        std::vector<long double> mean(A + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            mean[A] += y[i];
            for (std::size_t k = 0; k < A; ++k) mean[k] += x[k][i];
        }
        for (auto& m : mean) m /= static_cast<long double>(n);
        auto col = [&](std::size_t k, std::size_t i) -> long double { return (k == A ? y[i] : x[k][i]) - mean[k]; };
        std::vector<std::vector<long double>> m(A, std::vector<long double>(A + 1, 0));
        for (std::size_t r = 0; r < A; ++r)
            for (std::size_t c = 0; c <= A; ++c)
                for (std::size_t i = 0; i < n; ++i) m[r][c] += col(r, i) * col(c, i);
        for (std::size_t p = 0; p < A; ++p)
            for (std::size_t r = 0; r < A; ++r) {
                if (r == p) continue;
                const long double f = m[r][p] / m[p][p];
                for (std::size_t c = p; c <= A; ++c) m[r][c] -= f * m[p][c];
            }
        long double intercept = mean[A];
        for (std::size_t k = 0; k < A; ++k) {
            const long double beta = m[k][A] / m[k][k];
            intercept -= beta * mean[k];
            EXPECT_NEAR(fit.coefficients[k + 1], static_cast<double>(beta),
                        1e-9 * (1 + std::fabs(static_cast<double>(beta))))
                << "covariate " << k + 1;
        }
        EXPECT_NEAR(fit.coefficients[0], static_cast<double>(intercept),
                    1e-9 * (1 + std::fabs(static_cast<double>(intercept))));
    }
}

}  // namespace
}  // namespace tovik

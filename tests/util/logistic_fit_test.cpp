/*
 * Checks fit_logistic against small fits solved by hand, against results read from a reference
 * file, and on inputs it must refuse. Covariates are passed by column, so x[k][i] is covariate k
 * of individual i; coefficient 0 is the intercept and coefficient k + 1 belongs to column k. The
 * reference cases come through read_references, and their number is asserted before they are
 * compared, so that a file that does not open fails the test instead of passing as an empty loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/console.hpp"
#include "util/logistic_fit.hpp"

namespace tovik {
namespace {

using Columns = std::vector<std::vector<float>>;

// No covariate: the intercept is logit(mean y) and every probability the
// mean. y = (1, 0, 0, 0): logit(1/4) = -ln 3, deviance -2 (ln 1/4 + 3 ln 3/4).
TEST(FitLogistic, NoCovariateFitsTheMeanByHand) {
    const LogisticFit fit = fit_logistic({1, 0, 0, 0}, {});
    ASSERT_EQ(fit.coefficients.size(), 1u);
    EXPECT_NEAR(fit.coefficients[0], -std::log(3.0), 1e-12);
    for (double p : fit.probabilities) EXPECT_NEAR(p, 0.25, 1e-12);
    EXPECT_NEAR(fit.deviance, -2 * (std::log(0.25) + 3 * std::log(0.75)), 1e-12);
}

// A 0/1 covariate: the fit reproduces the two groups' shares. Group x = 0
// has 1 case in 4 (logit -ln 3), group x = 1 has 3 in 4 (logit ln 3), so
// a = -ln 3 and b = 2 ln 3.
TEST(FitLogistic, TwoGroupsByHand) {
    const LogisticFit fit = fit_logistic({1, 0, 0, 0, 1, 1, 1, 0}, {{0, 0, 0, 0, 1, 1, 1, 1}});
    ASSERT_EQ(fit.coefficients.size(), 2u);
    EXPECT_NEAR(fit.coefficients[0], -std::log(3.0), 1e-10);
    EXPECT_NEAR(fit.coefficients[1], 2 * std::log(3.0), 1e-10);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(fit.probabilities[static_cast<std::size_t>(i)], i < 4 ? 0.25 : 0.75, 1e-10);
}

// y has n values, x has A columns of n values each, and coefficients has A + 1 values, the
// intercept first.
struct Reference {
    std::string name;
    std::vector<float> y;
    Columns x;
    std::vector<double> coefficients;
    double deviance = 0;
};

// tests/reference/logistic.txt, as tests/reference/logistic.R writes it.
std::vector<Reference> read_references() {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/tests/reference/logistic.txt");
    std::vector<Reference> cases;
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word, "case");
        Reference r;
        // Zeroed because extraction from a stream that has already failed leaves its target
        // untouched, and both values size the vectors below.
        std::size_t n = 0, A = 0;
        in >> r.name >> n >> A >> word;
        EXPECT_EQ(word, "coef");
        r.coefficients.resize(A + 1);
        for (double& c : r.coefficients) in >> c;
        in >> word >> r.deviance;
        EXPECT_EQ(word, "deviance");
        r.y.resize(n);
        r.x.assign(A, std::vector<float>(n));
        // The file holds one row per individual, y first and then its A covariates, while x is
        // filled column by column.
        for (std::size_t i = 0; i < n; ++i) {
            in >> r.y[i];
            for (std::size_t k = 0; k < A; ++k) in >> r.x[k][i];
        }
        // A case cut short leaves the stream failed and is dropped, which the caller's count then
        // shows. Reading the last number up to the end of the file sets only eofbit, so a missing
        // final newline does no harm.
        if (!in) break;
        cases.push_back(std::move(r));
    }
    return cases;
}

TEST(FitLogistic, AgreesWithRsGlm) {
    const std::vector<Reference> cases = read_references();
    ASSERT_EQ(cases.size(), 3u);
    for (const Reference& r : cases) {
        SCOPED_TRACE(r.name);
        const LogisticFit fit = fit_logistic(r.y, r.x);
        ASSERT_EQ(fit.coefficients.size(), r.coefficients.size());
        // The tolerance is absolute near zero and relative for large values: a coefficient of 99
        // may differ by 1e-7.
        for (std::size_t k = 0; k < r.coefficients.size(); ++k)
            EXPECT_NEAR(fit.coefficients[k], r.coefficients[k], 1e-9 * (1 + std::fabs(r.coefficients[k])))
                << "coefficient " << k;
        EXPECT_NEAR(fit.deviance, r.deviance, 1e-9 * r.deviance);
        // The fitted probabilities are those of the coefficients.
        for (std::size_t i = 0; i < r.y.size(); ++i) {
            double eta = r.coefficients[0];
            for (std::size_t k = 0; k < r.x.size(); ++k) eta += r.coefficients[k + 1] * r.x[k][i];
            EXPECT_NEAR(fit.probabilities[i], 1 / (1 + std::exp(-eta)), 1e-9);
        }
    }
}

// Fits that have no answer, each with the reason and the covariate named.
TEST(FitLogistic, RefusesWhatCannotBeFitted) {
    // The message is matched as a substring, and the indices in it count from 1: y = {0, 1, 2}
    // fails at y[2], reported as individual 3.
    struct Case {
        const char* what;
        std::vector<float> y;
        Columns x;
        const char* message;  // a part of the error
    } cases[] = {
        {"complete separation", {0, 0, 1, 1}, {{1, 2, 3, 4}}, "covariate 1 separates the cases from the controls"},
        {"quasi-complete separation",
         {0, 1, 1, 1, 1, 0},
         {{0, 0, 1, 1, 1, 0}},
         "covariate 1 separates the cases from the controls"},
        {"the second covariate separates",
         {0, 1, 0, 1, 1, 0, 1, 0},
         {{0.3f, -1.2f, 0.8f, 0.1f, -0.4f, 1.5f, 0.9f, -0.7f}, {-1, 2, -3, 1, 4, -2, 3, -1}},
         "covariate 2 separates"},
        {"collinear", {0, 1, 0, 1, 1}, {{1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}}, "covariate 2 is collinear"},
        {"constant", {0, 1, 0, 1, 1}, {{3, 3, 3, 3, 3}}, "covariate 1 is collinear with the others (or constant)"},
        {"no case", {0, 0, 0}, {{1, 2, 3}}, "the trait has no case"},
        {"no control", {1, 1, 1}, {}, "the trait has no control"},
        {"not 0/1", {0, 1, 2}, {}, "the trait of individual 3 is 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            fit_logistic(c.y, c.x);
            // Reached only when the fit returns normally; without it an accepted input would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
    }
    // A column of 2 values against 3 individuals raises std::invalid_argument, where the cases
    // above raise UserError.
    EXPECT_THROW(fit_logistic({0, 1, 1}, {{1, 2}}), std::invalid_argument);
}

}  // namespace
}  // namespace tovik

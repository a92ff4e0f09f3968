/*
 * Fits a trait on an intercept and covariates by least squares. After checking its input,
 * fit_null_model centres the trait and every covariate, so the intercept needs no column of its
 * own, and feeds the centred covariates one at a time to a HouseholderQr. The rotated trait then
 * gives the slopes, the means give back the intercept, and rotating the remainder back gives the
 * residuals.
 */
#include "util/least_squares.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/console.hpp"
#include "util/householder.hpp"

namespace tovik {
namespace {

using Column = std::vector<double>;

// Mean with one correction pass, then the values less the mean.
double centre(Column& x) {
    const auto n = static_cast<double>(x.size());
    double s = 0;
    for (double v : x) s += v;
    double mean = s / n;
    double c = 0;
    // Exact deviations would sum to 0; what is left over is the rounding error of the first mean,
    // and its average corrects it.
    for (double v : x) c += v - mean;
    mean += c / n;
    for (double& v : x) v -= mean;
    return mean;
}

void check_finite(const std::vector<float>& x, const std::string& what) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]))
            throw UserError{what + " of individual " + std::to_string(i + 1) + " is not a finite number"};
}

}  // namespace

std::string covariate_label(std::size_t k, std::size_t count, const std::vector<std::string>& names) {
    std::string s = "covariate " + std::to_string(k + 1);
    // Names are used only when there is one for each covariate; otherwise the number, counted from
    // 1, stands alone.
    if (names.size() == count && k < count) s += " (" + names[k] + ")";
    return s;
}

NullFit fit_null_model(const std::vector<float>& y, const std::vector<std::vector<float>>& covariates,
                       const std::vector<std::string>& names) {
    const std::size_t n = y.size();
    const std::size_t A = covariates.size();
    if (n == 0) throw UserError{"the trait has no values, so it cannot be fitted on the covariates"};
    check_finite(y, "the trait");
    for (std::size_t k = 0; k < A; ++k) {
        // A wrong length is a calling error and throws invalid_argument, whereas bad data throws
        // UserError with a message for the user.
        if (covariates[k].size() != n)
            throw std::invalid_argument("fit_null_model: covariate " + std::to_string(k + 1) + " has " +
                                        std::to_string(covariates[k].size()) + " values, the trait " +
                                        std::to_string(n));
        check_finite(covariates[k], covariate_label(k, A, names));
    }

    Column y_c(y.begin(), y.end());
    const double y_mean = centre(y_c);

    std::vector<double> x_mean(A);
    HouseholderQr qr(n);
    for (std::size_t k = 0; k < A; ++k) {
        Column x(covariates[k].begin(), covariates[k].end());
        // Measured before centring, because a constant column has almost no length afterwards. A
        // column of 5s over 100 rows has norm 50 and a limit near 2.4e-5, which its centred
        // remainder does not exceed.
        const double limit = std::ldexp(euclidean_norm(x.data(), n), -21);
        x_mean[k] = centre(x);
        const double r_kk = qr.add(std::move(x));
        // Equality counts, so an all-zero column, with limit 0 and R_kk 0, is refused too. This
        // also gives solve the nonzero R_kk it requires.
        if (std::fabs(r_kk) <= limit)
            throw UserError{covariate_label(k, A, names) +
                            " is collinear with the others (or constant), so the trait cannot be fitted on "
                            "the covariates"};
    }

    // z = Q^T (y - mean(y)); its first A entries give beta, the rest the residuals.
    Column z = y_c;
    qr.apply_qt(z);
    NullFit fit;
    const std::vector<double> beta = qr.solve(z);
    fit.coefficients.assign(A + 1, 0.0);
    // Slot 0 is kept for the intercept, so slopes sit one place further on.
    for (std::size_t k = 0; k < A; ++k) fit.coefficients[k + 1] = beta[k];
    double intercept = y_mean;
    // Undoes the centring: a trait mean of 10, slope 2 and covariate mean 3 give an intercept of
    // 4.
    for (std::size_t k = 0; k < A; ++k) intercept -= fit.coefficients[k + 1] * x_mean[k];
    fit.coefficients[0] = intercept;

    // Residuals: Q applied to z with its first A entries cleared.
    for (std::size_t k = 0; k < A; ++k) z[k] = 0;
    // Must come after solve, which needs the entries just cleared.
    qr.apply_q(z);
    fit.residuals = std::move(z);
    fit.fitted.resize(n);
    for (std::size_t i = 0; i < n; ++i) fit.fitted[i] = y_mean + (y_c[i] - fit.residuals[i]);
    fit.rank = static_cast<int>(A) + 1;
    double rss = 0;
    for (double r : fit.residuals) rss += r * r;
    // Divides by the degrees of freedom left: 10 values and 2 covariates leave 7. Without any
    // left, sd keeps its initial value, and the unsigned difference is never formed.
    if (n > A + 1) fit.sd = std::sqrt(rss / static_cast<double>(n - A - 1));
    return fit;
}

}  // namespace tovik

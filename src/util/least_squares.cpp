#include "util/least_squares.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/console.hpp"

namespace tovik {
namespace {

using Column = std::vector<double>;

// Sum of squares in double. Squares of 32-bit float values cannot overflow
// a double, so no scaling is needed.
double norm(const double* x, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += x[i] * x[i];
    return std::sqrt(s);
}

// Mean with one correction pass, then the values less the mean.
double centre(Column& x) {
    const auto n = static_cast<double>(x.size());
    double s = 0;
    for (double v : x) s += v;
    double mean = s / n;
    double c = 0;
    for (double v : x) c += v - mean;
    mean += c / n;
    for (double& v : x) v -= mean;
    return mean;
}

// One Householder reflector H = I - 2 v v^T / (v^T v), acting on rows `from` ..
struct Reflector {
    std::size_t from = 0;
    Column v;
    double vtv = 0;

    void apply(Column& x) const {
        if (vtv == 0) return;
        double d = 0;
        for (std::size_t i = 0; i < v.size(); ++i) d += v[i] * x[from + i];
        const double f = 2 * d / vtv;
        for (std::size_t i = 0; i < v.size(); ++i) x[from + i] -= f * v[i];
    }
};

// Reflects x[from ..] onto a multiple of the first unit vector and returns
// that multiple, R_kk; x[from ..] itself is left to the caller.
Reflector make_reflector(const Column& x, std::size_t from, double& r_kk) {
    Reflector h;
    h.from = from;
    h.v.assign(x.begin() + static_cast<std::ptrdiff_t>(from), x.end());
    const double a = norm(h.v.data(), h.v.size());
    if (a == 0) {
        r_kk = 0;
        return h;
    }
    // The sign opposite to x[from] avoids cancellation in v[0].
    r_kk = h.v[0] >= 0 ? -a : a;
    h.v[0] -= r_kk;
    for (double e : h.v) h.vtv += e * e;
    return h;
}

void check_finite(const std::vector<float>& x, const std::string& what) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]))
            throw UserError{what + " of individual " + std::to_string(i + 1) + " is not a finite number"};
}

}  // namespace

NullFit fit_null_model(const std::vector<float>& y, const std::vector<std::vector<float>>& covariates) {
    const std::size_t n = y.size();
    const std::size_t A = covariates.size();
    if (n == 0) throw UserError{"the trait has no values, so it cannot be fitted on the covariates"};
    check_finite(y, "the trait");
    for (std::size_t k = 0; k < A; ++k) {
        if (covariates[k].size() != n)
            throw std::invalid_argument("fit_null_model: covariate " + std::to_string(k + 1) + " has " +
                                        std::to_string(covariates[k].size()) + " values, the trait " +
                                        std::to_string(n));
        check_finite(covariates[k], "covariate " + std::to_string(k + 1));
    }

    Column y_c(y.begin(), y.end());
    const double y_mean = centre(y_c);

    std::vector<double> x_mean(A);
    std::vector<std::vector<double>> r(A, std::vector<double>(A, 0.0));  // R, upper triangle by column
    std::vector<Reflector> q;
    q.reserve(A);
    for (std::size_t k = 0; k < A; ++k) {
        Column x(covariates[k].begin(), covariates[k].end());
        const double limit = std::ldexp(norm(x.data(), n), -21);
        x_mean[k] = centre(x);
        for (const Reflector& h : q) h.apply(x);
        double r_kk = 0;
        if (k < n) q.push_back(make_reflector(x, k, r_kk));
        if (std::fabs(r_kk) <= limit)
            throw UserError{"covariate " + std::to_string(k + 1) +
                            " is collinear with the others (or constant), so the trait cannot be fitted on "
                            "the covariates"};
        for (std::size_t j = 0; j < k; ++j) r[k][j] = x[j];
        r[k][k] = r_kk;
    }

    // z = Q^T (y - mean(y)); its first A entries give beta, the rest the residuals.
    Column z = y_c;
    for (const Reflector& h : q) h.apply(z);
    NullFit fit;
    fit.coefficients.assign(A + 1, 0.0);
    for (std::size_t k = A; k-- > 0;) {
        double s = z[k];
        for (std::size_t j = k + 1; j < A; ++j) s -= r[j][k] * fit.coefficients[j + 1];
        fit.coefficients[k + 1] = s / r[k][k];
    }
    double intercept = y_mean;
    for (std::size_t k = 0; k < A; ++k) intercept -= fit.coefficients[k + 1] * x_mean[k];
    fit.coefficients[0] = intercept;

    // Residuals: Q applied to z with its first A entries cleared.
    for (std::size_t k = 0; k < A; ++k) z[k] = 0;
    for (std::size_t k = q.size(); k-- > 0;) q[k].apply(z);
    fit.residuals = std::move(z);
    fit.fitted.resize(n);
    for (std::size_t i = 0; i < n; ++i) fit.fitted[i] = y_mean + (y_c[i] - fit.residuals[i]);
    fit.rank = static_cast<int>(A) + 1;
    return fit;
}

}  // namespace tovik

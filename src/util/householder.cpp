/*
 * Builds a QR factorisation one column at a time. Each added column passes through the stored
 * reflectors, then yields one of its own and a column of R. For a least-squares fit, add all
 * columns first, then turn the right-hand side with apply_qt and give the result to solve.
 */
#include "util/householder.hpp"

#include <cmath>
#include <utility>

namespace tovik {

double euclidean_norm(const double* x, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += x[i] * x[i];
    return std::sqrt(s);
}

void HouseholderQr::Reflector::apply(std::vector<double>& x) const {
    // A column with nothing left below row `from` stores a zero v; dividing by its vtv would give
    // NaN.
    if (vtv == 0) return;
    double d = 0;
    for (std::size_t i = 0; i < v.size(); ++i) d += v[i] * x[from + i];
    const double f = 2 * d / vtv;
    for (std::size_t i = 0; i < v.size(); ++i) x[from + i] -= f * v[i];
}

double HouseholderQr::add(std::vector<double> x) {
    const std::size_t k = r_.size();
    for (const Reflector& h : q_) h.apply(x);
    double r_kk = 0;
    if (k < rows_) {
        Reflector h;
        h.from = k;
        h.v.assign(x.begin() + static_cast<std::ptrdiff_t>(k), x.end());
        const double a = euclidean_norm(h.v.data(), h.v.size());
        if (a != 0) {
            // The sign opposite to x[k] avoids cancellation in v[0].
            r_kk = h.v[0] >= 0 ? -a : a;
            // For x = (3, 4): a = 5, r_kk = -5, v = (8, 4), vtv = 80, and H x = (-5, 0).
            h.v[0] -= r_kk;
            for (double e : h.v) h.vtv += e * e;
        }
        q_.push_back(std::move(h));
    }
    std::vector<double> col(k + 1);
    for (std::size_t j = 0; j < k; ++j) col[j] = x[j];
    col[k] = r_kk;
    r_.push_back(std::move(col));
    return r_kk;
}

void HouseholderQr::apply_qt(std::vector<double>& b) const {
    for (const Reflector& h : q_) h.apply(b);
}

void HouseholderQr::apply_q(std::vector<double>& b) const {
    // Each reflector is its own inverse, so applying them in reverse order undoes apply_qt.
    for (std::size_t k = q_.size(); k-- > 0;) q_[k].apply(b);
}

std::vector<double> HouseholderQr::solve(const std::vector<double>& z) const {
    const std::size_t A = r_.size();
    std::vector<double> beta(A, 0.0);
    // Back substitution from the last row up: beta[k] needs the later coefficients already solved.
    for (std::size_t k = A; k-- > 0;) {
        double s = z[k];
        for (std::size_t j = k + 1; j < A; ++j) s -= r_[j][k] * beta[j];
        beta[k] = s / r_[k][k];
    }
    return beta;
}

}  // namespace tovik

// Householder QR of a tall matrix built column by column, in double
// precision: what the least-squares fits solve with (the normal equations
// are never formed).
#pragma once
#include <cstddef>
#include <vector>

namespace tovik {

class HouseholderQr {
public:
    explicit HouseholderQr(std::size_t rows) : rows_(rows) {}

    // Adds column x (rows values): applies the reflectors so far to it, then
    // reflects its lower part onto a multiple of a unit vector. Returns R_kk,
    // the signed length of the part of x the earlier columns leave
    // unexplained (0 for a column in their span, or past the rows-th column).
    double add(std::vector<double> x);

    std::size_t columns() const { return r_.size(); }

    // b := Q^T b, and b := Q b.
    void apply_qt(std::vector<double>& b) const;
    void apply_q(std::vector<double>& b) const;

    // The coefficients whose columns' combination is nearest to b, from
    // z = Q^T b (its first columns() entries are read). Every R_kk must be
    // nonzero.
    std::vector<double> solve(const std::vector<double>& z) const;

private:
    // H = I - 2 v v^T / (v^T v), acting on rows `from` ..
    struct Reflector {
        std::size_t from = 0;
        std::vector<double> v;
        double vtv = 0;
        void apply(std::vector<double>& x) const;
    };
    std::size_t rows_;
    std::vector<Reflector> q_;
    std::vector<std::vector<double>> r_;  // column k holds R_0k .. R_kk
};

// Euclidean norm in double.
double euclidean_norm(const double* x, std::size_t n);

}  // namespace tovik

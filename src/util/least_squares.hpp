// Least-squares fit of the trait on an intercept and the adjustment
// covariates: the null model whose fitted values and residuals a residual
// permutation recombines, and a null-model draw scatters (fitted + sd e).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace tovik {

struct NullFit {
    std::vector<double> fitted;        // one per individual
    std::vector<double> residuals;     // y - fitted
    std::vector<double> coefficients;  // intercept first, then one per covariate
    int rank = 0;                      // columns of the design, intercept included (A + 1)
    double sd = 0;                     // residual SD, sqrt(sum r^2 / (n - rank)); 0 when n = rank
};

// y: n values; covariates: A columns of n values each, as the study holds
// them. Householder QR in double precision on the centred columns (the normal
// equations are never formed); the intercept is mean(y) - sum_k beta_k
// mean(x_k). The residuals are y less its projection on the centred columns
// (through Q, so they are orthogonal to every column to rounding), and the
// fitted values are mean(y) plus that projection. With no covariate every
// fitted value is mean(y).
//
// Covariate k is rejected (UserError "covariate k is collinear with the others
// (or constant)", k from 1) when the part of it that the intercept and
// covariates 1 .. k-1 leave unexplained, |R_kk|, is at most 2^-21 ||x_k||,
// ||x_k|| the Euclidean norm of the column as given. Storing x_k as 32-bit
// floats moves it by at most 2^-24 ||x_k||, so a column flagged this way
// differs from an exact linear combination of the others (or from a constant)
// by no more than eight times its own rounding; the double-precision QR adds
// errors near n * 2^-53 ||x_k||, far below that. A constant column, zero
// included, has R_kk = 0 and is always flagged, as is every column past the
// (n-1)-th.
// Also throws UserError when y is empty or a value is not finite, and
// std::invalid_argument when a column's length differs from y's.
// `names`, when it holds one per covariate, names them in the errors:
// "covariate k (NAME)".
NullFit fit_null_model(const std::vector<float>& y, const std::vector<std::vector<float>>& covariates,
                       const std::vector<std::string>& names = {});

// "covariate k" (k from 1), with " (NAME)" when `names` holds one per
// covariate.
std::string covariate_label(std::size_t k, std::size_t count, const std::vector<std::string>& names);

}  // namespace tovik

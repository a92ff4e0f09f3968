// The regularized incomplete beta function I_x(a, b) (the Beta(a, b)
// distribution function) and its inverse, in double.
#pragma once

namespace tovik {

// I_x(a, b) for a, b > 0 and x in [0, 1], by its continued fraction
// (modified Lentz), through I_x(a, b) = 1 - I_{1-x}(b, a) where that
// converges faster.
double beta_cdf(double x, double a, double b);

// The u-quantile of Beta(a, b), u in [0, 1]: the x with I_x(a, b) = u, by
// Newton's method on the logit of x kept inside a bisection bracket.
double beta_quantile(double u, double a, double b);

}  // namespace tovik

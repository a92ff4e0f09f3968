# Reference fits for tests/util/logistic_fit_test.cpp from R's glm
# (binomial family, logit link), converged far past R's default tolerance.
#   Rscript tests/reference/logistic.R > tests/reference/logistic.txt
# Each case prints "case NAME N A", then "coef" with the intercept and the
# covariate coefficients, "deviance D", and N rows "y x_1 .. x_A". The
# covariates are rounded to 32-bit floats before the fit (as tovik holds
# them) and printed with 9 significant digits, which read back to the same
# floats, so R fits exactly the numbers the test reads.
as_float <- function(v) {
  # Round to the nearest 32-bit float, as the test stores the columns.
  con <- rawConnection(raw(0), "r+")
  writeBin(v, con, size = 4)
  seek(con, 0)
  r <- readBin(con, "double", n = length(v), size = 4)
  close(con)
  r
}
emit <- function(name, y, X) {
  X <- as.matrix(X)
  X <- apply(X, 2, as_float)
  X <- matrix(X, nrow = length(y))
  fit <- glm(y ~ X, family = binomial(), control = glm.control(epsilon = 1e-15, maxit = 200))
  stopifnot(fit$converged)
  cat(sprintf("case %s %d %d\n", name, length(y), ncol(X)))
  cat("coef", sprintf("%.17g", coef(fit)), "\n")
  cat(sprintf("deviance %.17g\n", deviance(fit)))
  for (i in seq_along(y)) cat(y[i], sprintf("%.9g", X[i, ]), "\n")
}

set.seed(27)
n <- 60
x1 <- rnorm(n)
y <- rbinom(n, 1, plogis(-0.4 + 1.2 * x1))
emit("one_covariate", y, cbind(x1))

n <- 200
x1 <- rnorm(n)
x2 <- rbinom(n, 1, 0.4)
x3 <- runif(n, 20, 70)
y <- rbinom(n, 1, plogis(-3 + 0.8 * x1 - 0.7 * x2 + 0.05 * x3))
emit("three_covariates", y, cbind(x1, x2, x3))

n <- 500
x1 <- sign(rnorm(n))
y <- rbinom(n, 1, plogis(0.2 + 1.5 * x1))
emit("strong_sign", y, cbind(x1))

# Reference values for tests/diagnostics_test.cpp from R's posterior package
# (rhat, ess_bulk, ess_tail, mcse_mean) and R's qnorm.
#   Rscript tests/reference/diagnostics.R
# The draws come from a Park-Miller generator and Box-Muller that the test
# repeats in C++; each case prints as one row of the test's table:
#   {name, chains, draws per chain, seed, sum of |draw|, rhat, ess_bulk, ess_tail, mcse_mean}
suppressMessages(library(posterior))

park_miller <- function(seed) {
  state <- seed
  uniform <- function() {
    state <<- (16807 * state) %% 2147483647
    state / 2147483647
  }
  normal <- function() {
    u1 <- uniform()
    u2 <- uniform()
    sqrt(-2 * log(u1)) * cos(2 * pi * u2)
  }
  list(uniform = uniform, normal = normal)
}

# chain(g, c, n): the n draws of chain c (counted from 0); the chains are
# drawn one after another from one generator.
fill <- function(chains, n, seed, chain) {
  g <- park_miller(seed)
  x <- matrix(0, n, chains)
  for (c in seq_len(chains)) x[, c] <- chain(g, c - 1, n)
  attr(x, "seed") <- seed
  x
}

each <- function(draw) function(g, c, n) sapply(seq_len(n), function(i) draw(g, c))

# Stationary AR(1): z_0 standard normal, z_i = phi z_{i-1} + sqrt(1 - phi^2) e_i.
ar1 <- function(g, n, phi) {
  z <- numeric(n)
  z[1] <- g$normal()
  for (i in seq_len(n - 1)) z[i + 1] <- phi * z[i] + sqrt(1 - phi * phi) * g$normal()
  z
}

cases <- list(
  list("constant", fill(4, 100, 1, each(function(g, c) 0.25))),
  list("iid normal", fill(4, 1000, 11, each(function(g, c) g$normal()))),
  list("AR(1) 0.95", fill(4, 1000, 12, function(g, c, n) ar1(g, n, 0.95))),
  list("AR(1) -0.9, antithetic", fill(4, 1000, 20, function(g, c, n) ar1(g, n, -0.9))),
  list("Cauchy", fill(4, 1000, 13, each(function(g, c) g$normal() / g$normal()))),
  list("shifted chains", fill(4, 1000, 14, each(function(g, c) 0.5 * c + g$normal()))),
  list("one chain of 1001", fill(1, 1001, 15, function(g, c, n) ar1(g, n, 0.5))),
  list("0/1 indicator", fill(4, 1000, 16, function(g, c, n) as.numeric(ar1(g, n, 0.8) > 0.3))),
  list("0/1, two chains stuck at 0", fill(4, 200, 17, each(function(g, c) {
    if (c >= 2) 0 else as.numeric(g$uniform() < 0.3)
  }))),
  list("one chain of 7", fill(1, 7, 18, each(function(g, c) g$normal()))),
  list("AR(1) 0.9, 4 x 25000", fill(4, 25000, 19, function(g, c, n) ar1(g, n, 0.9)))
)

num <- function(v) if (is.na(v)) "kNA" else sprintf("%.15g", v)

cat(sprintf("// %s, posterior %s\n", R.version.string, packageVersion("posterior")))
for (case in cases) {
  x <- case[[2]]
  values <- suppressWarnings(c(rhat(x), ess_bulk(x), ess_tail(x), mcse_mean(x)))
  seed <- attr(x, "seed")
  attr(x, "seed") <- NULL
  cat(sprintf("{\"%s\", %d, %d, %d, %s, %s},\n", case[[1]], ncol(x), nrow(x), seed, num(sum(abs(x))),
              paste(sapply(values, num), collapse = ", ")))
}

cat("// qnorm\n")
p <- c(1e-300, 1e-20, 1e-11, 1e-5, 0.001, 0.025, 0.0749, 0.0751, 0.2, 0.5, 0.6, 0.9, 0.975, 0.999999, 1 - 1e-12)
for (v in p) cat(sprintf("{%.17g, %.17g},\n", v, qnorm(v)))

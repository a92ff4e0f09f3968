// A parameter's Bayes factor of inclusion: its posterior odds of inclusion
// over its prior odds, both from counted samples (the prior's from draws of
// the prior, or a --prior-only run, on the same study), with the Monte Carlo error of its
// log10 by the delta method from each side's standard error, and an
// interval of its log10 from the counts alone: each side's share by its
// Jeffreys interval (the 2.5 % and 97.5 % quantiles of Beta(c + 1/2,
// N - c + 1/2)), carried to log10 odds, the two sides' ends combined so
// that the factor's interval is the widest. A side that never or always
// includes the parameter has no odds of its own: its share is then the
// Jeffreys posterior mean (c + 1/2) / (N + 1), and the value is marked '~'
// (read it with the interval).
#pragma once
#include <cstdint>

namespace tovik {

struct BayesFactor {
    double value = 0;       // NaN when undefined
    char bound = '=';       // '=' an estimate from both sides' shares, '~' a zero count on a side
    double log10_mcse = 0;  // NaN for '~' or without standard errors
    double log10_q025 = 0;  // the interval of log10 of the factor (NaN when undefined)
    double log10_q975 = 0;
};

// `post_in` of `post_n` posterior samples include the parameter, `prior_in`
// of `prior_n` prior samples; `post_se`, `prior_se` the standard errors of
// the two shares (NaN when unknown).
BayesFactor bayes_factor(std::int64_t post_in, std::int64_t post_n, double post_se, std::int64_t prior_in,
                         std::int64_t prior_n, double prior_se);

}  // namespace tovik

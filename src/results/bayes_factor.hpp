// A parameter's Bayes factor of inclusion: its posterior odds of inclusion
// over its prior odds, both from counted samples (the prior's from a
// --prior-only run on the same study), with the Monte Carlo error of its
// log10 by the delta method from each side's standard error. A side with no
// sample of inclusion or of exclusion gives a bound: its zero count is
// taken as one sample, and the factor is at most (<) or at least (>) that.
#pragma once
#include <cstdint>

namespace tovik {

struct BayesFactor {
    double value = 0;        // NaN when undefined
    char bound = '=';        // '=' an estimate, '<' an upper bound, '>' a lower bound
    double log10_mcse = 0;   // NaN for a bound or without standard errors
};

// `post_in` of `post_n` posterior samples include the parameter, `prior_in`
// of `prior_n` prior samples; `post_se`, `prior_se` the standard errors of
// the two shares (NaN when unknown).
BayesFactor bayes_factor(std::int64_t post_in, std::int64_t post_n, double post_se, std::int64_t prior_in,
                         std::int64_t prior_n, double prior_se);

}  // namespace tovik

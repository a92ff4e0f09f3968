// Per-parameter permutation p-values from the inclusion counts of every run
// of a data file: run 0 unpermuted, runs 1 .. K permuted.
//
// I_j(q) = included_j(q) / counted_j. The p-value of parameter q is
// p(q) = (1 + #{j >= 1 : I_j(q) >= I_0(q)}) / (1 + K), ties counted against
// the hypothesis. The family-wise adjusted one is the single-step minP of
// Westfall and Young: each permutation run j's p-values p_j(q) are computed
// the same way against the other K runs (run 0 among them), m_j is their
// smallest over q, and p_adj(q) = (1 + #{j >= 1 : m_j <= p(q)}) / (1 + K).
// The values are compared as exact fractions.
//
// The maxT adjustment (also Westfall and Young, single step) works on a
// continuous statistic instead, so that it can reach its floor: with the
// share I'_j(q) = (c + 1/2) / (N + 1) in every run (c of N counted samples
// include q; finite at 0 and N),
//   S_j(q) = logit I'_j(q) - B(q),
// B(q) the same in every run: logit of the prior side's share (same rule)
// where there is one, else the mean of logit I'_k(q) over all runs k = 0 .. K.
// With M_j = max over q of S_j(q),
//   p_maxt(q) = (1 + #{j >= 1 : M_j >= S_0(q)}) / (1 + K), ties against.
// S is computed in long double; values within 1e-12 of each other tie.
#pragma once
#include <cstdint>
#include <vector>

namespace tovik {

struct RunInclusion {
    std::int64_t counted = 0;
    std::vector<std::int64_t> included;  // per parameter; missing entries count 0
};

struct ParameterPValues {
    int permutations = 0;         // K
    std::vector<double> p, minp;  // per parameter; empty when K = 0 or run 0 counted nothing
    std::vector<double> maxt;     // the same
};

// `runs[0]` is the unpermuted run; `parameters` the number of parameters;
// `prior` the counts of the prior side, or null.
ParameterPValues parameter_p_values(const std::vector<RunInclusion>& runs, int parameters,
                                    const RunInclusion* prior = nullptr);

}  // namespace tovik

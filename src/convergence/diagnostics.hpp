// Convergence diagnostics of MCMC draws: rank-normalised split-R-hat, bulk-
// and tail-ESS and the Monte Carlo standard error of a mean, as defined by
// Vehtari, Gelman, Simpson, Carpenter and Buerkner (2021), "Rank-normalization,
// folding, and localization: an improved R-hat for assessing convergence of
// MCMC", and computed by R's posterior package (rhat, ess_bulk, ess_tail,
// mcse_mean; the tests hold its values).
//
// Draws are [chain][draw]. All chains must have the same length, else
// std::invalid_argument. Every chain is split in halves; of an odd length the
// middle draw is left out of the halves (it still counts for the median of
// the folded draws, for the 5 % and 95 % quantiles of tail-ESS and for the
// standard deviation of mcse_mean, as in posterior). One chain is two halves.
//
// The result is NaN (printed NA) when
// - there is no draw, or any draw is NaN or infinite (posterior still ranks
//   infinite draws for R-hat and bulk-ESS; here every result is NaN);
// - what a diagnostic looks at is constant, with posterior's test max - min
//   below 2^-52 (absolute): the normal scores (R-hat, bulk-ESS: all draws
//   equal), the folded draws |x - median| (R-hat), the draws (tail-ESS), the
//   quantile indicators (tail-ESS) or the split draws (mcse_mean). A 0/1
//   quantity that never changed is NaN everywhere; one that did has NaN
//   tail-ESS unless at most 5 % of its draws are 1 (x <= q95 always holds);
// - R-hat: halves of fewer than 2 draws; ESS: halves of fewer than 3 draws.
// R-hat can be +Inf: every half constant, but not all the same.
//
// ESS is capped at S * log10(S), S the number of draws in the halves. With
// halves of fewer than 6 draws the autocorrelation sum stops at lag 0 and,
// as in posterior, ESS is S / 2.
#pragma once
#include <cstdint>
#include <vector>

namespace tovik {

using Draws = std::vector<std::vector<double>>;  // [chain][draw]

// The work of the autocovariances (of every ESS): FFTs and their butterflies,
// counted when a caller hands one in.
struct DiagnosticsWork {
    std::uint64_t transforms = 0, butterflies = 0;
};

struct Convergence {
    double rhat, ess_bulk, ess_tail;
};

// max of the bulk R-hat (rank-normalised split draws) and the folded one
// (rank-normalised |x - median|); NaN when either is NaN.
double rhat(const Draws& draws);
// ESS of the rank-normalised split draws.
double ess_bulk(const Draws& draws);
// min of the ESS of the split indicators x <= q05 and x <= q95 (quantiles of
// all draws, R's default type 7); NaN when either is NaN.
double ess_tail(const Draws& draws);
// sd(all draws) / sqrt(ESS of the split draws, not rank-normalised).
double mcse_mean(const Draws& draws, DiagnosticsWork* work = nullptr);
// rhat, ess_bulk and ess_tail at once, ranking the draws once.
Convergence convergence(const Draws& draws, DiagnosticsWork* work = nullptr);

// The standard normal quantile (Wichura's AS 241, full double precision):
// -Inf at 0, +Inf at 1, NaN outside [0, 1] and for NaN.
double normal_quantile(double p);

}  // namespace tovik

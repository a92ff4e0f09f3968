// The Monte Carlo standard error of a share of samples by batch means: the
// samples in B batches of L each, batch b holding c_b samples that count,
// its mean x_b = c_b / L; the error is the standard deviation of the x_b
// over sqrt(B): sqrt(sum (x_b - mean)^2 / (B - 1) / B).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik {

// `batches[b][q]`: the samples of batch b that include parameter q (a
// batch shorter than q + 1 counts 0); `length` the samples per batch. NaN
// with fewer than two batches.
double batch_means_se(const std::vector<std::vector<std::int64_t>>& batches, std::size_t q, std::int64_t length);

}  // namespace tovik

// Sampling, ordering and permutation helpers. Draws come from the generator
// passed in; the permutation functions run a private Park-Miller generator on
// a seed owned by the caller.
#pragma once
#include <cstdint>
#include <vector>

#include "util/rng.hpp"

namespace tovik {

// Box-Muller, cosine branch; two draws, u1 first.
long double random_normal(Rng& rg, double mean, double sd);
// A standard normal cut to [a, b] (a < b), by rejection from a normal, an
// exponential tail (Robert 1995) or a uniform, whichever accepts well; NaN
// when no draw is accepted (never in practice).
double cut_normal(Rng& rg, double a, double b);
// N(centre, sd) cut to [lo, hi] as a float in [lo, hi]: hi when lo == hi,
// NaN when lo > hi or no draw is accepted.
float cut_normal(Rng& rg, float centre, float sd, float lo, float hi);
// a + (b - a) * Random(), formed in extended precision, rounded once.
float FRandom(Rng& rg, float a, float b);
// log N(x1; mu, sigma) - log N(x0; mu, sigma).
float intNormal(float x0, float x1, float mu, float sigma);
// C(n, k) reduced modulo 2^32 into the signed range; needs 0 <= k <= n.
std::int32_t binom(int n, int k);
// The exact C(n, k) when it fits a signed 32-bit integer, else -1.
long long exact_binom(int n, int k);
int is_in_array(int value, int count, const int* array);
// rank[i]: ascending rank of values[i], ties in index order.
void OrderFloat2(const float* values, int n, int* rank);
// order[0] is the index of the largest value; among equals the higher index first.
void OrderFloat(const float* values, int n, int* order);
double d_uniform_01(std::int32_t& seed);
int i_uniform(int a, int b, std::int32_t& seed);
void i_swap(int& x, int& y);
// p[0 .. n-1] becomes a permutation of 1 .. n (Fisher-Yates).
void perm_uniform(int n, std::int32_t& seed, int* p);

// Single-precision integer power by repeated squaring (float base, int exponent).
float powi(float x, int m);
// Sum of q^j for j = lo .. hi in 32-bit floats, in that order: the
// normalising sum of a truncated geometric prior.
float geometric_sum(float q, int lo, int hi);

}  // namespace tovik

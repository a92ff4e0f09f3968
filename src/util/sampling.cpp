/*
 * Draws normal, cut normal and uniform values from the shared generator, and holds small counting,
 * ranking, shuffling and power helpers. The cut normal picks one of three rejection loops from the
 * shape of its interval, so the number of draws it uses varies from call to call. The shuffle does
 * not touch that generator: it advances the caller's seed through i_uniform and d_uniform_01.
 */
#include "util/sampling.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace tovik {

long double random_normal(Rng& rg, double mean, double sd) {
    double u1 = static_cast<double>(rg.Random());
    double u2 = static_cast<double>(rg.Random());
    double c = std::sqrt(-2.0 * std::log(u1));
    double angle = static_cast<double>(static_cast<long double>(u2) * 6.283185307179586);
    double z = static_cast<double>(static_cast<long double>(std::cos(angle)) * c);
    return static_cast<long double>(sd) * z + mean;
}

namespace {
constexpr int kCutTries = 100000;
double uniform01(Rng& rg) { return static_cast<double>(rg.Random()); }
}  // namespace

double cut_normal(Rng& rg, double a, double b) {
    // The last two tests widen the uniform case a little when the interval lies on one side of 0:
    // [0.1, 1.8] is 1.7 wide, below 2 / 1.1 = 1.82.
    if (b - a < 1.5 || (a > 0 && b - a < 2.0 / (a + 1.0)) || (b < 0 && b - a < 2.0 / (1.0 - b))) {
        // Uniform proposals against the density's top on [a, b].
        const double top = a > 0 ? a : (b < 0 ? b : 0.0);
        for (int t = 0; t < kCutTries; ++t) {
            const double z = a + (b - a) * uniform01(rg);
            if (uniform01(rg) < std::exp(0.5 * (top * top - z * z))) return z;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (a >= 0.5 || b <= -0.5) {
        // One tail: an exponential from the nearer end.
        const bool upper = a >= 0.5;
        // A lower tail is mirrored to [-b, -a], and the sign is put back on return.
        const double lo = upper ? a : -b, hi = upper ? b : -a;
        const double lambda = 0.5 * (lo + std::sqrt(lo * lo + 4.0));
        for (int t = 0; t < kCutTries; ++t) {
            // Taking 1 - u maps a draw of 0 to z = lo rather than to infinity.
            const double z = lo - std::log(1.0 - uniform01(rg)) / lambda;
            if (z > hi) continue;
            if (uniform01(rg) < std::exp(-0.5 * (z - lambda) * (z - lambda))) return upper ? z : -z;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Here the interval is at least 1.5 wide and comes within 0.5 of 0, so more than a quarter of
    // plain normal draws fall inside.
    for (int t = 0; t < kCutTries; ++t) {
        const double z = static_cast<double>(random_normal(rg, 0.0, 1.0));
        if (z >= a && z <= b) return z;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

float cut_normal(Rng& rg, float centre, float sd, float lo, float hi) {
    // The negated test also catches a NaN bound, which then returns NaN.
    if (!(lo < hi)) return lo == hi ? hi : std::numeric_limits<float>::quiet_NaN();
    const double z = cut_normal(rg, (static_cast<double>(lo) - centre) / sd, (static_cast<double>(hi) - centre) / sd);
    if (std::isnan(z)) return std::numeric_limits<float>::quiet_NaN();
    // Rounding to float can step just past a bound, hence the clamp.
    return std::clamp(static_cast<float>(centre + static_cast<double>(sd) * z), lo, hi);
}

float FRandom(Rng& rg, float a, float b) {
    long double d = static_cast<long double>(b) - a;
    long double r = rg.Random();
    return static_cast<float>(a + d * r);
}

float intNormal(float x0, float x1, float mu, float sigma) {
    long double X0 = x0, X1 = x1, MU = mu, S = sigma;
    // Equals (x1 - mu)^2 - (x0 - mu)^2; the normalising constants cancel. For x0 = 1, x1 = 3, mu =
    // 1, sigma = 1 it is 4, and the result is -2.
    long double N = (X1 * X1 - X0 * X0) - (MU + MU) * (X1 - X0);
    long double D = (S * S) * 2;
    float q = static_cast<float>(N / D);
    return -q;
}

std::int32_t binom(int n, int k) {
    assert(k >= 0 && k <= n);
    // Pascal's triangle with wrap-around sums: the same value as the recursion.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(k) + 1, 0);
    row[0] = 1;
    for (int m = 1; m <= n; ++m) {
        // Runs downwards so that row[j - 1] still belongs to the previous m. For n = 4, k = 2 the
        // row goes 1 1 0, 1 2 1, 1 3 3, 1 4 6.
        for (int j = std::min(m, k); j >= 1; --j) row[j] += row[j - 1];
    }
    return static_cast<std::int32_t>(row[k]);
}

long long exact_binom(int n, int k) {
    long long c = 1;
    for (int j = 1; j <= k; ++j) {
        // c is C(n-k+j, j) after each step, so the division is exact: C(5, 2) goes 4, then 4 * 5 /
        // 2 = 10. These values never fall as j grows, so passing the limit early is final.
        c = c * (n - k + j) / j;
        if (c > 2147483647LL) return -1;
    }
    return c;
}

int is_in_array(int value, int count, const int* array) {
    for (int i = 0; i < count; ++i)
        if (array[i] == value) return 1;
    return 0;
}

void OrderFloat2(const float* values, int n, int* rank) {
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int k = 0; k < n; ++k) {
            if (values[k] < values[i]) ++r;
            else if (k < i && values[k] == values[i]) ++r;
        }
        rank[i] = r;
    }
}

void OrderFloat(const float* values, int n, int* order) {
    constexpr int kSmall = 32;
    int small[kSmall];
    std::vector<int> large;
    int* rank = small;
    if (n > kSmall) {
        large.resize(static_cast<std::size_t>(n));
        rank = large.data();
    }
    OrderFloat2(values, n, rank);
    // Ranks are distinct even among equals, so each slot is filled once: values 3 1 3 rank 1 0 2
    // and give the order 2 0 1.
    for (int i = 0; i < n; ++i) order[n - 1 - rank[i]] = i;
}

double d_uniform_01(std::int32_t& seed) {
    std::int32_t k = seed / 127773;
    // Splitting the seed by 127773 keeps the product small; a negative result is brought back by
    // adding 2^31 - 1. Seed 1 becomes 16807, while seed 0 stays 0.
    std::int64_t next = 16807LL * (seed - static_cast<std::int64_t>(k) * 127773) - 2836LL * k;
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(next));
    if (seed < 0) seed += 2147483647;
    return static_cast<double>(static_cast<long double>(seed) * 4.656612875e-10);
}

int i_uniform(int a, int b, std::int32_t& seed) {
    double r = d_uniform_01(seed);
    long double t = static_cast<long double>(r) * (static_cast<long double>(b) - a + 1);
    int c = a + static_cast<int>(t);
    if (c < a) c = a;
    if (c > b) c = b;
    return c;
}

void i_swap(int& x, int& y) {
    int t = x;
    x = y;
    y = t;
}

void perm_uniform(int n, std::int32_t& seed, int* p) {
    for (int i = 1; i <= n; ++i) p[i - 1] = i;
    for (int i = 1; i <= n; ++i) {
        // Draws from i .. n only, so places already filled stay put. The last pass still draws, so
        // n draws are used.
        int j = i_uniform(i, n, seed);
        i_swap(p[i - 1], p[j - 1]);
    }
}

float powi(float x, int m) {
    // Negating as unsigned is defined even for the smallest int. For m = 5, y starts at x and is
    // multiplied by x^4 at the last bit.
    unsigned n = m < 0 ? 0u - static_cast<unsigned>(m) : static_cast<unsigned>(m);
    float y = (n % 2) ? x : 1.0f;
    while (n >>= 1) {
        x = x * x;
        if (n % 2) y = y * x;
    }
    return m < 0 ? 1.0f / y : y;
}

float geometric_sum(float q, int lo, int hi) {
    float S = 0.0f;
    for (int j = lo; j <= hi; ++j) S = S + powi(q, j);
    return S;
}

}  // namespace tovik

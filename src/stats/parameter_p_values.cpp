#include "stats/parameter_p_values.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tovik {

namespace {

std::int64_t count_of(const RunInclusion& r, std::size_t q) { return q < r.included.size() ? r.included[q] : 0; }

// a/b > c/d for counts (b, d > 0; a run without counted samples is 0/1).
bool above(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return static_cast<__int128>(a) * d > static_cast<__int128>(c) * b;
}

// Values of S closer than this count as ties (against the hypothesis): the
// same ratio of counts reached through different parameters' prior sides
// may round apart in the last places.
constexpr long double kTie = 1e-12L;

// logit of (c + 1/2) / (N + 1): log((2c + 1) / (2N + 1 - 2c)).
long double logit_share(std::int64_t c, std::int64_t n) {
    const long double in = 2.0L * static_cast<long double>(c) + 1.0L;
    const long double out = 2.0L * static_cast<long double>(n - c) + 1.0L;
    return std::log(in / out);
}

bool usable(const std::vector<RunInclusion>& runs, int parameters) {
    return runs.size() >= 2 && runs[0].counted > 0 && parameters > 0;
}

std::vector<double> maxt_p_values(const std::vector<RunInclusion>& runs, int parameters, const RunInclusion* prior) {
    if (!usable(runs, parameters)) return {};
    const std::size_t R = runs.size();
    const auto P = static_cast<std::size_t>(parameters);
    const auto logit = [&](const RunInclusion& r, std::size_t q) {
        const std::int64_t n = std::max<std::int64_t>(r.counted, 0);
        return logit_share(std::min(count_of(r, q), n), n);
    };
    std::vector<long double> s0(P);
    std::vector<long double> top(R, -INFINITY);  // M_j
    for (std::size_t q = 0; q < P; ++q) {
        long double base = 0;
        if (prior) {
            base = logit(*prior, q);
        } else {
            for (std::size_t j = 0; j < R; ++j) base += logit(runs[j], q);
            base /= static_cast<long double>(R);
        }
        for (std::size_t j = 0; j < R; ++j) top[j] = std::max(top[j], logit(runs[j], q) - base);
        s0[q] = logit(runs[0], q) - base;
    }
    std::vector<double> out(P);
    for (std::size_t q = 0; q < P; ++q) {
        std::int64_t at_least = 0;
        for (std::size_t j = 1; j < R; ++j) at_least += top[j] >= s0[q] - kTie ? 1 : 0;
        out[q] = static_cast<double>(1 + at_least) / static_cast<double>(R);
    }
    return out;
}

}  // namespace

ParameterPValues parameter_p_values(const std::vector<RunInclusion>& runs, int parameters, const RunInclusion* prior) {
    ParameterPValues out;
    out.permutations = runs.empty() ? 0 : static_cast<int>(runs.size() - 1);
    if (!usable(runs, parameters)) return out;
    const std::size_t R = runs.size();  // K + 1
    const auto P = static_cast<std::size_t>(parameters);
    // c[j] for one parameter: #{k : I_k >= I_j}, run j itself included, so
    // that p_j = c[j] / (1 + K); the smallest over parameters per run.
    std::vector<std::int64_t> smallest(R, static_cast<std::int64_t>(R)), c0(P);
    std::vector<std::size_t> order(R);
    std::vector<std::int64_t> c(R);
    for (std::size_t q = 0; q < P; ++q) {
        const auto num = [&](std::size_t j) { return count_of(runs[j], q); };
        const auto den = [&](std::size_t j) { return runs[j].counted > 0 ? runs[j].counted : std::int64_t{1}; };
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return above(num(a), den(a), num(b), den(b)); });
        // Highest first; within a run of ties every member counts all of them.
        for (std::size_t i = 0; i < R;) {
            std::size_t end = i + 1;
            while (end < R && !above(num(order[i]), den(order[i]), num(order[end]), den(order[end]))) ++end;
            for (std::size_t k = i; k < end; ++k) c[order[k]] = static_cast<std::int64_t>(end);
            i = end;
        }
        c0[q] = c[0];
        for (std::size_t j = 1; j < R; ++j) smallest[j] = std::min(smallest[j], c[j]);
    }
    const double runs_plus = static_cast<double>(R);
    out.p.resize(P);
    out.minp.resize(P);
    for (std::size_t q = 0; q < P; ++q) {
        std::int64_t below = 0;
        for (std::size_t j = 1; j < R; ++j) below += smallest[j] <= c0[q] ? 1 : 0;
        out.p[q] = static_cast<double>(c0[q]) / runs_plus;
        out.minp[q] = static_cast<double>(1 + below) / runs_plus;
    }
    out.maxt = maxt_p_values(runs, parameters, prior);
    return out;
}

}  // namespace tovik

#include "results/parameter_p_values.hpp"

#include <algorithm>
#include <numeric>

namespace tovik {

namespace {

std::int64_t count_of(const RunInclusion& r, std::size_t q) { return q < r.included.size() ? r.included[q] : 0; }

// a/b > c/d for counts (b, d > 0; a run without counted samples is 0/1).
bool above(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return static_cast<__int128>(a) * d > static_cast<__int128>(c) * b;
}

}  // namespace

ParameterPValues parameter_p_values(const std::vector<RunInclusion>& runs, int parameters) {
    ParameterPValues out;
    out.permutations = runs.empty() ? 0 : static_cast<int>(runs.size() - 1);
    if (runs.size() < 2 || runs[0].counted <= 0 || parameters <= 0) return out;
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
    return out;
}

}  // namespace tovik

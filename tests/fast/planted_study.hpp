// A small study for the fast chain's tests, with a planted risk set.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tovik::testing {

// A study of n individuals: SNP 0 plants a risk set (code 3 raises the
// trait), factors 0 .. 10, covariates around 0; every `missing_every`-th
// cell of SNPs 1 and 2 missing (0: none).
inline std::string planted_study(int n, int snps, int envs, int adjust, bool binary, int missing_every) {
    std::ostringstream d;
    std::uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) % 1000; };
    for (int i = 0; i < n; ++i) {
        std::vector<int> g(static_cast<std::size_t>(snps));
        for (int q = 0; q < snps; ++q) g[static_cast<std::size_t>(q)] = 1 + static_cast<int>(next() % 3);
        const double noise = (static_cast<double>(next()) - 500.0) / 400.0;
        const double y = (g[0] == 3 ? 2.0 : 0.0) + noise;
        if (binary) d << ((g[0] == 3 ? next() < 800 : next() < 300) ? 1 : 0);
        else d << 10.0 + y;
        for (int q = 0; q < snps; ++q) {
            const bool missing = missing_every > 0 && (q == 1 || q == 2) && (i * 7 + q) % missing_every == 0;
            d << ' ' << (missing ? 0 : g[static_cast<std::size_t>(q)]);
        }
        for (int e = 0; e < envs; ++e) d << ' ' << static_cast<int>(next() % 11);
        for (int j = 0; j < adjust; ++j) d << ' ' << (static_cast<double>(next()) - 500.0) / 250.0;
        d << '\n';
    }
    return d.str();
}

}  // namespace tovik::testing

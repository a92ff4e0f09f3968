// The pool of the informed SNP draws when a study has more SNPs than the
// pool holds: the best SNPs by the screen's criterion (the largest
// between-group sum of squares over a SNP's masks, on the trait quantised
// to 8 bits), among the best 32 × pool by the same criterion on the trait
// in 4 levels by rank. The reference here works from the data as written:
// genotype codes and trait values, one individual at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <sstream>
#include <vector>

#include "fast/informed_moves.hpp"
#include "fast/study.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

struct Data {
    std::vector<std::vector<int>> g;  // by SNP, then individual; 0 missing
    std::vector<float> y;
};

// SNP q moves the trait of code 3 by effect × (q % 7) / 10 (a 0/1 trait:
// the chance of a 1); every 9th cell of the SNPs q % 5 == 1 is missing;
// individual 0's trait is `outlier` more.
Data make_data(int n, int snps, bool binary, double outlier = 0, double effect = 1) {
    Data d;
    d.g.assign(static_cast<std::size_t>(snps), std::vector<int>(static_cast<std::size_t>(n)));
    std::uint32_t x = 777;
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) % 1000; };
    for (int i = 0; i < n; ++i) {
        double shift = 0;
        for (int q = 0; q < snps; ++q) {
            int code = 1 + static_cast<int>(next() % 3);
            if (code == 3) shift += effect * (q % 7) / 10.0;
            if (q % 5 == 1 && (i + q) % 9 == 0) code = 0;
            d.g[static_cast<std::size_t>(q)][static_cast<std::size_t>(i)] = code;
        }
        const double noise = (static_cast<double>(next()) - 500.0) / 300.0;
        d.y.push_back(binary ? (next() < 300 + 150 * shift ? 1.0f : 0.0f) : static_cast<float>(5.0 + shift + noise));
    }
    if (!binary) d.y[0] += static_cast<float>(outlier);
    return d;
}

std::string data_file(const Data& d) {
    std::ostringstream s;
    for (std::size_t i = 0; i < d.y.size(); ++i) {
        s << d.y[i];
        for (const auto& snp : d.g) s << ' ' << snp[i];
        s << '\n';
    }
    return s.str();
}

// The study of `d` as the fast sampler holds it.
struct Made {
    Harness h;
    std::unique_ptr<Matrix> record;
    std::unique_ptr<fast::Study> study;
    Made(const Data& d, bool binary, bool allow_four) {
        h.set = small_settings(static_cast<int>(d.y.size()), static_cast<int>(d.g.size()), 0);
        h.set.binary_trait = binary ? 1 : 0;
        record = make_record(h, data_file(d), allow_four ? 1 : 0);
        study = std::make_unique<fast::Study>(*record);
    }
};

// The criterion of every SNP with the trait at levels `level` of value
// low + step × level.
std::vector<double> criterion(const Data& d, const std::vector<int>& level, double low, double step, bool allow_four) {
    static const std::vector<std::vector<int>> masks = {{1}, {2}, {3}, {1, 2}, {2, 3}, {1, 3}, {1, 2, 3}};
    std::vector<double> score;
    for (const auto& snp : d.g) {
        double count[4] = {}, levels[4] = {};
        for (std::size_t i = 0; i < snp.size(); ++i) {
            count[snp[i]] += 1;
            levels[snp[i]] += level[i];
        }
        const double N = count[1] + count[2] + count[3];
        const double T = low * N + step * (levels[1] + levels[2] + levels[3]);
        double best = 0;
        for (std::size_t m = 0; m < (allow_four ? 7u : 6u); ++m) {
            double a = 0, l = 0;
            for (int c : masks[m]) {
                a += count[c];
                l += levels[c];
            }
            if (a == 0 || a == N) continue;
            const double t = low * a + step * l;
            const double diff = t / a - (T - t) / (N - a);
            best = std::max(best, diff * diff * a * (N - a) / N);
        }
        score.push_back(best);
    }
    return score;
}

// The `keep` best of `among` by score, ties to the lower SNP.
std::vector<int> best_of(std::vector<int> among, const std::vector<double>& score, std::size_t keep) {
    std::stable_sort(among.begin(), among.end(), [&](int a, int b) { return score[a] > score[b]; });
    among.resize(std::min(keep, among.size()));
    std::sort(among.begin(), among.end());
    return among;
}

// The pool by the criterion among every SNP (coarse: false) or among the
// coarse step's best.
std::vector<int> expected_pool(const Data& d, int pool, bool binary, bool allow_four, bool coarse = true) {
    const std::size_t n = d.y.size();
    // The weights' levels: 0/1, or 8 bits over the trait's range.
    const float lo = *std::min_element(d.y.begin(), d.y.end()), hi = *std::max_element(d.y.begin(), d.y.end());
    const double low = binary ? 0.0 : lo, step = binary ? 1.0 : (static_cast<double>(hi) - lo) / 255.0;
    std::vector<int> exact(n), rank(n);
    for (std::size_t i = 0; i < n; ++i) exact[i] = static_cast<int>(std::lround((d.y[i] - low) / step));
    // The trait's quartiles: the values of ranks n/4, n/2, 3n/4.
    std::vector<float> sorted = d.y;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i) {
        if (binary) rank[i] = d.y[i] > 0.5f ? 1 : 0;
        else
            for (std::size_t k = 1; k <= 3; ++k) rank[i] += d.y[i] >= sorted[n * k / 4] ? 1 : 0;
    }
    std::vector<int> every(d.g.size());
    std::iota(every.begin(), every.end(), 0);
    const std::vector<int> wide =
        coarse ? best_of(every, criterion(d, rank, 0.0, 1.0, allow_four), 32 * static_cast<std::size_t>(pool)) : every;
    return best_of(wide, criterion(d, exact, low, step, allow_four), static_cast<std::size_t>(pool));
}

struct Case {
    const char* name;
    int n, snps, pool;
    bool binary, allow_four;
    double outlier, effect;
    // Whether the coarse step leaves out SNPs the criterion would take.
    bool coarse_matters;
};

TEST(InformedScreen, ThePoolIsTheBestByTheCriterionAmongTheCoarseBest) {
    const Case cases[] = {
        {"quantitative, the criterion for every SNP", 150, 40, 2, false, false, 0, 1, false},
        {"quantitative, a coarse step", 150, 80, 1, false, false, 0, 1, false},
        {"quantitative, mask 4 allowed", 150, 80, 2, false, true, 0, 1, false},
        {"an outlier: the coarse step by rank differs", 150, 400, 1, false, false, 1000, 1, true},
        {"0/1, a coarse step", 150, 80, 1, true, false, 0, 1, false},
        {"one word of individuals", 40, 70, 1, false, false, 0, 1, false},
        // Four pairs of packed words at a time where the processor can, the
        // byte counters emptied every 31 such steps.
        {"1,000 individuals", 1000, 70, 1, false, false, 0, 1, false},
        {"8,200 individuals", 8200, 70, 2, false, false, 0, 1, false},
        {"8,200 individuals, no effect, an outlier", 8200, 200, 1, false, false, 1e5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Data d = make_data(c.n, c.snps, c.binary, c.outlier, c.effect);
        const Made m(d, c.binary, c.allow_four);
        ASSERT_EQ(m.study->allow_four, c.allow_four);
        fast::InformedWeights w;
        w.prepare(*m.study, trait_of(*m.record), c.pool);
        std::vector<int> got;
        for (int q = 0; q < c.snps; ++q)
            if (w.position(q) >= 0) got.push_back(q);
        const std::vector<int> want = expected_pool(d, c.pool, c.binary, c.allow_four);
        EXPECT_EQ(got, want);
        EXPECT_EQ(want.size(), static_cast<std::size_t>(c.pool));
        EXPECT_EQ(want != expected_pool(d, c.pool, c.binary, c.allow_four, false), c.coarse_matters);
    }
}

TEST(InformedScreen, UpToThePoolsSizeEverySnpIsInIt) {
    const Made m(make_data(100, 6, false), false, false);
    for (int pool : {6, 10}) {
        fast::InformedWeights w;
        w.prepare(*m.study, trait_of(*m.record), pool);
        for (int q = 0; q < 6; ++q) EXPECT_EQ(w.position(q), q);
    }
}

TEST(InformedClassStats, CountsAndTraitSumsOfEachClassAmongTheMembers) {
    // 150 individuals: two words of members and a part; SNPs with missing
    // cells among them; members every third individual and 64 .. 80.
    const Data d = make_data(150, 12, false);
    const Made m(d, false, false);
    fast::InformedWeights w;
    w.prepare(*m.study, trait_of(*m.record));
    std::vector<std::uint64_t> members(3, 0);
    std::vector<bool> in(150, false);
    for (int i = 0; i < 150; ++i)
        if (i % 3 == 0 || (i >= 64 && i <= 80)) {
            in[static_cast<std::size_t>(i)] = true;
            members[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
        }
    fast::ClassStats got;
    got.count.assign(36, -1.0);
    got.sum = got.count;
    w.class_stats(*m.study, members.data(), got);
    const float lo = *std::min_element(d.y.begin(), d.y.end()), hi = *std::max_element(d.y.begin(), d.y.end());
    const double step = (static_cast<double>(hi) - lo) / 255.0;
    for (std::size_t q = 0; q < 12; ++q) {
        SCOPED_TRACE(q);
        for (int c = 1; c <= 3; ++c) {
            double count = 0, levels = 0;
            for (std::size_t i = 0; i < 150; ++i)
                if (in[i] && d.g[q][i] == c) {
                    count += 1;
                    levels += static_cast<double>(std::lround((d.y[i] - lo) / step));
                }
            const std::size_t k = 3 * q + static_cast<std::size_t>(c - 1);
            EXPECT_EQ(got.count[k], count);
            EXPECT_DOUBLE_EQ(got.sum[k], lo * count + step * levels);
        }
    }
}

TEST(InformedScreen, TheStudysClassCountsAreThoseOfItsCodes) {
    const Data d = make_data(70, 9, false);
    const Made m(d, false, false);
    const fast::Study& st = *m.study;
    const std::vector<std::int32_t>& counts = st.class_counts();
    ASSERT_EQ(counts.size(), 27u);
    for (int q = 0; q < 9; ++q)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(counts[static_cast<std::size_t>(3 * q + c - 1)],
                      std::count(d.g[static_cast<std::size_t>(q)].begin(), d.g[static_cast<std::size_t>(q)].end(), c));
    EXPECT_EQ(&st.class_counts(), &counts);  // counted once
}

}  // namespace
}  // namespace tovik::testing

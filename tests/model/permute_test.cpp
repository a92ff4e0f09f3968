// Shuffling the trait column.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// Eight individuals: trait, two SNPs, one factor, one covariate.
std::unique_ptr<Matrix> study(Harness& h) {
    h.set = small_settings(8, 2, 1, 1);
    std::ostringstream o;
    // The trait is 0.5 i^2 - 3.25, from -3.25 at i = 0 to 21.25 at i = 7. Its eight values are
    // distinct, so a shuffle that moves anything changes the column.
    for (int i = 0; i < 8; ++i)
        o << 0.5f * static_cast<float>(i * i) - 3.25f << ' ' << 1 + i % 3 << ' ' << 1 + (i / 3) % 3 << ' ' << 10 + i
          << ' ' << -2 * i << '\n';
    return make_record(h, o.str());
}

std::vector<float> column(const Matrix& m, int c) {
    std::vector<float> v;
    for (int i = 0; i < m.nr_individuals; ++i) v.push_back(m.data(i, c));
    return v;
}

// One shuffle replayed on a copy of the generator.
std::vector<float> replay(Rng& copy, const std::vector<float>& col) {
    // A shuffle takes one integer from the generator and derives the whole permutation from it.
    std::int32_t seed = copy.IRandom(0, 1000000);
    std::vector<int> p(col.size());
    perm_uniform(static_cast<int>(col.size()), seed, p.data());
    std::vector<float> out(col.size());
    // The permutation counts from 1, hence the - 1: p = (3, 1, 2) turns (a, b, c) into (c, a, b).
    for (std::size_t i = 0; i < col.size(); ++i) out[i] = col[static_cast<std::size_t>(p[i] - 1)];
    return out;
}

TEST(PermMatrix, MovesOnlyTheTraitValues) {
    Harness h;
    auto m = study(h);
    std::vector<std::vector<float>> before;
    for (int c = 0; c < m->nr_columns; ++c) before.push_back(column(*m, c));
    const float mean = m->average_mean, lo = m->trait_min, hi = m->trait_max;
    const auto trait = m->trait;
    // Gathered over all six calls, since a single shuffle may happen to be the identity.
    bool moved = false;
    for (int call = 0; call < 6; ++call) {
        m->perm_matrix();
        auto now = column(*m, 0);
        moved = moved || now != before[0];
        std::sort(now.begin(), now.end());
        // Sorts a copy, because before[0] must keep its original order for the later calls.
        auto want = before[0];
        std::sort(want.begin(), want.end());
        EXPECT_EQ(now, want) << "call " << call;
        for (int c = 1; c < m->nr_columns; ++c) EXPECT_EQ(column(*m, c), before[static_cast<std::size_t>(c)]) << c;
    }
    EXPECT_TRUE(moved);
    // Nothing derived from the trait is recomputed.
    EXPECT_EQ(m->average_mean, mean);
    EXPECT_EQ(m->trait_min, lo);
    EXPECT_EQ(m->trait_max, hi);
    EXPECT_EQ(m->trait, trait);
}

TEST(PermMatrix, TwoCallsShuffleTwice) {
    Harness h;
    auto m = study(h);
    // Copied after the study is built and before the first shuffle, so both generators start from
    // the same state.
    Rng copy = h.rg;
    const auto once = replay(copy, column(*m, 0));
    // The second shuffle acts on the result of the first, not on the original column.
    const auto twice = replay(copy, once);
    m->perm_matrix();
    EXPECT_EQ(column(*m, 0), once);
    m->perm_matrix();
    EXPECT_EQ(column(*m, 0), twice);
    EXPECT_EQ(h.rg.BRandom(), copy.BRandom()) << "one draw per call";
}

TEST(PermMatrix, OneIndividual) {
    Harness h;
    h.set = small_settings(1, 1, 0);
    // A lone trait value is both smallest and largest, and a range of zero width is an error, so
    // the range is fixed instead.
    h.set.range_high = 10.0f;
    auto m = make_record(h, "4.5 2\n");
    Rng copy = h.rg;
    m->perm_matrix();
    EXPECT_EQ(m->data(0, 0), 4.5f);
    EXPECT_EQ(m->data(0, 1), 2.0f);
    // Even a shuffle that can move nothing uses up its draw.
    copy.IRandom(0, 1000000);
    EXPECT_EQ(h.rg.BRandom(), copy.BRandom());
}

}  // namespace
}  // namespace tovik

// A signal's credible set (the 95 % selection), the r of two SNPs' dosages
// and the set's purity, from plain counts and genotype codes; every
// expected value by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hand_codes.hpp"
#include "stats/credible_summary.hpp"

namespace tovik::testing {
namespace {

// SNPs are ranked by falling share, and the set closes with the first one whose running sum
// reaches 0.95. A SNP with count 0 gets no rank, so the result can be shorter than the counts.
TEST(CredibleSets, FewestSnpsReachingNinetyFivePercent) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> counts;
        std::int64_t present;
        std::vector<int> order;   // SNPs by share
        std::vector<int> in_set;  // 1 for the members of the set
    };
    // Shares need not sum to 1, since one sample may hold several SNPs: counts 2, 9, 9 of 10 give
    // running sums 0.9, 1.8 and 2.0. The second SNP crosses 0.95 and stays in, the third is out.
    const Case cases[] = {
        {"one SNP", {0, 10, 0}, 10, {1}, {1}},
        {"exactly 0.95 is enough", {19, 1}, 20, {0, 1}, {1, 0}},
        {"0.90 is not", {18, 2}, 20, {0, 1}, {1, 1}},
        {"ties by SNP index", {2, 9, 9}, 10, {1, 2, 0}, {1, 1, 0}},
        {"never reaching 0.95: all", {3, 0, 4}, 10, {2, 0}, {1, 1}},
        {"a signal in one sample", {0, 1}, 1, {1}, {1}},
        {"no sample", {1, 2}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const auto members = credible_members(c.counts, c.present);
        // Fatal on a mismatch, because the loop below indexes the expected vectors by the rank of
        // the returned members.
        ASSERT_EQ(members.size(), c.order.size()) << c.what;
        // Summed as integers and divided once per rank, so the expected value carries no rounding
        // built up from adding shares.
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            EXPECT_EQ(members[k].snp, c.order[k]) << c.what;
            EXPECT_EQ(members[k].in_set ? 1 : 0, c.in_set[k]) << c.what << " rank " << k + 1;
            const auto q = static_cast<std::size_t>(c.order[k]);
            sum += c.counts[q];
            EXPECT_DOUBLE_EQ(members[k].share, static_cast<double>(c.counts[q]) / static_cast<double>(c.present))
                << c.what;
            EXPECT_DOUBLE_EQ(members[k].cumulative, static_cast<double>(sum) / static_cast<double>(c.present))
                << c.what;
        }
    }
}

// Six individuals.
const HandCodes& hand_codes() {
    // Codes 1, 2, 3 are dosages 0, 1, 2 and code 0 is a missing genotype.
    static const HandCodes codes({
        {1, 2, 3, 1, 2, 3},  // s0: dosages 0 1 2 0 1 2
        {1, 2, 3, 1, 2, 3},  // s1: = s0, r 1
        {3, 2, 1, 3, 2, 1},  // s2: reversed, r -1
        {2, 2, 2, 2, 2, 2},  // s3: constant, r undefined
        {1, 0, 3, 1, 2, 2},  // s4: one missing; with s0 r = 3 / sqrt(4 * 2.8)
        {1, 2, 2, 1, 2, 2},  // s5: with s0 r = 2 / sqrt(4 * 4/3) = sqrt(3) / 2
    });
    return codes;
}

TEST(CredibleSets, RAndPurityFromGenotypeCodes) {
    const HandCodes& g = hand_codes();
    EXPECT_NEAR(dosage_r(g, 0, 1), 1.0, 1e-12);
    EXPECT_NEAR(dosage_r(g, 0, 2), -1.0, 1e-12);
    EXPECT_TRUE(std::isnan(dosage_r(g, 0, 3)));
    // The individual missing in s4 is dropped from both SNPs: s0 keeps 0 2 0 1 2 (mean 1, squares
    // 4), s4 0 2 0 1 1 (mean 0.8, squares 2.8), cross products 7 - 5 * 0.8 = 3.
    EXPECT_NEAR(dosage_r(g, 0, 4), 3.0 / std::sqrt(11.2), 1e-12);
    EXPECT_NEAR(dosage_r(g, 4, 0), 3.0 / std::sqrt(11.2), 1e-12);
    EXPECT_NEAR(dosage_r(g, 0, 5), std::sqrt(3.0) / 2, 1e-12);

    // Share and cumulative stay 0, as the expected purities depend only on the SNP index and the
    // in_set flag.
    auto set = [](std::vector<int> in, std::vector<int> out) {
        std::vector<CredibleMember> m;
        for (int s : in) m.push_back({s, 0, 0, true});
        for (int s : out) m.push_back({s, 0, 0, false});
        return m;
    };
    struct Case {
        const char* what;
        std::vector<CredibleMember> members;
        double purity;  // NaN: undefined
    };
    const double nan = std::nan("");
    // In the third case s3 would turn the purity into NaN and s5 would lower it to 0.87 if either
    // were counted.
    const Case cases[] = {
        {"smallest |r| of three", set({0, 1, 5}, {}), std::sqrt(3.0) / 2},
        {"a negative r counts by its size", set({0, 2}, {}), 1.0},
        {"members outside the set do not count", set({0, 1}, {3, 5}), 1.0},
        {"a constant SNP in the set", set({0, 3}, {}), nan},
        {"one SNP", set({5}, {}), 1.0},
        {"one constant SNP", set({3}, {}), nan},
    };
    for (const Case& c : cases) {
        const double p = credible_purity(c.members, &g);
        // NaN compares unequal to everything, itself included, so undefined purities need their
        // own branch.
        if (std::isnan(c.purity)) EXPECT_TRUE(std::isnan(p)) << c.what;
        else EXPECT_NEAR(p, c.purity, 1e-12) << c.what;
    }
    // Without genotypes the purity is undefined, even for a pair whose r is 1.
    EXPECT_TRUE(std::isnan(credible_purity(set({0, 1}, {}), nullptr)));
}

}  // namespace
}  // namespace tovik::testing

// Credible sets of SNPs per signal: the grouping of risk sets into signals
// by the overlap of their members, the 95 % selection, r and purity from
// genotype codes, and the rows of the table; every expected value by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "results/credible_sets.hpp"
#include "results/credible_tally.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// A risk set of a hand-made sample: its members (the sets of a sample
// are disjoint) and its conditions'
// parameters (SNPs first, then factors).
struct HandSet {
    std::vector<int> members;
    std::vector<int> parameters;
};

// Feeds one sample of `sets` over `n` individuals (nr_snp SNPs, one factor).
void feed(CredibleTally& tally, int n, int nr_snp, const std::vector<HandSet>& sets) {
    std::vector<std::uint8_t> slot(static_cast<std::size_t>(n), 0);
    std::vector<std::vector<int>> params(sets.size());
    std::vector<std::vector<float>> values(sets.size());
    const float means[kSlotCapacity] = {};
    ChainSample s;
    s.nr_individuals = n;
    s.nr_snp = nr_snp;
    s.nr_env = 1;
    s.max_active = 3;
    s.mean = means;
    s.nr_riskset = 1 + static_cast<int>(sets.size());
    for (std::size_t k = 0; k < sets.size(); ++k) {
        for (int i : sets[k].members) slot[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k + 1);
        params[k] = sets[k].parameters;
        values[k].assign(params[k].size(), 6.0f);
        s.conditions[k + 1] = {static_cast<int>(params[k].size()), params[k].data(), values[k].data()};
    }
    s.riskset = slot.data();
    tally.add(s, count_members(s));
}

// Five SNPs and a factor (parameter 5) over ten individuals.
constexpr int kN = 10, kSnps = 5;
void feed_fixture(CredibleTally& t) {
    feed(t, kN, kSnps, {{{0, 1, 2, 3, 4, 5}, {0}}});           // 1: founds signal A = {0..5}
    feed(t, kN, kSnps, {{{0, 1, 2, 3, 4}, {1}}});              // 2: overlap 5/6 -> A
    feed(t, kN, kSnps, {{{0, 1, 2}, {1, 0}}});                 // 3: overlap 3/6 = 0.5 -> A, both SNPs
    feed(t, kN, kSnps, {{{0, 1, 2}, {0}}, {{3, 4, 5}, {0}}});  // 4: two sets of A (3/6 each), counted once
    feed(t, kN, kSnps, {{{0, 1}, {2}}});                       // 5: 2/6 with A -> founds B = {0, 1}
    feed(t, kN, kSnps, {{{6, 7, 8, 9}, {5}}});                 // 6: founds C, a factor only
    feed(t, kN, kSnps, {{{}, {3}}});                           // 7: an empty set: nothing
    feed(t, kN, kSnps, {{{0, 1, 2}, {3}}});                    // 8: 3/6 with A, 2/3 with B -> B
}

TEST(CredibleTally, GroupsSetsBySharedMembers) {
    CredibleTally t;
    feed_fixture(t);
    EXPECT_EQ(t.samples(), 8);
    EXPECT_EQ(t.unassigned(), 0);
    ASSERT_EQ(t.signals().size(), 3u);
    const CredibleSignal &a = t.signals()[0], &b = t.signals()[1], &c = t.signals()[2];
    EXPECT_EQ(a.reference_size, 6);
    EXPECT_EQ(a.present, 4);  // samples 1, 2, 3, 4
    EXPECT_EQ(a.snp_samples, (std::vector<std::int64_t>{3, 2, 0, 0, 0}));
    EXPECT_EQ(b.present, 2);  // samples 5, 8
    EXPECT_EQ(b.snp_samples, (std::vector<std::int64_t>{0, 0, 1, 1, 0}));
    EXPECT_EQ(c.present, 1);
    EXPECT_EQ(c.snp_samples, (std::vector<std::int64_t>(5, 0)));
}

TEST(CredibleTally, CapsSignalsMergesChainsAndKeepsItsBytes) {
    // Disjoint pairs: each founds a signal until the cap.
    CredibleTally capped;
    const int n = 2 * (kCredibleSignalsCap + 1);
    for (int g = 0; g <= kCredibleSignalsCap; ++g) feed(capped, n, 1, {{{2 * g, 2 * g + 1}, {0}}});
    EXPECT_EQ(static_cast<int>(capped.signals().size()), kCredibleSignalsCap);
    EXPECT_EQ(capped.unassigned(), 1);

    // A second chain: one set like signal A, one like none.
    CredibleTally other;
    feed(other, kN, kSnps, {{{0, 1, 2, 3, 4}, {1}}});
    feed(other, kN, kSnps, {{{9}, {4}}});  // 1/4 with C
    CredibleTally merged;
    feed_fixture(merged);
    merged.merge(other);
    EXPECT_EQ(merged.samples(), 10);
    ASSERT_EQ(merged.signals().size(), 4u);
    EXPECT_EQ(merged.signals()[0].present, 5);
    EXPECT_EQ(merged.signals()[0].snp_samples, (std::vector<std::int64_t>{3, 3, 0, 0, 0}));
    EXPECT_EQ(merged.signals()[3].present, 1);
    EXPECT_EQ(merged.signals()[3].snp_samples, (std::vector<std::int64_t>{0, 0, 0, 0, 1}));

    // Saved and loaded in the middle of a chain, it goes on as one that was not.
    CredibleTally whole, first;
    feed_fixture(whole);
    feed_fixture(first);
    ByteWriter w;
    first.save(w);
    CredibleTally resumed;
    ByteReader r(w.bytes());
    resumed.load(r);
    for (CredibleTally* t : {&whole, &resumed}) feed(*t, kN, kSnps, {{{0, 1, 2, 3, 4, 5}, {0, 4}}});
    ASSERT_EQ(resumed.signals().size(), whole.signals().size());
    for (std::size_t g = 0; g < whole.signals().size(); ++g) {
        EXPECT_EQ(resumed.signals()[g].present, whole.signals()[g].present);
        EXPECT_EQ(resumed.signals()[g].snp_samples, whole.signals()[g].snp_samples);
    }
}

TEST(CredibleSets, FewestSnpsReachingNinetyFivePercent) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> counts;
        std::int64_t present;
        std::vector<int> order;    // SNPs by share
        std::vector<int> in_set;   // 1 for the members of the set
    };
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
        ASSERT_EQ(members.size(), c.order.size()) << c.what;
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            EXPECT_EQ(members[k].snp, c.order[k]) << c.what;
            EXPECT_EQ(members[k].in_set ? 1 : 0, c.in_set[k]) << c.what << " rank " << k + 1;
            const auto q = static_cast<std::size_t>(c.order[k]);
            sum += c.counts[q];
            EXPECT_DOUBLE_EQ(members[k].share, static_cast<double>(c.counts[q]) / static_cast<double>(c.present)) << c.what;
            EXPECT_DOUBLE_EQ(members[k].cumulative, static_cast<double>(sum) / static_cast<double>(c.present)) << c.what;
        }
    }
}

// Genotype codes by SNP, for six individuals.
class HandCodes : public SnpCodes {
public:
    explicit HandCodes(std::vector<std::vector<int>> c) : c_(std::move(c)) {}
    std::int64_t individuals() const override { return static_cast<std::int64_t>(c_[0].size()); }
    int snps() const override { return static_cast<int>(c_.size()); }
    int code(std::int64_t i, int s) const override {
        return c_[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)];
    }

private:
    std::vector<std::vector<int>> c_;
};

const HandCodes& hand_codes() {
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
    EXPECT_NEAR(dosage_r(g, 0, 4), 3.0 / std::sqrt(11.2), 1e-12);
    EXPECT_NEAR(dosage_r(g, 4, 0), 3.0 / std::sqrt(11.2), 1e-12);
    EXPECT_NEAR(dosage_r(g, 0, 5), std::sqrt(3.0) / 2, 1e-12);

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
        if (std::isnan(c.purity)) EXPECT_TRUE(std::isnan(p)) << c.what;
        else EXPECT_NEAR(p, c.purity, 1e-12) << c.what;
    }
    EXPECT_TRUE(std::isnan(credible_purity(set({0, 1}, {}), nullptr)));
}

TEST(CredibleSets, RowsBySignalWithRToTheLead) {
    // The fixture's tally over genotypes of ten individuals: s1 = s0, s3
    // constant.
    std::vector<std::vector<int>> c(kSnps);
    for (int i = 0; i < kN; ++i) {
        c[0].push_back(1 + i % 3);
        c[1].push_back(1 + i % 3);
        c[2].push_back(1 + (i / 2) % 3);
        c[3].push_back(2);
        c[4].push_back(1 + (i / 3) % 3);
    }
    const HandCodes codes(c);
    CredibleTally t;
    feed_fixture(t);
    StudyInfo study;
    study.name = "t.dat";
    study.snps = kSnps;
    study.factors = 1;
    TempDir dir;
    AtomicFile out(dir.path() + "/r.credible.tsv");
    out.write(credible_header());
    write_credible_rows(out, 1, study, t, &codes);
    // Signal A (4 of 8 samples): snp0 3/4, snp1 2/4; signal B (2 of 8): snp2
    // and snp3 1/2 each, snp3 constant; signal C has no SNP and no row.
    const std::string want =
        "file_index\tfile\tsignal\tsignal_share\trank\tparameter\tchr\tpos\tshare\tcumulative_share\tr2_with_lead\t"
        "purity\tin_95\n"
        "1\tt.dat\t1\t0.5\t1\tsnp1\tNA\tNA\t0.75\t0.75\t1\t1\t1\n"
        "1\tt.dat\t1\t0.5\t2\tsnp2\tNA\tNA\t0.5\t1.25\t1\t1\t1\n"
        "1\tt.dat\t2\t0.25\t1\tsnp3\tNA\tNA\t0.5\t0.5\t1\tNA\t1\n"
        "1\tt.dat\t2\t0.25\t2\tsnp4\tNA\tNA\t0.5\t1\tNA\tNA\t1\n";
    EXPECT_EQ(out.contents(), want);
}

}  // namespace
}  // namespace tovik::testing

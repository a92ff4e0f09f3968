// The assignment and the likelihood against their literal forms on studies
// large enough for several blocks, and the likelihood through sequences of
// chain-like changes, where a sum may be served from an earlier one.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::literal_like;
using testing::make_record;
using testing::small_settings;

TEST(FastAssignment, MatchesLiteralAcrossBlocks) {
    // More individuals than two blocks of the fast form, the last one partial.
    constexpr int kN = 4500, kSnp = 3, kEnv = 2, kP = kSnp + kEnv;
    std::mt19937 gen(99);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int four = 0; four < 2; ++four) {
        Harness h;
        h.set = small_settings(kN, kSnp, kEnv);
        h.set.max_riskset = 8;
        h.set.the_max_active = 3;
        std::string data;
        for (int i = 0; i < kN; ++i) {
            data += std::to_string(i % 7);
            for (int s = 0; s < kSnp; ++s) (data += ' ') += std::to_string(pick(0, 3));  // 0: missing
            for (int e = 0; e < kEnv; ++e) (data += ' ') += std::to_string(pick(0, 40) / 4.0);
            data += '\n';
        }
        auto m = make_record(h, data, four);
        for (int trial = 0; trial < 150; ++trial) {
            m->higher_mean = pick(0, 1);
            m->p_nr_riskset = pick(1, 8);
            std::fill(m->p_active.begin(), m->p_active.end(), 0);
            for (int s = 0; s < m->p_nr_riskset; ++s)
                m->p_mean[static_cast<std::size_t>(s)] = static_cast<float>(pick(-3, 3));
            for (int s = 1; s < m->p_nr_riskset; ++s) {
                int qs[kP] = {0, 1, 2, 3, 4};
                std::shuffle(qs, qs + kP, gen);
                const int count = pick(0, 3);
                m->p_nr_active[static_cast<std::size_t>(s)] = count;
                for (int c = 0; c < count; ++c) {
                    const int q = qs[c];
                    int code;
                    do code = pick(1, 7);
                    while (code == 4 && !four);
                    const float v = q < kSnp ? static_cast<float>(code) : static_cast<float>(pick(-40, 40)) / 4.0f;
                    m->p_active_risk_parameters[static_cast<std::size_t>(m->lk(c, s))] = q;
                    m->p_active[static_cast<std::size_t>(m->pq(q, s))] = pick(0, 4) == 0 ? 0 : 1;
                    m->p_risk_parameters[static_cast<std::size_t>(m->pq(q, s))] = v;
                }
            }
            std::fill(m->p_riskset.begin(), m->p_riskset.end(), 13);
            m->generate_p_riskset();
            const std::vector<std::uint8_t> fast = m->p_riskset;
            std::fill(m->p_riskset.begin(), m->p_riskset.end(), 13);
            m->generate_p_riskset_reference();
            ASSERT_EQ(fast, m->p_riskset) << "allow_four " << four << " trial " << trial;
        }
        EXPECT_EQ(h.out.str(), "");
    }
}

// A record of kN individuals in four slots with two covariates, changed one
// piece at a time as the moves do; every likelihood must equal the literal
// one bit for bit, however much of it came from earlier sums.
class ServedSums : public ::testing::TestWithParam<int> {
protected:
    static constexpr int kN = 1000;  // three full blocks of the sum and a partial one
    static constexpr int kSlots = 4;
    static constexpr int kCovariate = 1 + 1 + 1;  // first covariate column

    void SetUp() override {
        h.set = small_settings(kN, 1, 1, 2);
        h.set.max_riskset = 6;
        h.set.binary_trait = GetParam();
        std::string data;
        for (int i = 0; i < kN; ++i)
            data += std::to_string(GetParam() ? static_cast<float>(pick(0, 1)) : uniform(5, 15)) + " " +
                    std::to_string(pick(1, 3)) + " " + std::to_string(uniform(0, 10)) + " " +
                    std::to_string(uniform(-2, 2)) + " " + std::to_string(uniform(-2, 2)) + "\n";
        m = make_record(h, data);
        m->generate_parameters(0);
        m->p_nr_riskset = m->nr_riskset = kSlots;
        for (int s = 0; s < kSlots; ++s) m->p_mean[static_cast<std::size_t>(s)] = new_mean();
        for (auto& slot : m->p_riskset) slot = static_cast<std::uint8_t>(pick(0, kSlots - 1));
        m->p_adjust = {0.3f, -0.2f};
        m->adjust = m->p_adjust;
        settle();
    }

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    float new_mean() { return GetParam() ? uniform(0.05f, 0.95f) : uniform(5, 15); }

    // Computes the proposed likelihood and compares it with the literal one.
    void check(const std::string& step) {
        m->calc_p_likelihood();
        ASSERT_EQ(std::bit_cast<std::uint32_t>(m->p_like), std::bit_cast<std::uint32_t>(literal_like(*m)))
            << step << ": " << m->p_like << " vs " << literal_like(*m);
    }
    void settle() {
        m->calc_p_likelihood();
        m->accept();
        m->sd = m->p_sd;
    }

    Harness h;
    std::mt19937 gen{5};
    std::unique_ptr<Matrix> m;
};

TEST_P(ServedSums, EveryChangeMatchesTheLiteralSum) {
    for (int step = 0; step < 1500; ++step) {
        const int what = pick(0, 10);
        std::string name = "step " + std::to_string(step) + " change " + std::to_string(what);
        switch (what) {
            case 0:  // one slot's mean (a slot whose first member may lie in any block)
                m->p_mean[static_cast<std::size_t>(pick(0, kSlots - 1))] = new_mean();
                break;
            case 1:  // the deviation only: no residual changes
                m->p_sd = uniform(0.5f, 3);
                break;
            case 2: {  // a few individuals move, often only in the last block
                const int from = pick(0, 1) ? pick(3 * 256, kN - 1) : pick(0, kN - 1);
                for (int k = pick(1, 4); k > 0; --k)
                    m->p_riskset[static_cast<std::size_t>(pick(from, kN - 1))] =
                        static_cast<std::uint8_t>(pick(0, kSlots - 1));
                break;
            }
            case 3:  // a trait value, assignment and means unchanged
                m->trait[static_cast<std::size_t>(pick(0, kN - 1))] = uniform(5, 15);
                break;
            case 4:  // a covariate in the data table: the adjustment terms change
                m->set_data(pick(0, kN - 1), kCovariate + pick(0, 1), uniform(-2, 2));
                break;
            case 5:  // a coefficient, and back
                m->p_adjust[static_cast<std::size_t>(pick(0, 1))] = uniform(-1, 1);
                break;
            case 6: m->p_adjust = m->adjust; break;
            case 7:  // a mean of a slot nobody is in
                m->p_mean[static_cast<std::size_t>(kSlots + 1)] = new_mean();
                break;
            case 8: {  // decide as the chain does, then propose the same again
                name += m->test(0.0f) ? " accepted" : " rejected";
                m->sd = m->p_sd;
                break;
            }
            case 9:
                m->reject();
                m->p_sd = m->sd;
                name += " rolled back";
                break;
            case 10:
                m->accept();
                m->sd = m->p_sd;
                name += " committed";
                break;
        }
        check(name);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(h.out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Models, ServedSums, ::testing::Values(0, 1),
                         [](const auto& param_info) { return param_info.param ? "Bernoulli" : "Normal"; });

}  // namespace
}  // namespace tovik

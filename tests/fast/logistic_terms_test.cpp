// The logistic model's individual terms: a proposal's likelihood is the
// from-scratch sum in slot order to the last bit, whatever the move (an
// intercept, a coefficient, individuals changing slot) and whether the
// proposals before it were committed or discarded; a proposal stops early
// only when its likelihood is below the limit, never when it is at or
// above it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fast/logistic_terms.hpp"

namespace tovik::testing {
namespace {

using fast::LogisticTerms;

// Five individuals, one covariate (centred by hand: mean 1), two slots.
const std::vector<double> kY = {1, 0, 1, 1, 0};
const std::vector<double> kX = {-1.5, 0.5, 2.0, 0.0, -1.0};  // x - 1 for x = -0.5 1.5 3 1 0

struct Side {
    std::vector<float> alpha, beta;
    std::vector<std::uint64_t> placed;  // one word a slot
    LogisticTerms::State state() const {
        return {alpha.data(), static_cast<int>(alpha.size()), placed.data(), beta.data()};
    }
};

// From scratch, slot by slot, members by index, log(1 + e^eta) as
// x + log1p(e^-x) above 0 and log1p(e^x) otherwise.
double scratch(const Side& s) {
    double S = 0;
    for (std::size_t k = 0; k < s.alpha.size(); ++k)
        for (std::size_t i = 0; i < kY.size(); ++i) {
            if (!((s.placed[k] >> i) & 1u)) continue;
            double eta = s.alpha[k];
            eta += static_cast<double>(s.beta[0]) * kX[i];
            const double l = eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta));
            S += kY[i] * eta - l;
        }
    return S;
}

LogisticTerms terms() { return LogisticTerms(kX, kY.size(), 1); }

// The committed state: individuals 1, 3 in the risk set (slot 1), the rest
// in the baseline.
const Side kNow{{-0.25f, 0.75f}, {0.5f}, {0b10101, 0b01010}};

TEST(LogisticTerms, StartStateByHand) {
    LogisticTerms t = terms();
    t.reset(kNow.state(), 1, kY.data());
    // eta: -1, 1, 0.75, 0.75, -0.75 (individuals 0 .. 4); the log-likelihood
    // sum y eta - log(1 + e^eta).
    double hand = 0;
    const double eta[] = {-1.0, 1.0, 0.75, 0.75, -0.75};
    for (int i = 0; i < 5; ++i) hand += kY[static_cast<std::size_t>(i)] * eta[i] - std::log(1 + std::exp(eta[i]));
    EXPECT_NEAR(t.sum(kNow.state(), 1), hand, 1e-12);
    EXPECT_NEAR(hand, -3.7871, 1e-4);  // 2 (-1.31326) + 3 (-0.38687), by hand
}

struct MoveCase {
    const char* name;
    Side proposed;
};

class LogisticTermsMoves : public ::testing::TestWithParam<MoveCase> {};

// Every proposal, after a discarded and after a committed one, is the
// from-scratch sum to the bit.
TEST_P(LogisticTermsMoves, SameDoubleAsFromScratch) {
    const Side& p = GetParam().proposed;
    const Side other{{0.1f, 0.9f}, {-0.3f}, {0b00111, 0b11000}};
    LogisticTerms t = terms();
    t.reset(kNow.state(), 1, kY.data());
    EXPECT_EQ(t.propose(p.state(), kNow.state(), 1, kY.data()), scratch(p));
    t.discard();
    EXPECT_EQ(t.propose(other.state(), kNow.state(), 1, kY.data()), scratch(other));
    t.discard();
    EXPECT_EQ(t.propose(p.state(), kNow.state(), 1, kY.data()), scratch(p));
    t.commit();
    EXPECT_EQ(t.sum(p.state(), 1), scratch(p));
    EXPECT_EQ(t.propose(other.state(), p.state(), 1, kY.data()), scratch(other));
    t.commit();
    EXPECT_EQ(t.propose(kNow.state(), other.state(), 1, kY.data()), scratch(kNow));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogisticTermsMoves,
                         ::testing::Values(MoveCase{"nothing", kNow},
                                           MoveCase{"baseline_intercept", {{0.4f, 0.75f}, {0.5f}, {0b10101, 0b01010}}},
                                           MoveCase{"set_intercept", {{-0.25f, -2.0f}, {0.5f}, {0b10101, 0b01010}}},
                                           MoveCase{"coefficient", {{-0.25f, 0.75f}, {1.25f}, {0b10101, 0b01010}}},
                                           MoveCase{"members", {{-0.25f, 0.75f}, {0.5f}, {0b00101, 0b11010}}},
                                           MoveCase{"birth",
                                                    {{-0.25f, 0.75f, 3.0f}, {0.5f}, {0b00100, 0b01010, 0b10001}}},
                                           MoveCase{"death", {{-0.25f}, {0.5f}, {0b11111}}},
                                           // The baseline at the set's intercept: the set's members keep their terms.
                                           MoveCase{"equal_intercepts", {{0.75f, 0.75f}, {0.5f}, {0b10101, 0b01010}}}),
                         [](const ::testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

struct LimitCase {
    const char* name;
    Side proposed;
    double above;  // the limit, relative to the proposal's likelihood
    bool stops;
};

class LogisticTermsLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LogisticTermsLimit, StopsOnlyBelowTheLimit) {
    const LimitCase& c = GetParam();
    const double exact = scratch(c.proposed);
    LogisticTerms t = terms();
    t.reset(kNow.state(), 1, kY.data());
    const double got = t.propose(c.proposed.state(), kNow.state(), 1, kY.data(), exact + c.above);
    if (c.stops) {
        EXPECT_EQ(got, -std::numeric_limits<double>::infinity());
        // Nothing to commit: the committed terms stay.
        t.commit();
        EXPECT_EQ(t.propose(kNow.state(), kNow.state(), 1, kY.data()), scratch(kNow));
    } else {
        EXPECT_EQ(got, exact);
    }
}

// A far intercept (the baseline at 6 on the logit scale: its 0s cost about
// 6 each) is below a limit 1 above its likelihood; at, or a little
// below, the exact value comes back.
const Side kFar{{6.0f, 0.75f}, {0.5f}, {0b10101, 0b01010}};
const Side kNear{{-0.2f, 0.75f}, {0.5f}, {0b10101, 0b01010}};
const Side kSteep{{-0.25f, 0.75f}, {-4.0f}, {0b10101, 0b01010}};

INSTANTIATE_TEST_SUITE_P(
    Cases, LogisticTermsLimit,
    ::testing::Values(LimitCase{"far_above", kFar, 1.0, true}, LimitCase{"far_at", kFar, 0.0, false},
                      LimitCase{"far_below", kFar, -1e-9, false}, LimitCase{"near_above", kNear, 0.5, true},
                      LimitCase{"near_below", kNear, -0.5, false}, LimitCase{"coefficient_above", kSteep, 2.0, true},
                      LimitCase{"coefficient_at", kSteep, 0.0, false}),
    [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tovik::testing

// The state a run starts from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// Ten individuals: trait, two SNPs (some missing), one factor, one covariate.
// Genotype 2 of SNP 0 raises the trait, so a chain finds risk sets.
std::unique_ptr<Matrix> study(Harness& h, bool with_missing) {
    h.set = small_settings(10, 2, 1, 1);
    std::ostringstream o;
    for (int i = 0; i < 10; ++i) {
        const int g0 = 1 + (i * 7) % 3;
        const int g1 = with_missing && i % 4 == 1 ? 0 : 1 + i % 3;
        o << (g0 == 2 ? 6.0f : 1.0f) + 0.25f * static_cast<float>(i % 4) << ' ' << (with_missing && i % 5 == 2 ? 0 : g0)
          << ' ' << g1 << ' ' << 0.5f + static_cast<float>(i) << ' ' << (i % 2) << '\n';
    }
    return make_record(h, o.str());
}

// Normal log-likelihood of every individual in the baseline set.
double baseline_loglik(const Matrix& m) {
    double S = 0.0;
    for (int i = 0; i < m.nr_individuals; ++i) {
        const double r = static_cast<double>(m.trait[static_cast<std::size_t>(i)]) - m.mean[0];
        S += r * r;
    }
    const double n = m.nr_individuals, sd = m.sd;
    return -n / 2 * std::log(2 * M_PI) - n * std::log(sd) - S / (2 * sd * sd);
}

void expect_initial_state(const Matrix& m) {
    EXPECT_EQ(m.nr_riskset, 1);
    EXPECT_EQ(m.p_nr_riskset, 1);
    for (int i = 0; i < m.nr_individuals; ++i) {
        EXPECT_EQ(m.riskset[static_cast<std::size_t>(i)], 0) << i;
        EXPECT_EQ(m.p_riskset[static_cast<std::size_t>(i)], 0) << i;
        EXPECT_EQ(m.trait[static_cast<std::size_t>(i)], m.data(i, 0)) << i;
    }
    EXPECT_EQ(m.mean[0], m.average_mean);
    EXPECT_EQ(m.p_mean[0], m.average_mean);
    for (int j = 0; j < m.nr_adjust; ++j) {
        EXPECT_EQ(m.adjust[static_cast<std::size_t>(j)], 0.0f);
        EXPECT_EQ(m.p_adjust[static_cast<std::size_t>(j)], 0.0f);
    }
    EXPECT_EQ(m.sd, m.p_sd);
    EXPECT_EQ(m.like, m.p_like);
    if (!m.binary_trait) {
        EXPECT_NEAR(m.like, baseline_loglik(m), 1e-5 * std::fabs(m.like));
    }
}

struct SdCase {
    const char* name;
    float start, max;
    bool draws;  // one FRandom(0.5, 10)
};

TEST(GenerateParameters, StartingDeviation) {
    const SdCase cases[] = {
        {"fixed start", 2.0f, 10.0f, false},
        {"drawn start", 0.0f, 10.0f, true},
        {"draw above the maximum is held there", 0.0f, 0.5f, true},
        {"draw partly above the maximum", 0.0f, 5.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = study(h, false);
        h.set.start_varians = c.start;
        h.set.the_max_varians = c.max;
        m->adjust[0] = m->p_adjust[0] = 3.0f;
        Rng copy = h.rg;
        m->generate_parameters(0);
        float want = c.start;
        if (c.draws) {
            want = FRandom(copy, 0.5f, 10.0f);
            EXPECT_GE(want, 0.5f);
            EXPECT_LE(want, 10.0f);
            want = std::min(want, c.max);
        }
        EXPECT_EQ(m->sd, want);
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom()) << "unexpected draws";
        expect_initial_state(*m);
    }
}

TEST(GenerateParameters, BinaryTraitStartsAtTheProportion) {
    Harness h;
    h.set = small_settings(4, 1, 0);
    h.set.binary_trait = 1;
    auto m = make_record(h, "0 1\n1 2\n1 1\n1 3\n");
    m->generate_parameters(0);
    expect_initial_state(*m);
    EXPECT_EQ(m->mean[0], 0.75f);
    EXPECT_NEAR(m->like, 3 * std::log(0.75) + std::log(0.25), 1e-5);
}

// A negative start deviation (allowed while its magnitude is within the
// maximum) has likelihood -inf, not NaN: the deviation move reflects it to
// its magnitude and the chain accepts that, so it does not freeze.
TEST(GenerateParameters, NegativeStartDeviationIsLeftAtTheFirstDeviationMove) {
    Harness h;
    auto m = study(h, false);
    h.set.start_varians = -1.0f;
    m->generate_parameters(0);
    EXPECT_EQ(m->sd, -1.0f);
    EXPECT_EQ(m->like, -INFINITY);
    EXPECT_EQ(h.out.str(), "");  // no guard for an impossible state
    m->update_varians(0.05f);
    EXPECT_EQ(m->sd, 1.0f);
    EXPECT_EQ(m->p_sd, 1.0f);
    EXPECT_NEAR(m->like, baseline_loglik(*m), 1e-5 * std::fabs(m->like));
}

// A binary trait of only 0s under a fixed range 0 .. 1 starts at mean 0:
// every term is 0 ln 0 + ln 1, so the start log-likelihood is 0.
TEST(GenerateParameters, BinaryTraitAtMeanZeroOrOneStartsAtZero) {
    for (const char* data : {"0 1\n0 2\n0 1\n", "1 1\n1 2\n1 1\n"}) {
        SCOPED_TRACE(data);
        Harness h;
        h.set = small_settings(3, 1, 0);
        h.set.binary_trait = 1;
        h.set.range_low = 0.0f;
        h.set.range_high = 1.0f;
        auto m = make_record(h, data);
        m->generate_parameters(0);
        expect_initial_state(*m);
        EXPECT_EQ(m->like, 0.0f);
    }
}

// Trait values a Bernoulli model cannot hold make the start likelihood a
// NaN; the run stops before its first sweep and says why.
TEST(GenerateParameters, StartLikelihoodThatIsNotANumberIsAnError) {
    struct Case {
        const char* data;
        std::string why;
    };
    const Case cases[] = {
        {"0 1\n2 2\n", ": line 2 holds the trait value 2, not 0 or 1"},
        {"2 1\n2 2\n1 1\n",
         ": the trait mean 1.66667, the start probability of a 1, lies outside 0 .. 1; line 1 holds the trait value 2, "
         "not 0 or 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Harness h;
        h.set = small_settings(static_cast<int>(std::string(c.data).size() / 4), 1, 0);
        h.set.binary_trait = 1;
        auto m = make_record(h, c.data);
        try {
            m->generate_parameters(0);
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message, h.set.the_filename + ": the log-likelihood of the start state is not a number" +
                                     c.why + " (options line 20 makes the trait binary)");
        }
    }
}

TEST(GenerateParameters, AlwaysOneSlotWhateverTheMinimum) {
    Harness h;
    auto m = study(h, false);
    h.set.min_riskset = 3;
    m->generate_parameters(0);
    expect_initial_state(*m);
}

// Sweeps of the chain in the driver's order, without the checks.
void chain(Matrix& m, int sweeps) {
    for (int t = 0; t < sweeps; ++t) {
        m.iteration = t;
        m.update_snp_one();
        m.update_adjust(0.2f);
        m.update_env_one(0, -1);
        m.update_mean_normal(-1);
        m.update_active_risk_parameters();
        m.move_active_risk_parameters();
        m.update_missing(0);
        m.update_mean_normal(-1);
        m.update_riskset_nr();
        m.update_varians(0.05f);
        m.update_mean_normal(-1);
    }
}

TEST(GenerateParameters, LaterRunStartsAfresh) {
    Harness h;
    auto m = study(h, true);
    h.set.start_varians = 0.0f;
    m->generate_parameters(0);
    chain(*m, 300);
    // Whatever the chain reached, end it with four slots in use.
    m->nr_riskset = m->p_nr_riskset = 4;
    for (int i = 0; i < m->nr_individuals; ++i)
        m->riskset[static_cast<std::size_t>(i)] = m->p_riskset[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(i % 4);
    m->mean[0] = m->p_mean[0] = -50.0f;
    m->adjust[0] = m->p_adjust[0] = 1.5f;

    m->perm_matrix();
    Rng copy = h.rg;
    m->generate_parameters(0);
    // No genotype is missing any more: the only draw is the deviation's.
    EXPECT_EQ(m->sd, FRandom(copy, 0.5f, 10.0f));
    EXPECT_EQ(h.rg.BRandom(), copy.BRandom());
    expect_initial_state(*m);
}

TEST(GenerateParameters, LaterRunFindsNoMissingGenotype) {
    Harness h;
    auto m = study(h, true);
    m->generate_parameters(0);
    ASSERT_EQ(m->missing_ind[0], (std::vector<int>{2, 7}));
    ASSERT_EQ(m->missing_ind[1], (std::vector<int>{1, 5, 9}));
    for (int k = 0; k < 20; ++k) m->update_missing(0);
    std::vector<std::vector<float>> cells(2);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 10; ++i) cells[static_cast<std::size_t>(s)].push_back(m->data(i, 1 + s));

    m->perm_matrix();
    m->generate_parameters(0);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(m->nr_missing[static_cast<std::size_t>(s)], 0);
        EXPECT_TRUE(m->missing_ind[static_cast<std::size_t>(s)].empty());
        float sum = 0.0f;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(m->data(i, 1 + s), cells[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)]);
            sum += m->data(i, 1 + s) - 1.0f;
        }
        // The codes held at the end of the run count as observed.
        EXPECT_FLOAT_EQ(m->maf[static_cast<std::size_t>(s)], sum / 20.0f);
    }
    // The move then has nothing to do.
    Rng copy = h.rg;
    m->update_missing(0);
    copy.IRandom(0, 1);
    EXPECT_EQ(h.rg.BRandom(), copy.BRandom());
}

}  // namespace
}  // namespace tovik

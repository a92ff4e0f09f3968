// Single moves of the fast chain against their exact conditional law: run
// alone many times from one state, a move must keep the law of what it
// changes given the rest of the state, which each case writes out here.
// They find faults of one move that the whole-chain cases see only weakly
// (the SNP condition's reverse proposal) or not at all (the covariates in
// the exact means, a factor of negative values).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "fast/chain.hpp"
#include "law_engine.hpp"
#include "law_reference.hpp"
#include "law_stats.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using Lone = fast::Chain::LoneMove;

// An informed fast chain of a study given by its columns (SNPs, factors,
// covariates, in the data file's order after the trait).
class LoneChain {
public:
    LoneChain(const Settings& set, const std::vector<float>& y, const std::vector<std::vector<float>>& cols,
              std::uint32_t seed) {
        h_.set = set;
        h_.rg = Rng(seed);
        m_ = make_record(h_, law_data_file(y, cols));
        study_ = std::make_unique<fast::Study>(*m_);
        chain_ = std::make_unique<fast::Chain>(*study_, trait_of(*m_), h_.rg, h_.con);
        chain_->use_informed(true);
        chain_->start();
    }
    // Sweeps until `ready` holds (at most `limit` of them).
    bool sweep_until(const std::function<bool(const fast::Chain&)>& ready, int limit = 200000) {
        for (int t = 0; t < limit; ++t) {
            chain_->sweep();
            if (ready(*chain_)) return true;
        }
        return false;
    }
    fast::Chain& chain() { return *chain_; }
    int pauses() const { return h_.pauses; }

private:
    Harness h_;
    std::unique_ptr<Matrix> m_;
    std::unique_ptr<fast::Study> study_;
    std::unique_ptr<fast::Chain> chain_;
};

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// One risk set of one condition, its mean above 1 and the baseline's below
// -1, a small SD: with a trait of +2 where the condition holds and -2
// elsewhere the informed weights are sharp.
bool sharp_state(const fast::Chain& c, bool factor) {
    return c.nr_riskset() == 2 && c.nr_active(1) == 1 && (c.condition(1, 0).q >= c.study().nr_snp) == factor &&
           c.mean(1) > 1.0f && c.mean(0) < -1.0f && c.sd() < 0.3f;
}

// Under --prior-only the SNP condition move, alone, must leave the
// condition uniform over the 18 (SNP, mask) pairs, however sharp its
// weights. A reverse proposal without the uniform share strands the chain
// on the candidates of little weight.
TEST(LawLoneMove, SnpConditionKeepsItsUniformLaw) {
    constexpr int n = 90, snps = 3;
    Settings set = law_settings(n, snps, 0, -2.5f, 2.5f);
    set.prior_only = true;
    set.max_riskset = 2;
    set.the_max_active = 1;
    set.higher_mean = 0;
    set.kappa_multi = 16.0f;
    set.the_max_varians = 0.5f;
    const auto cols = law_parameters(n, snps, 0);
    std::vector<float> y(n);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = cols[0][i] == 2.0f ? 2.0f : -2.0f;
    LoneChain lc(set, y, cols, law_seed(41u));
    ASSERT_TRUE(lc.sweep_until([](const fast::Chain& c) { return sharp_state(c, false); }));
    fast::Chain& c = lc.chain();
    static const int masks[] = {1, 2, 3, 5, 6, 7};
    const int N = law_samples(200000);
    std::vector<std::vector<double>> x(snps * 6, std::vector<double>(static_cast<std::size_t>(N)));
    for (int t = 0; t < N; ++t) {
        c.run_alone(Lone::snp_condition);
        ASSERT_EQ(c.nr_riskset(), 2);
        const fast::Condition& cd = c.condition(1, 0);
        for (int q = 0; q < snps; ++q)
            for (int m = 0; m < 6; ++m)
                x[static_cast<std::size_t>(q * 6 + m)][static_cast<std::size_t>(t)] =
                    cd.q == q && static_cast<int>(cd.value) == masks[m];
    }
    LawChecks checks("the SNP condition move alone, prior only, sharp weights");
    for (int q = 0; q < snps; ++q)
        for (int m = 0; m < 6; ++m)
            checks.against_value("SNP " + std::to_string(q) + " mask " + std::to_string(masks[m]),
                                 x[static_cast<std::size_t>(q * 6 + m)], 1.0 / 18);
    EXPECT_EQ(lc.pauses(), 0);
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
}

// The factor condition move, alone, on a factor of values -3 .. 7. Its
// threshold's prior: sign + or - by a coin, magnitude uniform on the range,
// so the value v has density 1/20 on [-7, 7] and 1/20 more on [-3, 3],
// where both signs reach it; v > 0 keeps x >= v, v <= 0 keeps x <= -v. A
// factor of values 0 .. 10 reaches every value one way only; here a density
// or a draw that counts one sign is off. Given the rest of the state the
// value's law is that prior times the likelihood of the members it keeps:
// piecewise constant between the points ±x_i, 0, ±3 and ±7, integrated
// here piece by piece with the test's assignment rule and likelihood. Two
// cases hold the likelihood constant with sharp weights that favour one
// sign's thresholds each (so that the weighted draws come from it); one has
// the likelihood, where the members each threshold keeps count too.
TEST(LawLoneMove, FactorThresholdOfNegativeValuesKeepsItsLaw) {
    struct Case {
        const char* name;
        bool prior_only;
        std::function<float(float)> trait;  // of the factor's value x
    };
    const Case cases[] = {
        {"prior only, x >= 1 explains the trait", true, [](float x) { return x >= 1.0f ? 2.0f : -2.0f; }},
        {"prior only, x <= 2 explains the trait", true, [](float x) { return x <= 2.0f ? 2.0f : -2.0f; }},
        {"the likelihood, the trait rising with x", false, [](float x) { return 0.05f * x; }}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        constexpr int n = 66;
        Settings set = law_settings(n, 1, 1, -2.5f, 2.5f);
        set.prior_only = k.prior_only;
        set.max_riskset = 2;
        set.the_max_active = 1;
        set.higher_mean = 0;
        set.kappa_multi = 16.0f;
        set.the_max_varians = k.prior_only ? 0.5f : 2.0f;
        auto cols = law_parameters(n, 1, 1);
        for (float& v : cols[1]) v -= 3.0f;  // -3 .. 7
        std::vector<float> y(n);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = k.trait(cols[1][i]) +
                   (k.prior_only ? 0.0f : 0.3f * static_cast<float>(static_cast<int>(i * 3 % 5) - 2));
        LoneChain lc(set, y, cols, law_seed(43u));
        ASSERT_TRUE(lc.sweep_until([&](const fast::Chain& c) {
            return k.prior_only ? sharp_state(c, true)
                                : c.nr_riskset() == 2 && c.nr_active(1) == 1 && c.condition(1, 0).q == 1;
        }));
        fast::Chain& c = lc.chain();
        // The value's law: pieces with their mass, cumulated.
        LawState st;
        st.mean0 = c.mean(0);
        st.sd = c.sd();
        st.sets.push_back({{{1, 0.0f}}, c.mean(1)});
        std::vector<double> cut = {-7, -3, 0, 3, 7};
        for (float x : cols[1])
            for (double v : {static_cast<double>(x), -static_cast<double>(x)}) cut.push_back(v);
        std::sort(cut.begin(), cut.end());
        cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
        std::vector<double> log_mass, cum = {0.0};
        for (std::size_t p = 0; p + 1 < cut.size(); ++p) {
            const double mid = 0.5 * (cut[p] + cut[p + 1]);
            const double density = (mid >= -3 && mid <= 7 ? 0.05 : 0.0) + (-mid >= -3 && -mid <= 7 ? 0.05 : 0.0);
            st.sets[0].conditions[0].second = static_cast<float>(mid);
            st.slot = assign_slots(st, cols, 1, false);
            log_mass.push_back(std::log(density * (cut[p + 1] - cut[p])) +
                               (k.prior_only ? 0.0 : log_likelihood(st, y, false)));
        }
        const double top = *std::max_element(log_mass.begin(), log_mass.end());
        for (double m : log_mass) cum.push_back(cum.back() + std::exp(m - top));
        for (double& v : cum) v /= cum.back();
        // The value below which a share u of the law lies, within its piece.
        const auto quantile = [&](double u) {
            const std::size_t p =
                static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), u) - cum.begin()) - 1;
            if (p + 1 >= cut.size()) return cut.back();
            return cut[p] + (cut[p + 1] - cut[p]) * (u - cum[p]) / (cum[p + 1] - cum[p]);
        };
        constexpr int B = 8;
        std::vector<double> edges;
        for (int b = 0; b <= B; ++b) edges.push_back(b == B ? 8.0 : quantile(static_cast<double>(b) / B));
        const int N = law_samples(200000);
        std::vector<std::vector<double>> x(B, std::vector<double>(static_cast<std::size_t>(N)));
        for (int t = 0; t < N; ++t) {
            c.run_alone(Lone::factor_redraw);
            ASSERT_EQ(c.nr_riskset(), 2);
            const double v = c.condition(1, 0).value;
            for (int b = 0; b < B; ++b)
                x[static_cast<std::size_t>(b)][static_cast<std::size_t>(t)] = v >= edges[b] && v < edges[b + 1];
        }
        LawChecks checks(std::string("the factor condition move alone, a factor of -3 .. 7, ") + k.name);
        for (int b = 0; b < B; ++b)
            checks.against_value("threshold in eighth " + std::to_string(b + 1) + " of the law [" +
                                     std::to_string(edges[b]) + ", " + std::to_string(edges[b + 1]) + ")",
                                 x[static_cast<std::size_t>(b)], 1.0 / B);
        EXPECT_EQ(lc.pauses(), 0);
        const auto bad = checks.rejected();
        EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
    }
}

// The exact draw of a risk set's mean, alone, with a covariate: given the
// placement, the SD σ and the coefficient b, the mean is normal with
// precision 1/s² + n₁/σ² and centre (c/s² + Σ (yᵢ - b xᵢ)/σ²) over it (the
// sum over the set's n₁ members; c the midrange, s = W² / kappa_multiplier),
// cut to the range on the baseline mean's side it is on. A draw that leaves
// out b xᵢ is off by about b times the members' mean covariate.
TEST(LawLoneMove, ExactMeanSubtractsTheCovariates) {
    constexpr int n = 40;
    constexpr float lo = -4.0f, hi = 6.0f;
    Settings set = law_settings(n, 1, 0, lo, hi);
    set.nr_adjust = 1;
    set.max_riskset = 2;
    set.the_max_active = 1;
    set.higher_mean = 0;
    set.kappa_multi = 100.0f;  // s = 1
    set.the_max_varians = 3.0f;
    auto cols = law_parameters(n, 1, 0);
    std::vector<float> cov(n), y(n);
    for (int i = 0; i < n; ++i) {
        const auto I = static_cast<std::size_t>(i);
        cov[I] = 0.5f + 0.25f * static_cast<float>((i * 5) % 7);
        y[I] = 1.5f * cov[I] + (cols[0][I] == 2.0f ? 1.0f : -0.5f) + 0.2f * static_cast<float>((i * 3) % 5 - 2);
    }
    auto data_cols = cols;
    data_cols.push_back(cov);
    LoneChain lc(set, y, data_cols, law_seed(47u));
    ASSERT_TRUE(
        lc.sweep_until([](const fast::Chain& c) { return c.nr_riskset() == 2 && std::fabs(c.adjust()[0]) > 0.5f; }));
    fast::Chain& c = lc.chain();
    // The law of the mean, from the state: members by the assignment rule.
    LawState st;
    st.mean0 = c.mean(0);
    st.sets.push_back({{}, c.mean(1)});
    for (int k = 0; k < c.nr_active(1); ++k)
        st.sets[0].conditions.emplace_back(c.condition(1, k).q, c.condition(1, k).value);
    const std::vector<int> slot = assign_slots(st, cols, 1, false);
    const double b = c.adjust()[0], var = static_cast<double>(c.sd()) * c.sd(), s = (hi - lo) * (hi - lo) / 100.0;
    double precision = 1.0 / (s * s), weighted = 0.5 * (lo + hi) / (s * s);
    for (std::size_t i = 0; i < slot.size(); ++i)
        if (slot[i] == 1) {
            precision += 1.0 / var;
            weighted += (y[i] - b * cov[i]) / var;
        }
    const double mu = weighted / precision, sdev = 1.0 / std::sqrt(precision);
    const bool above = c.mean(1) > c.mean(0);
    const double a = above ? c.mean(0) : lo, z = above ? hi : c.mean(0);
    const auto cdf = [&](double v) {
        return (Phi((v - mu) / sdev) - Phi((a - mu) / sdev)) / (Phi((z - mu) / sdev) - Phi((a - mu) / sdev));
    };
    const auto quantile = [&](double u) {
        double l = a, h = z;
        for (int k = 0; k < 100; ++k) (cdf(0.5 * (l + h)) < u ? l : h) = 0.5 * (l + h);
        return 0.5 * (l + h);
    };
    const double us[] = {0.1, 0.25, 0.5, 0.75, 0.9};
    const int N = law_samples(100000);
    std::vector<double> draws(static_cast<std::size_t>(N));
    for (int t = 0; t < N; ++t) {
        c.run_alone(Lone::means);
        draws[static_cast<std::size_t>(t)] = c.mean(1);
    }
    LawChecks checks("the exact mean draw alone, with a covariate");
    for (double u : us) {
        const double q = quantile(u);
        std::vector<double> below(draws.size());
        for (std::size_t t = 0; t < draws.size(); ++t) below[t] = draws[t] <= q;
        checks.against_value("mean 1 below its " + std::to_string(u) + " quantile", below, u);
    }
    EXPECT_EQ(lc.pauses(), 0);
    const auto bad = checks.rejected();
    EXPECT_TRUE(bad.empty()) << bad.size() << " functions off the law, first: " << bad.front();
}

}  // namespace
}  // namespace tovik::testing

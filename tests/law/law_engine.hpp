// The engine under test of the law tests: anything that keeps a chain state
// for a study and advances it by sweeps. Today's chain is one engine; a new
// engine joins the law tests by adding its maker to law_engines().
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/settings.hpp"

namespace tovik::testing {

// A study as the engines take it: sizes and priors in `set` (prior_only
// for a chain that samples the prior), the data file's text.
struct LawStudy {
    Settings set;
    std::string data;
    int allow_four = 0;
};

struct LawRiskSet {
    std::vector<std::pair<int, float>> conditions;  // (parameter, value), any order
    float mean = 0;
};

// What the tests read of a state. slot[i] is individual i's set: 0 for the
// baseline, s for sets[s - 1].
struct LawState {
    float mean0 = 0, sd = 0, like = 0;
    std::vector<LawRiskSet> sets;
    std::vector<float> adjust;  // the covariate coefficients
    std::vector<int> slot;
};

class LawEngine {
public:
    virtual ~LawEngine() = default;
    // The study's record and the chain's starting state, drawing from a
    // generator seeded with `seed`.
    virtual void init(const LawStudy& study, std::uint32_t seed) = 0;
    // One sweep of every move; false when the engine ended its run there
    // (an error a run of the program would stop at; see notes()).
    virtual bool sweep() = 0;
    virtual LawState state() const = 0;
    // New trait values for the same individuals; the priors (fixed trait
    // range, midrange centre) stay, the likelihood follows.
    virtual void set_trait(const std::vector<float>& y) = 0;
    // Pause warnings and similar complaints so far (0 for a healthy chain).
    virtual int complaints() const = 0;
    // What the engine printed besides (warnings, reports), for messages.
    virtual std::string notes() const = 0;
    // The trait range and the factor ranges as the engine's priors see them.
    virtual float trait_min() const = 0;
    virtual float trait_max() const = 0;
    virtual std::pair<float, float> factor_range(int factor) const = 0;
};

// A part of the law that an engine is known to miss, found by these tests
// and explained in docs/law.md: functions of a case whose name starts with
// `function` are reported but left out of the test. An empty `test_case`
// matches every case.
struct KnownDeparture {
    std::string test_case, function, reason;
};

struct EngineMaker {
    std::string name;
    std::function<std::unique_ptr<LawEngine>()> make;
    std::vector<KnownDeparture> departures;
    // The reason when (case, function) is a known departure, else empty.
    std::string departure(const std::string& test_case, const std::string& function) const;
};

// Every engine the law tests run on.
std::vector<EngineMaker> law_engines();

// Sweeps after which an engine's adapted step widths are held (the
// logistic model's; the chains of the law tests burn in longer).
inline constexpr int kLawAdaptSweeps = 500;

// An engine's chain for a test: where the engine ends its run, a fresh
// chain (next seed, its own burn-in) takes over, and the stop is counted.
// `between` runs after every sweep, the burn-in's too (the joint test's
// new trait).
class LawChain {
public:
    LawChain(const EngineMaker& maker, LawStudy study, std::uint32_t seed, int burn_in,
             std::function<void(LawEngine&)> between = {});
    void sweep();
    LawEngine& engine() { return *engine_; }
    int stops() const { return stops_; }
    const std::string& last_stop() const { return last_stop_; }

private:
    void start();
    std::unique_ptr<LawEngine> engine_;
    LawStudy study_;
    std::uint32_t seed_;
    int burn_in_, stops_ = 0;
    std::string last_stop_;
    std::function<void(LawEngine&)> between_;
};

// The draws of `functions` (each a state's values, in a fixed order) from a
// chain of `cold` after every sweep and from one of `plain` after every
// `thin` sweeps, N of each, both after a burn-in of 2,000 sweeps: whether a
// tempered chain at power 1 samples the posterior of an untempered one.
struct PairedDraws {
    std::vector<std::vector<double>> cold, plain;
    int cold_complaints = 0, cold_stops = 0;
};
PairedDraws paired_draws(const EngineMaker& cold, std::uint32_t cold_seed, const EngineMaker& plain,
                         std::uint32_t plain_seed, const LawStudy& study, int N, int thin,
                         const std::function<void(const LawState&, std::vector<double>&)>& functions);

// Settings of the law tests' tiny studies (fixed trait range, midrange
// centre, no covariates, no missing genotypes).
Settings law_settings(int individuals, int snps, int envs, float range_low, float range_high);

// The parameter columns of a tiny study: genotypes cycling through 1, 2, 3,
// factor values the integers 0 .. 10 in a scrambled order.
std::vector<std::vector<float>> law_parameters(int individuals, int snps, int envs);

// Its data file with the trait `y`.
std::string law_study_data(const std::vector<float>& y, int snps, int envs);
// A data file of the trait `y` and the columns `cols` (SNPs, factors,
// covariates, in that order).
std::string law_data_file(const std::vector<float>& y, const std::vector<std::vector<float>>& cols);

// The prior-only study of the prior-recovery cases: 30 individuals of a
// trait spread evenly over the range of a typical standardised trait, up to
// 4 risk sets of up to 3 conditions, a small maximum SD so that its
// boundary is visited often; its data file of law_parameters' columns.
LawStudy prior_only_law_study(int snps, int envs, int higher_mean, int allow_four);
std::vector<float> prior_only_law_trait();

}  // namespace tovik::testing

// One sweep of the fast sampler on a simulated case/control study (100
// SNPs, 2 factors, 2 covariates that move the risk, a planted SNP): the
// logistic model (--model logistic) against the written Bernoulli model,
// which leaves the covariates out. The chain has run 500 sweeps (burn-in,
// step widths adapted) before it is timed. Counters: ms a sweep, and ns a
// sweep per individual.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fast/chain.hpp"
#include "fast/study.hpp"
#include "model/matrix.hpp"
#include "run/fast_run.hpp"
#include "scratch_file.hpp"
#include "simulate/simulate.hpp"

namespace {

constexpr int kSnps = 100, kFactors = 2, kCovariates = 2, kWarmup = 500;

// Members stand in the order they depend on one another: con writes to out, and the chain is built
// from the study, the matrix's trait, rg and con. Destruction runs backwards, so the chain goes
// before the objects it was built from.
struct Case {
    std::ostringstream out;
    tovik::Console con{out, [] { return -1; }};
    tovik::Settings set;
    tovik::Rng rg{11};
    std::unique_ptr<tovik::Matrix> m;
    std::unique_ptr<tovik::fast::Study> study;
    std::unique_ptr<tovik::fast::Chain> chain;
};

// The case is built on the heap so that the objects handed by reference to the matrix, the study
// and the chain keep their addresses when it is returned and cached.
std::unique_ptr<Case> make_case(int n, bool logistic) {
    auto c = std::make_unique<Case>();
    tovik::simulate::Config cfg;
    cfg.individuals = n;
    cfg.snps = kSnps;
    cfg.factors = kFactors;
    cfg.covariates = kCovariates;
    cfg.binary = true;
    cfg.covariate_logit = 0.5;
    cfg.plants = {{"snp0=3", tovik::simulate::parse_plant("snp0=3", kSnps, kFactors), 0.3}};
    cfg.seed = 5;
    const auto files = tovik::simulate::generate(cfg);
    const tovik::bench::ScratchFile file("study.dat", files.data);

    tovik::Settings& s = c->set;
    s.the_filename = file.path();
    s.nr_individuals = n;
    s.nr_snp = kSnps;
    s.nr_env = kFactors;
    s.nr_adjust = kCovariates;
    s.max_riskset = 4;
    s.min_riskset = 1;
    s.the_max_active = 2;
    s.the_min_active = 1;
    s.active_prior_p = 0.5f;
    s.riskset_prior_p = 0.5f;
    s.the_max_varians = 10.0f;
    s.kappa_multi = 1.0f;
    s.start_varians = 1.0f;
    s.mean_update_ratio = 2;
    s.binary_trait = 1;
    s.higher_mean = 1;
    s.logistic = logistic;
    c->m = std::make_unique<tovik::Matrix>(0, c->rg, c->set, c->con);
    c->m->make_from_settings();
    c->study = std::make_unique<tovik::fast::Study>(*c->m);
    c->chain = std::make_unique<tovik::fast::Chain>(*c->study, tovik::trait_of(*c->m), c->rg, c->con);
    c->chain->start();
    for (int t = 0; t < kWarmup; ++t) c->chain->sweep();
    // Adaptation ends only after the warm-up, so the timed sweeps start from widths tuned to this
    // study.
    c->chain->stop_adapting();
    return c;
}

void sweeps(benchmark::State& state, bool logistic) {
    const int n = static_cast<int>(state.range(0));
    // The library calls a benchmark function several times, to settle the iteration count and for
    // repetitions. Keyed by size and model, the cache makes the study and its warm-up a one-time
    // cost, and each call goes on from the chain state the last one left.
    static std::map<std::pair<int, bool>, std::unique_ptr<Case>> cache;
    auto& c = cache[{n, logistic}];
    if (!c) c = make_case(n, logistic);
    for (auto _ : state) {
        c->chain->sweep();
        benchmark::DoNotOptimize(c->chain->like());
    }
    // The inverted rate is time / (n * iterations): at n = 1000, a sweep of 2 ms shows as 2 us per
    // individual.
    state.counters["per_ind"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LogisticSweep(benchmark::State& state) { sweeps(state, true); }
void BernoulliSweep(benchmark::State& state) { sweeps(state, false); }

// Needs at least one value, as min_element of an empty vector gives end(), which must not be
// dereferenced.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min", fastest);
}

}  // namespace

BENCHMARK(LogisticSweep)->Apply(sizes);
BENCHMARK(BernoulliSweep)->Apply(sizes);

BENCHMARK_MAIN();

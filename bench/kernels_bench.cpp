// The chain's inner loop on synthetic studies of 1,000, 10,000 and 100,000
// individuals (50 SNPs, 5 factors, 2 covariates, 4 risk sets of 1-3
// conditions). The counter per_ind is the time per individual for one call;
// the assignment also reports per_ind_set, per individual and visited risk
// set. SumOfSquares is the yardstick: a bare sequential double sum of
// squares over the same trait values. Besides the chain: StudyLoad, the
// reading of 50 chosen SNPs of a PLINK study of 2,000 SNPs with a trait and
// a covariate table, and Convergence, R-hat, ESS and MCSE of 4 chains.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "io/study_input.hpp"
#include "model/matrix.hpp"
#include "plink_study.hpp"
#include "scratch_file.hpp"
#include "convergence/diagnostics.hpp"
#include "simulate/simulate.hpp"

namespace {

using tovik::Matrix;

constexpr int kSnps = 50, kFactors = 5, kCovariates = 2, kRiskSets = 4;

struct Study {
    std::ostringstream out;
    tovik::Console con{out, [] { return -1; }};
    tovik::Settings set;
    tovik::Rng rg{1};
    std::unique_ptr<Matrix> m;
};

// Four risk sets: (parameter, value) per condition, slots 1 .. 4.
struct Cond {
    int q;
    float v;
};
const std::vector<std::vector<Cond>> kSets = {
    {{0, 6}},                              // SNP 0 genotypes 2, 3
    {{1, 5}, {kSnps + 0, 5.0f}},           // SNP 1 genotypes 1, 2; factor 0 >= 5
    {{2, 1}, {3, 6}, {kSnps + 1, -7.0f}},  // SNP 2 genotype 1; SNP 3 2, 3; factor 1 <= 7
    {{kSnps + 2, 8.0f}, {4, 7}},           // factor 2 >= 8; SNP 4 genotypes 1, 3
};

void plant_state(Matrix& m) {
    m.p_nr_riskset = kRiskSets + 1;
    for (int s = 1; s <= kRiskSets; ++s) {
        const auto& conds = kSets[static_cast<std::size_t>(s - 1)];
        for (int q = 0; q < m.nr_parameters; ++q) m.p_active[static_cast<std::size_t>(m.pq(q, s))] = 0;
        m.p_nr_active[static_cast<std::size_t>(s)] = static_cast<int>(conds.size());
        for (std::size_t c = 0; c < conds.size(); ++c) {
            m.p_active_risk_parameters[static_cast<std::size_t>(m.lk(static_cast<int>(c), s))] = conds[c].q;
            m.p_active[static_cast<std::size_t>(m.pq(conds[c].q, s))] = 1;
            m.p_risk_parameters[static_cast<std::size_t>(m.pq(conds[c].q, s))] = conds[c].v;
        }
        m.p_mean[static_cast<std::size_t>(s)] = m.average_mean + 0.25f * static_cast<float>(s);
    }
    m.p_mean[0] = m.average_mean;
    m.p_adjust = {0.5f, 0.5f};
    m.adjust = m.p_adjust;
    m.p_sd = m.sd = 1.0f;
    m.generate_p_riskset();
    m.calc_p_likelihood();
    m.accept();
}

Study& study(int n) {
    static std::map<int, std::unique_ptr<Study>> cache;
    auto& slot = cache[n];
    if (slot) {
        plant_state(*slot->m);
        return *slot;
    }
    slot = std::make_unique<Study>();
    Study& st = *slot;

    tovik::simulate::Config c;
    c.individuals = n;
    c.snps = kSnps;
    c.factors = kFactors;
    c.covariates = kCovariates;
    c.plants = {{"snp0=6,env0>5", tovik::simulate::parse_plant("snp0=6,env0>5", kSnps, kFactors), 1.0}};
    c.seed = 7;
    const auto files = tovik::simulate::generate(c);
    const tovik::bench::ScratchFile file("study.dat", files.data);
    const std::string& path = file.path();

    tovik::Settings& s = st.set;
    s.the_filename = path;
    s.nr_individuals = n;
    s.nr_snp = kSnps;
    s.nr_env = kFactors;
    s.nr_adjust = kCovariates;
    s.max_riskset = kRiskSets + 1;
    s.the_max_active = 3;
    s.active_prior_p = 0.5f;
    s.riskset_prior_p = 0.5f;
    s.the_max_varians = 10.0f;
    s.kappa_multi = 1.0f;
    s.start_varians = 1.0f;
    s.higher_mean = 1;
    st.m = std::make_unique<Matrix>(0, st.rg, st.set, st.con);
    st.m->make(n, kFactors, kSnps, 0, 5, 1, 3, 0, 1, kRiskSets + 1, kCovariates, 0, 0, 1, 0);
    st.m->generate_parameters(0);
    plant_state(*st.m);
    return st;
}

void per_individual(benchmark::State& state, int n, const char* name = "per_ind", int factor = 1) {
    state.counters[name] = benchmark::Counter(
        static_cast<double>(n) * factor, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Baseline means that keep the order of the slots, never the current one twice running.
float baseline_mean(const Matrix& m, unsigned k) { return m.average_mean - 0.01f * static_cast<float>(k % 8 + 1); }

void SumOfSquares(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Matrix& m = *study(n).m;
    const float* y = m.trait.data();
    const double c = m.average_mean;
    for (auto _ : state) {
        double S = 0.0;
        for (int i = 0; i < n; ++i) {
            const double r = static_cast<double>(y[i]) - c;
            S = S + r * r;
        }
        benchmark::DoNotOptimize(S);
    }
    per_individual(state, n);
}

void Assignment(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    for (auto _ : state) {
        m.generate_p_riskset();
        benchmark::DoNotOptimize(m.p_riskset.data());
    }
    per_individual(state, n);
    per_individual(state, n, "per_ind_set", kRiskSets);
}

void Likelihood(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    unsigned k = 0;
    for (auto _ : state) {
        m.p_mean[0] = baseline_mean(m, k++);
        m.calc_p_likelihood();
        benchmark::DoNotOptimize(m.p_like);
    }
    m.p_mean[0] = m.mean[0];
    per_individual(state, n);
}

// One proposal: assignment, likelihood, decision and commit or roll-back.
void Proposal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    unsigned k = 0;
    for (auto _ : state) {
        m.p_mean[0] = baseline_mean(m, k++);
        m.generate_p_riskset();
        benchmark::DoNotOptimize(m.test(0.0f));
    }
    per_individual(state, n);
}

// The driver's refresh: assignment, likelihood, then test (which computes
// the likelihood of the same state again).
void RefreshTest(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    unsigned k = 0;
    for (auto _ : state) {
        m.p_mean[0] = baseline_mean(m, k++);
        m.generate_p_riskset();
        m.calc_p_likelihood();
        benchmark::DoNotOptimize(m.test(0.0f));
    }
    per_individual(state, n);
}

// A standard-deviation proposal: no residual changes.
void DeviationProposal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    unsigned k = 0;
    for (auto _ : state) {
        m.p_sd = 1.0f + 0.01f * static_cast<float>(k++ % 8);
        if (m.test(0.0f)) m.sd = m.p_sd;
        else m.p_sd = m.sd;
    }
    per_individual(state, n);
}

// A mean proposal for the highest risk set that keeps the order of the slots:
// no new assignment, the residuals of one slot change.
void RiskSetMeanProposal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    unsigned k = 0;
    const float base = m.mean[kRiskSets];
    for (auto _ : state) {
        m.p_mean[kRiskSets] = base + 0.01f * static_cast<float>(k++ % 8);
        benchmark::DoNotOptimize(m.test(0.0f));
    }
    per_individual(state, n);
}

// An adjustment proposal: new terms for every individual, then the sum.
void AdjustProposal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix& m = *study(n).m;
    unsigned k = 0;
    for (auto _ : state) {
        m.p_adjust[0] = 0.5f + 0.01f * static_cast<float>(k++ % 8);
        if (m.test(0.0f)) m.adjust[0] = m.p_adjust[0];
        else m.p_adjust[0] = m.adjust[0];
    }
    per_individual(state, n);
}

// With --benchmark_repetitions the fastest repetition is reported as _min:
// on a shared machine the others carry other processes' time.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The counter ms: milliseconds a call.
void per_call_ms(benchmark::State& state) {
    state.counters["ms"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// load_study of 50 of 2,000 SNPs of `individuals`, with the trait and two
// covariates from FID IID tables; the files are written once a size.
void StudyLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    constexpr int snps = 2000, chosen = 50;
    char dir[] = "/tmp/tovik-bench-load-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("StudyLoad: no temporary directory");
    const std::string prefix = std::string(dir) + "/big";
    tovik::testing::write_plink_study(prefix, n, snps);
    tovik::io::InputOptions o;
    o.bfile = prefix;
    o.pheno = prefix + ".pheno";
    o.covar = prefix + ".covar";
    for (int k = 0; k < chosen; ++k) o.snps.push_back("rs" + std::to_string(k * (snps / chosen) + 17));
    for (auto _ : state) benchmark::DoNotOptimize(tovik::io::load_study(o).columns.data());
    for (const char* suffix : {".bed", ".bim", ".fam", ".pheno", ".covar"}) std::remove((prefix + suffix).c_str());
    rmdir(dir);
    per_call_ms(state);
}

// convergence() and mcse_mean() of 4 AR(1) chains (phi 0.9) of `draws` each.
void Convergence(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    tovik::Rng g(3);
    tovik::Draws x(4, std::vector<double>(n));
    for (auto& chain : x) {
        double z = 0;
        for (double& v : chain) v = z = 0.9 * z + static_cast<double>(g.Random()) - 0.5;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::convergence(x));
        benchmark::DoNotOptimize(tovik::mcse_mean(x));
    }
    per_call_ms(state);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000);
    b->ComputeStatistics("min", fastest);
}

}  // namespace

BENCHMARK(SumOfSquares)->Apply(sizes);
BENCHMARK(Assignment)->Apply(sizes);
BENCHMARK(Likelihood)->Apply(sizes);
BENCHMARK(Proposal)->Apply(sizes);
BENCHMARK(RefreshTest)->Apply(sizes);
BENCHMARK(DeviationProposal)->Apply(sizes);
BENCHMARK(RiskSetMeanProposal)->Apply(sizes);
BENCHMARK(AdjustProposal)->Apply(sizes);
BENCHMARK(StudyLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(Convergence)->Arg(25000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();

// The --out tables from records whose answer is known by construction, the
// atomic writes, and a whole job whose tables must agree with its standard
// output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "results/answer_line.hpp"
#include "results/collector.hpp"
#include "results/convergence_table.hpp"
#include "results/credible_sets.hpp"
#include "results/model_tables.hpp"
#include "results/progress.hpp"
#include "run/observer_list.hpp"
#include "run/job.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using Row = std::map<std::string, std::string>;

// A tab-separated table with one header line, as rows by column name.
std::vector<Row> read_tsv(const std::string& path, std::vector<std::string>* header = nullptr) {
    std::istringstream in(read_file(path));
    std::vector<std::string> names;
    std::vector<Row> rows;
    std::string line;
    auto split = [](const std::string& s) {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at; (at = s.find('\t', from)) != std::string::npos; from = at + 1)
            out.push_back(s.substr(from, at - from));
        out.push_back(s.substr(from));
        return out;
    };
    if (!std::getline(in, line)) return rows;
    names = split(line);
    while (std::getline(in, line)) {
        const auto cells = split(line);
        EXPECT_EQ(cells.size(), names.size()) << path << ": " << line;
        Row r;
        for (std::size_t k = 0; k < names.size() && k < cells.size(); ++k) r[names[k]] = cells[k];
        rows.push_back(r);
    }
    if (header) *header = names;
    return rows;
}

double num(const Row& r, const std::string& column) {
    const auto it = r.find(column);
    if (it == r.end()) {
        ADD_FAILURE() << "no column " << column;
        return 0;
    }
    return std::stod(it->second);
}

// The cells of a row: texts exactly, numbers to the nine digits written.
struct Expected {
    std::vector<std::pair<const char*, std::string>> text;
    std::vector<std::pair<const char*, double>> numbers;
};
void expect_row(const Row& r, const Expected& e) {
    for (const auto& [column, value] : e.text) EXPECT_EQ(r.at(column), value) << column;
    for (const auto& [column, value] : e.numbers)
        EXPECT_NEAR(num(r, column), value, 1e-8 * std::max(1.0, std::abs(value))) << column;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A risk set written straight into the record: conditions in list order,
// with the flag of each (a listed condition whose flag is 0 is ignored).
struct SetSpec {
    std::vector<std::tuple<int, float, int>> conds;  // parameter, value, flag
    float mean;
};

void put_state(Matrix& m, const std::vector<SetSpec>& sets, const std::vector<int>& slot_of) {
    m.nr_riskset = m.p_nr_riskset = static_cast<int>(sets.size()) + 1;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const int s = static_cast<int>(k) + 1;
        for (int q = 0; q < m.nr_parameters; ++q) m.active[m.pq(q, s)] = 0;
        int n = 0;
        for (const auto& [q, v, flag] : sets[k].conds) {
            m.active_risk_parameters[m.lk(n++, s)] = q;
            m.active[m.pq(q, s)] = flag;
            m.risk_parameters[m.pq(q, s)] = v;
        }
        m.nr_active[s] = n;
        m.mean[s] = sets[k].mean;
    }
    for (std::size_t i = 0; i < slot_of.size(); ++i) m.riskset[i] = static_cast<std::uint8_t>(slot_of[i]);
}

class ResultsTables : public ::testing::Test {
protected:
    Harness h;
    std::unique_ptr<Matrix> m;
    std::string prefix;

    void SetUp() override {
        // 6 individuals, 2 SNPs, 1 factor, 1 covariate x = i + 1.
        h.set = small_settings(6, 2, 1, 1);
        std::ostringstream d;
        for (int i = 0; i < 6; ++i)
            d << i + 1 << ' ' << 1 + i % 3 << ' ' << 1 + (i + 1) % 3 << ' ' << i + 1 << ' ' << i + 1 << '\n';
        m = make_record(h, d.str());
        m->generate_parameters(0);
        m->adjust[0] = m->p_adjust[0] = 0.5f;
        prefix = h.dir.path() + "/out/r";
        std::filesystem::create_directory(h.dir.path() + "/out");
    }

    std::vector<StudyInfo> studies(int n) {
        std::vector<std::string> names;
        for (int f = 0; f < n; ++f) names.push_back("study" + std::to_string(f + 1) + ".dat");
        return studies_from_settings(names, h.set);
    }

    // The samples of file 0's run 0 (see the expected values in the tests).
    void feed(SampleObserver& o) {
        put_state(*m, {{{{0, 1.0f, 1}}, 2.0f}}, {1, 1, 1, 1, 1, 1});
        m->mean[0] = m->p_mean[0] = 1.0f;  // the baseline, for the effects
        m->sd = m->p_sd = 2.0f;
        m->proposed[static_cast<int>(MoveKind::mean)] = 10;
        m->accepted[static_cast<int>(MoveKind::mean)] = 5;
        o.sample(*m, 10, false);  // burn-in: traced, not tallied
        // Listed out of parameter order: the definition is the same.
        put_state(*m, {{{{2, 2.0f, 1}, {0, 6.0f, 1}}, 3.0f}}, {0, 1, 1, 0, 1, 1});
        m->proposed[static_cast<int>(MoveKind::snp)] = 4;
        m->accepted[static_cast<int>(MoveKind::snp)] = 1;
        o.sample(*m, 20, true);
        put_state(*m, {{{{0, 6.0f, 1}, {2, 3.0f, 1}}, 5.0f}, {{{1, 1.0f, 1}, {2, 9.0f, 0}}, 2.0f}}, {2, 0, 1, 0, 0, 1});
        o.sample(*m, 30, true);
        put_state(*m, {{{{2, -4.0f, 1}}, 1.5f}}, {0, 0, 0, 0, 0, 0});  // an empty risk set
        o.sample(*m, 40, true);
        put_state(*m, {}, {0, 0, 0, 0, 0, 0});
        o.sample(*m, 50, true);
        put_state(*m, {{{{1, 1.0f, 1}}, 2.0f}, {{{1, 1.0f, 1}}, 4.0f}}, {1, 0, 0, 2, 0, 0});
        o.sample(*m, 60, true);
    }

    static RiskSetTally tally(std::vector<std::int64_t> with, std::vector<std::int64_t> without,
                              std::vector<std::int64_t> included = {}) {
        RiskSetTally t(static_cast<int>(with.size()));
        t.included = std::move(included);
        for (std::size_t i = 0; i < with.size(); ++i) {
            t.with[i] = with[i];
            t.without[i] = without[i];
            t.counted += with[i];
        }
        return t;
    }

    // Run 0 of one file of a 0/1 trait: one risk set of conditions `conds`
    // over every sample, its mean and the baseline's (set, base) per
    // sample, individual 0 its one member; the means are intercepts with
    // `logistic`.
    void one_set_run(ResultsCollector& c, const std::vector<std::tuple<int, float, int>>& conds,
                     const std::vector<std::pair<float, float>>& samples, bool logistic) {
        c.start();
        SampleObserver* o = c.chain_observer({0, 0, 0});
        m->binary_trait = 1;
        int t = 10;
        for (const auto& [set, base] : samples) {
            put_state(*m, {{conds, set}}, {1, 0, 0, 0, 0, 0});
            m->mean[0] = base;
            MatrixSampleView view;
            ChainSample s = view.of(*m);
            s.logistic = logistic ? 1 : 0;
            o->sample(s, t += 10, true);
        }
        const auto n = static_cast<std::int64_t>(samples.size());
        c.run_done(0, 0, tally({0, n}, {0, n}), {1.0f, 1.0f});
        c.finish();
    }

    // File 1: the samples above and four permutation runs; file 2: run 0
    // only, no sample.
    void run_job_by_hand(ResultsCollector& c) {
        c.start();
        SampleObserver* o = c.chain_observer({0, 0, 0});
        ASSERT_NE(o, nullptr);
        feed(*o);
        // Each parameter in 2 of run 0's 5 counted samples (as fed above).
        c.run_done(0, 0, tally({1, 2, 2, 0}, {2, 1, 2, 0}, {2, 2, 2}), {0.8f, 0.6f});
        const float P[] = {0.8f, 0.9f, 0.2f, 0.8f}, Q[] = {0.1f, 0.1f, 0.6f, 0.9f};
        const std::vector<std::int64_t> included[] = {{0, 3, 0}, {2, 0, 0}, {0, 0, 1}, {5, 0, 0}};
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(c.chain_observer({0, j, 0}), nullptr);
            c.run_done(0, j, tally({5, 0, 0, 0}, {5, 0, 0, 0}, included[j - 1]), {P[j - 1], Q[j - 1]});
        }
        c.chain_observer({1, 0, 0});
        c.run_done(1, 0, tally({0, 0, 0, 0}, {0, 0, 0, 0}), {0.0f, 0.0f});
    }
};

// Two chains whose log-likelihood and baseline mean follow the same cycle
// (mixed by construction) and whose SD sits near 1 in one chain and near 5
// in the other (never mixed): the SD decides the worst values and warnings
// only where the model has it.
TEST_F(ResultsTables, ConvergenceLeavesOutWhatTheModelDoesNotUse) {
    struct Case {
        TraitModel model;
        bool sd_is_parameter;
    };
    for (const Case& c : {Case{TraitModel::normal, true}, Case{TraitModel::bernoulli, false}}) {
        SCOPED_TRACE(c.sd_is_parameter ? "normal" : "bernoulli");
        ConvergenceCollector conv({{"snp1", "snp2", "factor1"}}, 2, 220, {model_terms(c.model)});
        put_state(*m, {}, {0, 0, 0, 0, 0, 0});
        for (int chain = 0; chain < 2; ++chain) {
            SampleObserver* o = conv.chain_observer(StreamKey{0, 0, chain});
            ASSERT_NE(o, nullptr);
            for (int t = 0; t < 220; ++t) {
                m->like = -10.0f - 0.1f * static_cast<float>((t * 7) % 11);
                m->mean[0] = 1.0f + 0.1f * static_cast<float>((t * 3) % 11);
                m->sd = (chain == 0 ? 1.0f : 5.0f) + 0.01f * static_cast<float>(t % 5);
                o->sample(*m, t, true);
            }
        }
        const ConvergenceRow* sd = nullptr;
        for (const ConvergenceRow& r : conv.rows())
            if (r.quantity == "sd") sd = &r;
        ASSERT_NE(sd, nullptr);
        EXPECT_EQ(sd->parameter, c.sd_is_parameter);
        const double worst = conv.worst_rhat(0);
        std::string warnings;
        for (const std::string& w : conv.warnings({"s.dat"})) warnings += w + "\n";
        if (c.sd_is_parameter) {
            EXPECT_GT(sd->rhat, 1.5);  // the chains never meet
            EXPECT_EQ(worst, sd->rhat);
            EXPECT_NE(warnings.find("(sd "), std::string::npos) << warnings;
        } else {
            for (double v : {sd->rhat, sd->ess_bulk, sd->ess_tail, sd->mcse}) EXPECT_TRUE(std::isnan(v));
            // Equal cycles in both chains and both halves: R-hat about 1.
            EXPECT_LT(worst, 1.01);
            EXPECT_GT(conv.worst_ess_bulk(0), 100.0);
            EXPECT_EQ(warnings, "");
        }
    }
}

TEST_F(ResultsTables, InclusionSharesMasksAndThresholdQuantiles) {
    ResultsCollector c(prefix, h.set, {}, studies(2));
    run_job_by_hand(c);
    c.finish();
    const auto rows = read_tsv(prefix + ".inclusion.tsv");
    ASSERT_EQ(rows.size(), 6u);  // 3 parameters for each file
    const Row& snp1 = rows[0];
    EXPECT_EQ(snp1.at("parameter"), "snp1");
    EXPECT_EQ(snp1.at("kind"), "snp");
    EXPECT_DOUBLE_EQ(num(snp1, "inclusion"), 0.4);  // 2 of 5 counted samples
    EXPECT_EQ(snp1.at("occurrences"), "2");
    EXPECT_DOUBLE_EQ(num(snp1, "mask_6"), 1.0);
    EXPECT_DOUBLE_EQ(num(snp1, "mask_1"), 0.0);
    EXPECT_EQ(snp1.at("share_ge"), "NA");
    EXPECT_EQ(snp1.at("threshold_median"), "NA");
    // In one set at sample 30 and in two sets at sample 60.
    const Row& snp2 = rows[1];
    EXPECT_DOUBLE_EQ(num(snp2, "inclusion"), 0.4);
    EXPECT_EQ(snp2.at("occurrences"), "3");
    EXPECT_DOUBLE_EQ(num(snp2, "mask_1"), 1.0);
    // Thresholds 2 and 3; the empty set's -4 and the unflagged 9 do not count.
    const Row& f1 = rows[2];
    EXPECT_EQ(f1.at("parameter"), "factor1");
    EXPECT_EQ(f1.at("index"), "1");
    EXPECT_DOUBLE_EQ(num(f1, "inclusion"), 0.4);
    EXPECT_DOUBLE_EQ(num(f1, "share_ge"), 1.0);
    EXPECT_DOUBLE_EQ(num(f1, "share_le"), 0.0);
    EXPECT_DOUBLE_EQ(num(f1, "threshold_median"), 2.5);
    EXPECT_DOUBLE_EQ(num(f1, "threshold_q025"), 2.025);
    EXPECT_DOUBLE_EQ(num(f1, "threshold_q975"), 2.975);
    EXPECT_EQ(f1.at("mask_3"), "NA");
    // Per-parameter p-values of the runs' counts (of 5): run 0 2, 2, 2;
    // runs 1-4 (0, 3, 0), (2, 0, 0), (0, 0, 1), (5, 0, 0). snp1: runs 2 (a
    // tie) and 4 at or above: 3/5; snp2: run 1: 2/5; factor1: none: 1/5.
    // Each permutation run's smallest count of runs at or above it (itself
    // included): run 1 1 (snp2), run 2 3 (snp1), run 3 2 (factor1), run 4 1
    // (snp1); run 0's counts 3, 2, 1: adjusted (1 + 4)/5, (1 + 3)/5, (1 + 2)/5.
    const double p[] = {0.6, 0.4, 0.2}, adjusted[] = {1.0, 0.8, 0.6};
    // maxT without a prior run: S = logit((c + 1/2) / 6) less its mean over
    // the five runs; logits of c = 0, 1, 2, 3, 5: -2.398, -1.099, -0.336,
    // 0.336, 2.398. S_0 = 0.278, 1.102, 1.389; run maxima 1.775 (snp2),
    // 0.278 (snp1, the counts of run 0: a tie), 0.627 (factor1), 3.012
    // (snp1): snp1 (1 + 4)/5, snp2 and factor1 (1 + 2)/5.
    const double maxt[] = {1.0, 0.6, 0.6};
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(rows[static_cast<std::size_t>(q)].at("permutations"), "4");
        EXPECT_DOUBLE_EQ(num(rows[static_cast<std::size_t>(q)], "p_value_floor"), 0.2);
        EXPECT_DOUBLE_EQ(num(rows[static_cast<std::size_t>(q)], "p_value_global_null"), p[q]);
        EXPECT_DOUBLE_EQ(num(rows[static_cast<std::size_t>(q)], "p_value_minp_weak_fwer"), adjusted[q]);
        EXPECT_DOUBLE_EQ(num(rows[static_cast<std::size_t>(q)], "p_value_maxt_weak_fwer"), maxt[q]);
        EXPECT_EQ(rows[static_cast<std::size_t>(q)].at("bayes_factor"), "NA");  // no prior run
    }
    // The second file counted nothing.
    EXPECT_EQ(rows[3].at("file"), "study2.dat");
    EXPECT_EQ(rows[3].at("inclusion"), "NA");
    EXPECT_EQ(rows[3].at("permutations"), "0");
    EXPECT_EQ(rows[3].at("p_value_global_null"), "NA");
    EXPECT_EQ(rows[3].at("p_value_maxt_weak_fwer"), "NA");
}

// A 0/1 trait with SNP alleles: odds ratios and case fractions from the
// same samples, genotypes by their alleles.
TEST_F(ResultsTables, CaseFractionsOddsRatiosAndGenotypesByAllele) {
    std::vector<StudyInfo> st = studies(1);
    st[0].model = TraitModel::bernoulli;
    st[0].snp_sites = {{"7", 1200, "T", "C"}, {"X", -1, "AG", "A"}};
    ResultsCollector c(prefix, h.set, {}, st);
    // Set against baseline: 0.5 (odds 1) vs 0.25 (odds 1/3), odds ratio 3;
    // 0.75 (odds 3) vs 0.5 (odds 1), 3; 0.625 vs 0.625, 1.
    one_set_run(c, {{0, 6.0f, 1}, {1, 1.0f, 1}}, {{0.5f, 0.25f}, {0.75f, 0.5f}, {0.625f, 0.625f}}, false);
    const auto sets = read_tsv(prefix + ".risksets.tsv");
    ASSERT_EQ(sets.size(), 1u);
    // Odds ratios 3, 3, 1: median 3, interval 1.1 to 3; case fractions
    // 0.5, 0.625, 0.75 and baselines 0.25, 0.5, 0.625 (R's type 7).
    // Code 6 of "7 1200 T C": a2/a1 or a1/a1 (T counted); code 1 of the
    // second: a2/a2.
    expect_row(sets[0], {{{"definition", "snp1=C/T|T/T & snp2=A/A"},
                          {"definition_codes", "snp1=6 & snp2=1"},
                          {"difference", "NA"},
                          {"difference_sd_q975", "NA"}},
                         {{"odds_ratio", 3.0},
                          {"odds_ratio_q025", 1.1},
                          {"odds_ratio_q975", 3.0},
                          {"case_fraction", 0.625},
                          {"case_fraction_q025", 0.50625},
                          {"case_fraction_baseline", 0.5},
                          {"case_fraction_baseline_q975", 0.61875}}});
    const auto inc = read_tsv(prefix + ".inclusion.tsv");
    expect_row(inc[0], {{{"chr", "7"}, {"pos", "1200"}, {"a1", "T"}, {"a2", "C"}}, {}});
    expect_row(inc[1], {{{"chr", "X"}, {"pos", "NA"}, {"a1", "AG"}, {"a2", "A"}}, {}});
    expect_row(inc[2], {{{"chr", "NA"}, {"a1", "NA"}}, {}});  // the factor
}

// The logistic model's means are intercepts, log odds: a set's odds ratio
// against the baseline is exp(alpha_s - alpha_0), in the table and on the
// answer line alike.
TEST_F(ResultsTables, LogisticOddsRatiosFromTheIntercepts) {
    std::vector<StudyInfo> st = studies(1);
    st[0].model = TraitModel::logistic;
    ResultsCollector c(prefix, h.set, {}, st);
    // Set over baseline: ln 3 over 0, odds ratio 3; 0.5 + ln 2 over 0.5, 2;
    // ln 4 - 1 over -1, 4.
    one_set_run(c, {{0, 6.0f, 1}},
                {{std::log(3.0f), 0.0f}, {0.5f + std::log(2.0f), 0.5f}, {std::log(4.0f) - 1.0f, -1.0f}}, true);
    const auto sets = read_tsv(prefix + ".risksets.tsv");
    ASSERT_EQ(sets.size(), 1u);
    // Odds ratios 2, 3, 4: median 3, interval 2.05 to 3.95 (R's type 7);
    // to the float rounding of the intercepts.
    const std::pair<const char*, double> want[] = {
        {"odds_ratio", 3.0}, {"odds_ratio_q025", 2.05}, {"odds_ratio_q975", 3.95}};
    for (const auto& [column, value] : want) EXPECT_NEAR(num(sets[0], column), value, 1e-6 * value) << column;
    EXPECT_EQ(sets[0].at("case_fraction"), "NA");
    const std::vector<std::string> lines = c.end_of_run_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("top: snp1=2|3 in 100 % of samples, odds ratio 3.0 (2.0\u20134.0) (logistic model"),
              std::string::npos)
        << lines[0];
}

// The line said at the end of a run: Q_0 = 0.6 with two of the four
// permutation runs at or above it, p = (1 + 2) / 5; the top definition by
// its text among equal frequencies, its differences 2 and 4 (R's type 7:
// median 3, interval 2.05 to 3.95), in SDs of 2: 1 and 2.
TEST_F(ResultsTables, EndOfRunLinesSayTheAnswerOfEachFile) {
    ResultsCollector c(prefix, h.set, {}, studies(2));
    run_job_by_hand(c);
    c.finish();
    const std::vector<std::string> want = {
        "tovik: study1.dat: P(at least one risk set) = 0.60, permutation p = 0.60 (K = 4); top: snp1=2|3 & "
        "factor1>=2.5 in 40 % of samples, difference from the baseline 3.0 (2.0\u20134.0), 1.5 residual SDs",
        "tovik: study2.dat: P(at least one risk set) = NA: run 0 counted no sample (burn_in, run_time and "
        "sample_rate leave none)"};
    EXPECT_EQ(c.end_of_run_lines(), want);
    const std::string log = read_file(prefix + ".log");
    EXPECT_NE(log.find("result\tNA\tend_of_run\tNA\t" + want[1] + "\t"), std::string::npos) << log;
    // The line without --out says the same of a run 0 without a sample.
    AnswerCollector answers(studies(2), false);
    answers.chain_observer({1, 0, 0});
    answers.run_done(1, 0, tally({0, 0, 0, 0}, {0, 0, 0, 0}), {1.0f, 1.0f});
    EXPECT_EQ(answers.lines(), std::vector<std::string>{want[1]});
}

// The line of a 0/1 trait whose odds ratios reach two digits: odds ratios
// 9.9, 19 and 99 over a baseline of 0.5 (set fractions 9.9/10.9, 0.95 and
// 0.99): median 19, interval 9.9 + 0.05 * 9.1 = 10.355 to 19 + 0.95 * 80 =
// 95 (R's type 7), each written as people write it, without a trailing
// point.
TEST_F(ResultsTables, EndOfRunLineWritesNumbersWithoutATrailingPoint) {
    std::vector<StudyInfo> st = studies(1);
    st[0].model = TraitModel::bernoulli;
    ResultsCollector c(prefix, h.set, {}, st);
    c.start();
    SampleObserver* o = c.chain_observer({0, 0, 0});
    m->binary_trait = 1;
    int t = 10;
    for (const float set : {9.9f / 10.9f, 0.95f, 0.99f}) {
        put_state(*m, {{{{0, 6.0f, 1}}, set}}, {1, 0, 0, 0, 0, 0});
        m->mean[0] = 0.5f;
        o->sample(*m, t += 10, true);
    }
    c.run_done(0, 0, tally({0, 3}, {0, 3}), {1.0f, 1.0f});
    c.finish();
    const std::vector<std::string> want = {
        "tovik: study1.dat: P(at least one risk set) = 1.0 (no permutation run); top: snp1=2|3 in 100 % of "
        "samples, case fraction 0.95 vs 0.50, odds ratio 19 (10\u201395)"};
    EXPECT_EQ(c.end_of_run_lines(), want);
}

// The prior side of the Bayes factors, given by hand: 10 prior samples
// including the parameters 1, 5 and 0 times; run 0 includes each in 2 of 5.
TEST_F(ResultsTables, BayesFactorsFromThePriorRunsCounts) {
    ResultsCollector c(prefix, h.set, {}, studies(2));
    run_job_by_hand(c);
    InclusionSide prior;
    prior.counted = 10;
    prior.included = {1, 5, 0};
    c.set_prior_inclusion(0, prior);
    c.finish();
    const auto rows = read_tsv(prefix + ".inclusion.tsv");
    // Posterior odds 2/3 against prior odds 1/9, 1, and (no prior sample
    // of inclusion: share 0.5 / 11) 1/21.
    const struct {
        double prior, bf;
        const char* bound;
    } want[] = {{0.1, 6.0, "="}, {0.5, 2.0 / 3, "="}, {0.0, (2.0 / 3) * 21, "~"}};
    for (int q = 0; q < 3; ++q) {
        const Row& r = rows[static_cast<std::size_t>(q)];
        SCOPED_TRACE(q);
        EXPECT_DOUBLE_EQ(num(r, "prior_inclusion"), want[q].prior);
        EXPECT_EQ(r.at("prior_samples"), "10");
        EXPECT_NEAR(num(r, "bayes_factor"), want[q].bf, 1e-8);
        EXPECT_EQ(r.at("bayes_factor_bound"), want[q].bound);
        // Without batches (fewer than two) no Monte Carlo error.
        EXPECT_EQ(r.at("log10_bayes_factor_mcse"), "NA");
        // The interval from the counts holds the value.
        EXPECT_LT(num(r, "log10_bayes_factor_q025"), std::log10(want[q].bf));
        EXPECT_GT(num(r, "log10_bayes_factor_q975"), std::log10(want[q].bf));
    }
    EXPECT_EQ(rows[3].at("bayes_factor"), "NA");  // no prior run for the second file
}

// The maxT statistic's prior side is the prior run's: 1, 5 and 0 of 10
// (logits of (c + 1/2) / 11: -1.846, 0, -3.045). Run 0's S: 1.509, -0.336,
// 2.708; the maxima of runs 1 .. 4: 0.647, 1.509 (run 2 has run 0's snp1
// count: a tie), 1.946, 4.244.
TEST_F(ResultsTables, MaxTTakesThePriorRunsSide) {
    ResultsCollector c(prefix, h.set, {}, studies(1));
    run_job_by_hand(c);
    c.set_prior_inclusion(0, InclusionSide{10, {1, 5, 0}, InclusionBatches{0}});
    c.finish();
    const auto rows = read_tsv(prefix + ".inclusion.tsv");
    const double want[] = {4.0 / 5, 1.0, 2.0 / 5};
    for (int q = 0; q < 3; ++q)
        EXPECT_DOUBLE_EQ(num(rows[static_cast<std::size_t>(q)], "p_value_maxt_weak_fwer"), want[q]) << q;
}

TEST_F(ResultsTables, PairsAndRiskSetDefinitions) {
    ResultsCollector c(prefix, h.set, {}, studies(2));
    run_job_by_hand(c);
    c.finish();
    const auto pairs = read_tsv(prefix + ".pairs.tsv");
    ASSERT_EQ(pairs.size(), 1u);  // snp2 never shares a set with another parameter
    EXPECT_EQ(pairs[0].at("parameter_1"), "snp1");
    EXPECT_EQ(pairs[0].at("parameter_2"), "factor1");
    EXPECT_EQ(pairs[0].at("kind_2"), "factor");
    EXPECT_EQ(pairs[0].at("samples"), "2");
    EXPECT_DOUBLE_EQ(num(pairs[0], "probability"), 0.4);

    const auto sets = read_tsv(prefix + ".risksets.tsv");
    ASSERT_EQ(sets.size(), 2u);
    // Equal frequencies: ordered by the definition's text. Set sizes 4 and
    // 2, means 3 and 5, adjusted by 0.5 x the average covariate 4 and 4.5.
    // Against the baseline mean 1 with SD 2: differences 2 and 4, in SDs
    // 1 and 2; the factor's thresholds 2 and 3.
    expect_row(sets[0], {{{"rank", "1"},
                          {"definition", "snp1=2|3 & factor1>=2.5"},
                          {"definition_codes", "snp1=6 & factor1>="},
                          {"threshold_interval", "[2.025, 2.975]"},
                          {"odds_ratio", "NA"},
                          {"case_fraction_baseline", "NA"},
                          {"conditions", "2"},
                          {"occurrences", "2"},
                          {"median_definition", "snp1=6 & factor1>=2.5"}},
                         {{"frequency", 0.4},
                          {"mean_size", 3.0},
                          {"mean", 4.0},
                          {"mean_q025", 3.05},
                          {"mean_q975", 4.95},
                          {"adjusted_mean", 6.125},
                          {"adjusted_mean_q025", 5.05625},
                          {"adjusted_mean_q975", 7.19375},
                          {"difference", 3.0},
                          {"difference_q025", 2.05},
                          {"difference_q975", 3.95},
                          {"difference_sd", 1.5},
                          {"difference_sd_q975", 1.975}}});
    // Two sets of one definition in a sample count once for the frequency:
    // means 2, 2, 4, adjusted 2.5, 2.5, 6.
    expect_row(sets[1], {{{"definition", "snp2=1"}, {"threshold_interval", "NA"}, {"occurrences", "3"}},
                         {{"frequency", 0.4}, {"mean", 8.0 / 3}, {"mean_q975", 3.9}, {"adjusted_mean", 11.0 / 3}}});
}

// The number of tab-separated fields on each line of a file, its header
// first.
std::vector<std::size_t> field_counts(const std::string& path) {
    std::istringstream in(read_file(path));
    std::vector<std::size_t> counts;
    for (std::string line; std::getline(in, line);)
        counts.push_back(1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')));
    return counts;
}

// Each table's header and every row have one field per column: the
// numbers of columns are counted from the format's lists by hand. The rows
// take the branches that write NA: a SNP and a factor, a file that counted
// nothing, a prior side and none, the risk sets of each model, a
// diagnostics row of a quantity the model does not have.
TEST_F(ResultsTables, EveryRowHasOneFieldPerColumn) {
    const auto expect_fields = [](const std::string& path, std::size_t columns, std::size_t min_rows) {
        SCOPED_TRACE(path);
        const std::vector<std::size_t> counts = field_counts(path);
        ASSERT_GT(counts.size(), min_rows);  // the header and the rows that take the branches
        for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(counts[k], columns) << "line " << k + 1;
    };
    {
        SCOPED_TRACE("quantitative, with a prior side for the first file");
        ResultsCollector c(prefix, h.set, {}, studies(2));
        run_job_by_hand(c);
        c.set_prior_inclusion(0, InclusionSide{10, {1, 5, 0}, InclusionBatches{0}});
        c.finish();
        expect_fields(prefix + ".inclusion.tsv", 36, 6);
        expect_fields(prefix + ".pairs.tsv", 8, 1);
        expect_fields(prefix + ".risksets.tsv", 32, 2);
        expect_fields(prefix + ".credible.tsv", 13, 1);
        expect_fields(prefix + ".summary.tsv", 19, 2);
        expect_fields(prefix + ".posterior.tsv", 9, 2);
        expect_fields(prefix + ".individuals.tsv", 6, 2);
    }
    for (const TraitModel model : {TraitModel::bernoulli, TraitModel::logistic}) {
        SCOPED_TRACE(model == TraitModel::logistic ? "logistic" : "bernoulli");
        std::vector<StudyInfo> st = studies(1);
        st[0].model = model;
        const std::string at = prefix + (model == TraitModel::logistic ? "l" : "b");
        Settings set = h.set;
        set.logistic = model == TraitModel::logistic;
        ResultsCollector c(at, set, {}, st);
        one_set_run(c, {{0, 6.0f, 1}, {2, 2.0f, 1}}, {{0.5f, 0.25f}, {0.75f, 0.5f}}, model == TraitModel::logistic);
        expect_fields(at + ".inclusion.tsv", 36, 3);
        expect_fields(at + ".risksets.tsv", 32, 1);
        // The logistic model adds its column.
        expect_fields(at + ".summary.tsv", model == TraitModel::logistic ? 20 : 19, 1);
    }
    {
        SCOPED_TRACE("diagnostics");
        ConvergenceCollector conv({{"snp1", "snp2", "factor1"}}, 1, 8, {model_terms(TraitModel::bernoulli)});
        SampleObserver* o = conv.chain_observer(StreamKey{0, 0, 0});
        ASSERT_NE(o, nullptr);
        for (int t = 0; t < 8; ++t) {
            put_state(*m, t % 2 ? std::vector<SetSpec>{{{{0, 6.0f, 1}}, 2.0f}} : std::vector<SetSpec>{},
                      {t % 2, 0, 0, 0, 0, 0});
            m->like = -10.0f - static_cast<float>(t % 3);
            o->sample(*m, t, true);
        }
        AtomicFile out(prefix + ".diagnostics.tsv");
        conv.write(out, {"s.dat"});
        out.commit();
        expect_fields(prefix + ".diagnostics.tsv", 7, 9);  // 6 quantities and 3 inclusions
    }
}

TEST_F(ResultsTables, SummaryAndPosteriorWithTiesAndWithoutPermutations) {
    ResultsCollector c(prefix, h.set, {}, studies(2));
    run_job_by_hand(c);
    c.set_convergence(0, 1.25, 850.5);
    c.finish();
    const auto sum = read_tsv(prefix + ".summary.tsv");
    ASSERT_EQ(sum.size(), 2u);
    const Row& s = sum[0];
    EXPECT_EQ(s.at("individuals"), "6");
    EXPECT_EQ(s.at("covariates"), "1");
    EXPECT_EQ(s.at("samples"), "5");
    EXPECT_EQ(s.at("p_any"), "0.8");
    EXPECT_EQ(s.at("p_any_nonempty"), "0.6");
    EXPECT_EQ(s.at("permutations"), "4");
    // P_j 0.8 (tie), 0.9, 0.2, 0.8 (tie) against P_0 0.8: one strictly above,
    // three at or above.
    EXPECT_EQ(s.at("legacy_p_value"), "0.25");
    EXPECT_DOUBLE_EQ(num(s, "p_value"), 4.0 / 5);
    // Q_j 0.1, 0.1, 0.6 (tie), 0.9 against Q_0 0.6.
    EXPECT_EQ(s.at("legacy_p_value_nonempty"), "0.25");
    EXPECT_DOUBLE_EQ(num(s, "p_value_nonempty"), 3.0 / 5);
    EXPECT_EQ(s.at("permutation_scheme"), "trait");
    EXPECT_EQ(s.at("rhat_max"), "1.25");
    EXPECT_EQ(s.at("ess_bulk_min"), "850.5");
    const Row& t = sum[1];
    EXPECT_EQ(t.at("samples"), "0");
    EXPECT_EQ(t.at("p_any"), "NA");  // no counted sample: no probability
    EXPECT_EQ(t.at("p_any_nonempty"), "NA");
    EXPECT_EQ(t.at("permutations"), "0");
    EXPECT_EQ(t.at("rhat_max"), "NA");
    for (const char* col : {"legacy_p_value", "legacy_p_value_nonempty", "p_value", "p_value_nonempty"})
        EXPECT_EQ(t.at(col), "NA") << col;

    const auto post = read_tsv(prefix + ".posterior.tsv");
    ASSERT_EQ(post.size(), 4u * 5 + 4);  // every index of 5 runs, then 1 run
    EXPECT_EQ(post[1].at("run"), "0");
    EXPECT_EQ(post[1].at("risk_sets"), "1");
    EXPECT_EQ(post[1].at("count"), "2");
    EXPECT_EQ(post[1].at("p"), "0.4");
    EXPECT_EQ(post[1].at("p_nonempty"), "0.2");
    EXPECT_EQ(post[3].at("p"), "0");  // zeros included
    EXPECT_EQ(post[4].at("run"), "1");
    EXPECT_EQ(post[20].at("file"), "study2.dat");
    EXPECT_EQ(post[20].at("samples"), "0");
    EXPECT_EQ(post[20].at("p"), "NA");  // no counted sample: no share
    EXPECT_EQ(post[20].at("p_nonempty"), "NA");
}

TEST_F(ResultsTables, TraceHasARowPerSamplePointWithAcceptanceSinceTheLast) {
    ResultsCollector c(prefix, h.set, {}, studies(2));
    run_job_by_hand(c);
    c.finish();
    std::vector<std::string> header;
    const auto rows = read_tsv(prefix + ".trace.tsv", &header);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(header[10], "adjust_cov1");
    EXPECT_EQ(header.back(), "accept_missing");
    const char* counted[] = {"0", "1", "1", "1", "1", "1"};
    const char* sets[] = {"1", "1", "2", "1", "0", "2"};
    // Sample 10 has an empty baseline set, as standard output counts it.
    const char* nonempty[] = {"0", "1", "2", "0", "0", "2"};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].at("sweep"), std::to_string(10 * (k + 1)));
        EXPECT_EQ(rows[k].at("counted"), counted[k]);
        EXPECT_EQ(rows[k].at("risk_sets"), sets[k]);
        EXPECT_EQ(rows[k].at("nonempty_risk_sets"), nonempty[k]);
        EXPECT_EQ(rows[k].at("adjust_cov1"), "0.5");
    }
    EXPECT_EQ(rows[0].at("accept_mean"), "0.5");
    EXPECT_EQ(rows[0].at("accept_snp"), "NA");
    EXPECT_EQ(rows[1].at("accept_snp"), "0.25");
    EXPECT_EQ(rows[1].at("accept_mean"), "NA");  // nothing new since sample 10
    EXPECT_EQ(rows[2].at("any_nonempty"), "1");
}

TEST_F(ResultsTables, LogNamesEverySettingAndKeepsTheWarnings) {
    RunInfo run;
    run.arguments = {"--seed", "7", "--out", "a b", "-o", "opt.txt", "x.dat"};
    h.set.theseed = -5;
    ResultsCollector c(prefix, h.set, run, studies(2));
    run_job_by_hand(c);
    c.add_warning("tovik: warning: first\ntovik: warning: second\n");
    c.add_warning("tovik: warning: third");
    c.finish();
    std::map<std::string, std::string> setting, item;
    std::vector<std::string> warnings;
    int settings = 0;
    for (const Row& r : read_tsv(prefix + ".log")) {
        if (r.at("section") == "setting") {
            ++settings;
            setting[r.at("name")] = r.at("line") + ":" + r.at("value");
        } else if (r.at("section") == "warning") {
            warnings.push_back(r.at("value"));
        } else if (r.at("section") == "run") {
            item[r.at("name")] = r.at("value");
        }
    }
    EXPECT_EQ(settings, 29);                     // the 28 lines and range_basis
    EXPECT_EQ(setting["max_risk_sets"], "5:3");  // the line's value, not the slot count
    EXPECT_EQ(setting["burn_in"], "17:50");
    EXPECT_EQ(setting["covariates"], "23:1");
    EXPECT_EQ(setting["range_basis"], "NA:trait");
    EXPECT_EQ(item["command_line"], "--seed 7 --out 'a b' -o opt.txt x.dat");
    EXPECT_EQ(item["seed"], "-5");
    EXPECT_EQ(item["streams"], "classic");
    EXPECT_EQ(item["permutation_scheme"], "trait");
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"tovik: warning: first", "tovik: warning: second", "tovik: warning: third"}));
}

TEST_F(ResultsTables, AdjustedMeansTakeEachSamplesCoefficients) {
    // The same assignment twice (average covariate 4), coefficients 0.5 then 1.
    ModelTally t(ResultsLimits{}, 1);
    for (float coef : {0.5f, 1.0f}) {
        put_state(*m, {{{{0, 6.0f, 1}}, 3.0f}}, {0, 1, 1, 0, 1, 1});
        m->adjust[0] = coef;
        MatrixSampleView view;
        const ChainSample& s = view.of(*m);
        t.add(s, count_members(s));
    }
    ASSERT_EQ(t.definitions().size(), 1u);
    const DefinitionTally& d = t.definitions().begin()->second;
    EXPECT_DOUBLE_EQ(d.adjusted_sum / static_cast<double>(d.occurrences), (5.0 + 7.0) / 2);
    EXPECT_DOUBLE_EQ(d.adjusted.quantiles({0.0})[0], 5.0);
}

// --- atomic writes

TEST_F(ResultsTables, AnUnwritablePrefixFailsBeforeTheRunAndLeavesNothing) {
    ResultsCollector c(h.dir.path() + "/missing/r", h.set, {}, studies(1));
    try {
        c.start();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message.rfind(h.dir.path() + "/missing/r.summary.tsv: cannot write ", 0), 0u) << e.message;
        EXPECT_NE(e.message.find("No such file or directory"), std::string::npos) << e.message;
    }
    EXPECT_THROW(ResultsCollector(h.dir.path() + "/out/", h.set, {}, studies(1)).start(), UserError);
    EXPECT_TRUE(files_in(h.dir.path() + "/out").empty());
}

TEST_F(ResultsTables, AFullDiskLeavesNoFinalNamedTableAndOldTablesAlone) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string pid = std::to_string(getpid());
    h.dir.write("out/r.pairs.tsv", "an earlier table\n");
    // Two cases: the trace's header fails at start, a table's rows at finish.
    for (const char* table : {".trace.tsv", ".summary.tsv"}) {
        std::filesystem::create_symlink("/dev/full", prefix + table + ".tmp." + pid);
        ResultsCollector c(prefix, h.set, {}, studies(2));
        try {
            run_job_by_hand(c);
            // A table of another writer, complete, waits for the others.
            c.add_table(".diagnostics.tsv").write("file_index\n");
            c.finish();
            FAIL() << "no error for " << table;
        } catch (const UserError& e) {
            EXPECT_EQ(e.message.rfind(prefix + table + ": cannot write " + prefix + table + ".tmp." + pid, 0), 0u)
                << e.message;
            EXPECT_NE(e.message.find("No space left on device"), std::string::npos) << e.message;
        }
    }
    // Every temporary removed (the links, not the device), no new table.
    EXPECT_EQ(files_in(h.dir.path() + "/out"), (std::vector<std::string>{"r.pairs.tsv"}));
    EXPECT_EQ(read_file(prefix + ".pairs.tsv"), "an earlier table\n");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(ResultsTables, AFolderAtTheLastFinalNameStopsEveryRename) {
    // The log is renamed last: a folder there would fail after the others.
    h.dir.write("out/r.pairs.tsv", "an earlier table\n");
    std::filesystem::create_directory(prefix + ".log");
    {
        ResultsCollector c(prefix, h.set, {}, studies(2));
        run_job_by_hand(c);
        c.add_table(".diagnostics.tsv").write("file_index\n");
        try {
            c.finish();
            FAIL() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message.rfind(prefix + ".log: cannot write (renaming " + prefix + ".log.tmp.", 0), 0u)
                << e.message;
        }
    }
    EXPECT_EQ(read_file(prefix + ".pairs.tsv"), "an earlier table\n");
    EXPECT_EQ(files_in(h.dir.path() + "/out"), (std::vector<std::string>{"r.log", "r.pairs.tsv"}));
}

TEST_F(ResultsTables, ACollectorDroppedMidRunRemovesItsTemporaries) {
    {
        ResultsCollector c(prefix, h.set, {}, studies(2));
        c.start();
        feed(*c.chain_observer({0, 0, 0}));
        EXPECT_FALSE(files_in(h.dir.path() + "/out").empty());
    }
    EXPECT_TRUE(files_in(h.dir.path() + "/out").empty());
}

// A stop on a signal takes the temporaries' lock and removes them all: tried
// (from another thread) at each rename of the finished tables, it must find
// the lock held by the group of renames, so that no table it removes is
// being renamed and none is renamed after.
TEST_F(ResultsTables, AStopTriedAtEachRenameFindsTheGroupHoldingTheLock) {
    TempFiles temps;
    int renames = 0, stops = 0;
    temps.before_rename = [&](const std::string&) {
        ++renames;
        std::thread([&] {
            const auto lock = temps.try_lock();
            if (lock.owns_lock()) {
                temps.remove_all();
                ++stops;
            }
        }).join();
    };
    ResultsCollector c(prefix, h.set, {}, studies(2), ResultsLimits{}, &temps);
    run_job_by_hand(c);
    EXPECT_NO_THROW(c.finish());
    EXPECT_EQ(stops, 0) << "of " << renames << " renames";
    EXPECT_TRUE(temps.complete());
    EXPECT_EQ(
        files_in(h.dir.path() + "/out"),
        (std::vector<std::string>{"r.credible.tsv", "r.inclusion.tsv", "r.individuals.tsv", "r.log", "r.pairs.tsv",
                                  "r.posterior.tsv", "r.risksets.tsv", "r.summary.tsv", "r.trace.tsv"}));
}

// --- a whole job

std::string study_text(int n, int seed) {
    std::ostringstream d;
    unsigned x = static_cast<unsigned>(seed);
    auto next = [&] { return (x = x * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < n; ++i) {
        const int g = 1 + static_cast<int>(next() % 3);
        d << (g == 3 ? 5 : 1) + static_cast<int>(next() % 100) / 100.0;
        d << ' ' << g << ' ' << 1 + next() % 3 << ' ' << 1 + next() % 3;
        d << ' ' << next() % 10 << ' ' << next() % 10 << '\n';
    }
    return d.str();
}

TEST(ResultsJob, TablesAgreeWithStandardOutputAndTheTrace) {
    Harness h;
    h.set = small_settings(40, 3, 2);
    h.set.nr_permutations = 3;
    const std::vector<std::string> files = {h.dir.write("a.dat", study_text(40, 1)),
                                            h.dir.write("b.dat", study_text(40, 2))};
    JobSettings job;
    job.seed = 11;
    job.threads = 2;
    job.chains = 2;
    RunInfo run;
    run.per_run_streams = true;
    run.threads = 2;
    run.chains = 2;
    const std::string prefix = h.dir.path() + "/job";
    ResultsCollector c(prefix, h.set, run, studies_from_settings(files, h.set));
    c.start();
    // Progress lines from the worker threads too, beside the collector.
    std::ostringstream progress_text;
    ProgressReporter progress(progress_text, {2, 4, 2, h.set.runtime, true, false});
    ObserverList observers;
    observers.add(&c);
    observers.add(&progress);
    const PermutationSummary last = run_job(h.set, files, job, h.con, &observers);
    progress.finish();
    c.finish();
    EXPECT_NE(progress_text.str().find("\rtovik: file 2 of 2, run 4 of 4, sweep 100 of 100"), std::string::npos);

    // Standard output's P(nm>0) lines of the two runs 0, in order.
    std::vector<std::string> printed;
    std::istringstream out(h.out.str());
    for (std::string line; std::getline(out, line);)
        if (line.rfind("# P(nm>0)= ", 0) == 0) printed.push_back(line.substr(11));
    ASSERT_EQ(printed.size(), 2u);
    const auto sum = read_tsv(prefix + ".summary.tsv");
    ASSERT_EQ(sum.size(), 2u);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(sum[f].at("p_any") + " " + sum[f].at("p_any_nonempty"), printed[f]);
        EXPECT_EQ(sum[f].at("samples"), "10");  // sweeps 60 .. 100, two chains
    }
    std::ostringstream legacy;
    legacy << static_cast<float>(last.above) / 3.0f;
    EXPECT_EQ(sum[1].at("legacy_p_value"), legacy.str());

    // Sample points 10 .. 100 of every chain of both runs 0, in order; the
    // counted rows give P(nm>0) again.
    const auto trace = read_tsv(prefix + ".trace.tsv");
    ASSERT_EQ(trace.size(), 2u * 2 * 10);
    for (std::size_t k = 0; k < trace.size(); ++k) {
        EXPECT_EQ(trace[k].at("file_index"), std::to_string(k / 20 + 1));
        EXPECT_EQ(trace[k].at("chain"), std::to_string(k / 10 % 2));
        EXPECT_EQ(trace[k].at("sweep"), std::to_string(10 * (k % 10 + 1)));
    }
    for (int f = 0; f < 2; ++f) {
        int any = 0, nonempty = 0;
        for (int k = 20 * f; k < 20 * f + 20; ++k)
            if (trace[static_cast<std::size_t>(k)].at("counted") == "1") {
                any += num(trace[static_cast<std::size_t>(k)], "risk_sets") > 0;
                nonempty += num(trace[static_cast<std::size_t>(k)], "any_nonempty") > 0;
            }
        EXPECT_FLOAT_EQ(static_cast<float>(num(sum[f], "p_any")), 1.0f - static_cast<float>(10 - any) / 10.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(num(sum[f], "p_any_nonempty")),
                        1.0f - static_cast<float>(10 - nonempty) / 10.0f);
    }
    EXPECT_EQ(read_tsv(prefix + ".posterior.tsv").size(), 2u * 4 * 4);
    EXPECT_EQ(read_tsv(prefix + ".inclusion.tsv").size(), 2u * 5);

    // As R reads them, when R is there.
    if (std::system("Rscript --version > /dev/null 2>&1") != 0) return;
    const std::string script = h.dir.write(
        "read.R",
        "p <- commandArgs(TRUE)[1]\n"
        "n <- sapply(c('log','summary.tsv','posterior.tsv','inclusion.tsv','pairs.tsv','risksets.tsv','trace.tsv'),\n"
        "  function(s) nrow(read.delim(paste0(p, '.', s))))\n"
        "tr <- read.delim(paste0(p, '.trace.tsv'))\n"
        "# A column that is NA throughout (a move never proposed) reads as logical;\n"
        "# coda takes the numeric matrix.\n"
        "stopifnot(all(sapply(tr, function(x) is.numeric(x) || all(is.na(x)))), is.numeric(as.matrix(tr)))\n"
        "stopifnot(n[['trace.tsv']] == 40, n[['summary.tsv']] == 2, n[['posterior.tsv']] == 32)\n"
        "if (requireNamespace('coda', quietly = TRUE)) stopifnot(coda::niter(coda::mcmc(as.matrix(tr))) == 40)\n"
        "cat('ok\\n')\n");
    const std::string log = h.dir.path() + "/R.out";
    EXPECT_EQ(std::system(("Rscript " + script + " " + prefix + " > " + log + " 2>&1").c_str()), 0) << read_file(log);
}

}  // namespace
}  // namespace tovik::testing

namespace tovik::testing {
namespace {

// Every column of the inclusion and risk-set tables is in the format
// document (mask_2 ... mask_6 as the range mask_1 ... mask_7).
TEST(ResultsFormat, EveryColumnIsDocumented) {
    const std::string doc = read_file(std::string(TOVIK_SOURCE_DIR) + "/docs/results-format.md");
    for (const std::string& header : {inclusion_header(), risksets_header(), credible_header()}) {
        std::istringstream names(header.substr(0, header.size() - 1));
        for (std::string name; std::getline(names, name, '\t');) {
            if (name.rfind("mask_", 0) == 0 && name != "mask_1" && name != "mask_7") continue;
            EXPECT_NE(doc.find("`" + name + "`"), std::string::npos) << name;
        }
    }
}

}  // namespace
}  // namespace tovik::testing

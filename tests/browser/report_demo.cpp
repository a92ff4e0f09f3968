// Writes a hand-made set of --out tables for two studies under PREFIX (in
// the form of docs/results-format.md) and the HTML report built from them:
//   tovik_report_demo PREFIX
// The first study has 3 chains, 20 permutation runs and convergence
// diagnostics; the second one chain, no permutation and few parameters. The
// numbers are made up (a fixed-seed generator), shaped like a real run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "html/report.hpp"
#include "util/console.hpp"

namespace {

// xorshift64*, so the demo does not depend on the sampler's generator.
struct Noise {
    // Must start nonzero: the shifts and xors turn 0 into 0, and uniform() would then return 0
    // forever.
    std::uint64_t s;
    double uniform() {
        s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
        // The product is only the output; the state keeps the unmultiplied value. Dropping 11 of
        // the 64 bits leaves 53, which a double holds exactly, and dividing by 2^53 gives a value
        // in [0, 1).
        return static_cast<double>((s * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
    }
    // Box-Muller with the cosine branch only, so each normal value costs two uniform draws.
    // uniform() can return 0 but not 1, so 1 - uniform() keeps the logarithm away from 0.
    double normal() { return std::sqrt(-2 * std::log(1 - uniform())) * std::cos(6.283185307179586 * uniform()); }
};

// Turns a failed open into a UserError, which main() reports with the path and exit status 255;
// the writers need no check of their own after calling this.
std::ofstream open(const std::string& path) {
    std::ofstream f(path);
    if (!f) throw tovik::UserError{path + ": cannot write"};
    return f;
}

// One made-up data file, from which all the tables take their sizes, so that counts in one table
// agree with those in another. names must hold snps + factors entries, because the position alone
// decides whether an entry is written as a SNP or as a factor.
struct Study {
    int index;
    std::string file;
    int individuals, snps, factors, covariates;
    // points is the number of trace rows per chain, 20 sweeps apart. The first 300 are burn-in, so
    // it must be above 300 for any sample to be counted.
    int max_sets, permutations, chains, points;
    std::vector<std::string> names;  // SNPs, then factors
    // Inclusion probabilities parallel to names: entry i belongs to names[i].
    std::vector<double> inclusion;
};

// The two studies take opposite branches in the writers: the second has no permutation, one chain
// and no covariate, which gives NA columns and no diagnostics rows. write_tables() reads names[0]
// to names[2] and names[snps], so a new study needs at least three names and one factor.
std::vector<Study> studies() {
    return {
        {1,
         "study_a.dat",
         2000,
         8,
         2,
         1,
         4,
         20,
         3,
         1500,
         {"rs1042522", "rs1801133", "rs4680", "rs6265", "rs53576", "rs25531", "rs7412", "rs429358", "smoking", "bmi"},
         {0.81, 0.07, 0.66, 0.04, 0.11, 0.02, 0.03, 0.09, 0.58, 0.12}},
        {2, "binary_b.dat", 400, 3, 1, 0, 3, 0, 1, 400, {"snp1", "snp2", "snp3", "factor1"}, {0.35, 0.3, 0.05, 0.2}}};
}

// Run facts, settings, file facts and warnings share one six-column table. The first column tells
// them apart, and a column that does not apply to a row holds NA.
void write_log(const std::string& prefix, const std::vector<Study>& all) {
    auto f = open(prefix + ".log");
    f << "section\tfile_index\tname\tline\tvalue\tmeaning\n";
    const char* run[][2] = {
        {"version", "1.0.0"},
        {"command_line", "--seed 7 --chains 3 --out demo --report -o demo.opt study_a.dat binary_b.dat"},
        {"working_directory", "/home/user/analysis"},
        {"prefix", "demo"},
        {"seed", "7"},
        {"streams", "per-run"},
        {"threads", "4"},
        {"chains", "3"},
        {"permutation_scheme", "trait"},
        {"start_time", "2026-12-22T08:01:02+0100"},
        {"end_time", "2026-12-22T08:03:19+0100"},
        {"wall_seconds", "137"}};
    for (const auto& r : run) f << "run\tNA\t" << r[0] << "\tNA\t" << r[1] << "\tNA\n";
    const char* settings[][3] = {
        {"individuals", "2000", "data lines per data file"},
        {"snps", "8", "SNP columns"},
        {"factors", "2", "environmental-factor columns"},
        {"unused", "0", "no effect"},
        {"max_risk_sets", "4", "maximum number of risk sets besides the baseline set"},
        {"min_risk_sets", "0", "minimum number of risk sets besides the baseline set"},
        {"max_conditions", "3", "maximum number of conditions in one risk set"},
        {"min_conditions", "1", "minimum number of conditions (header only)"},
        {"conditions_prior", "0.5", "prior parameter of the number of conditions"},
        {"risk_sets_prior", "0.5", "prior parameter of the number of risk sets"},
        {"max_sd", "10", "maximum residual standard deviation"},
        {"kappa_multiplier", "1", "multiplier of the prior precision of the means"},
        {"use_midrange", "1", "1: prior of the means centred on the trait midrange, 0: on the trait mean"},
        {"start_sd", "0", "starting standard deviation (0: drawn per run)"},
        {"print_level", "0", "optional standard-output lines"},
        {"run_time", "30000", "last sweep of a run"},
        {"burn_in", "6000", "samples after this sweep are counted"},
        {"sample_rate", "20", "sweeps between samples"},
        {"mean_update_ratio", "5", "SD-and-mean update pairs per sweep"},
        {"binary_trait", "0", "1: 0/1 trait, Bernoulli likelihood"},
        {"permutations", "20", "permutation runs after the unpermuted run"},
        {"higher_mean", "0", "risk-set means at or above the baseline mean"},
        {"covariates", "1", "adjustment covariates (last columns)"},
        {"range_low", "0", "fixed trait range, low end"},
        {"range_high", "0", "fixed trait range, high end"},
        {"range_coverage", "0.95", "central fraction of trait values that sets the range"},
        {"use_missing_file", "0", "read the missing-genotype file"},
        {"missing_threshold", "0.9", "probability above which the file fixes a genotype"}};
    int line = 1;
    for (const auto& s : settings)
        f << "setting\tNA\t" << s[0] << '\t' << line++ << '\t' << s[1] << '\t' << s[2] << '\n';
    for (const Study& s : all) {
        f << "file\t" << s.index << "\tname\tNA\t" << s.file << "\tNA\n";
        f << "file\t" << s.index << "\tdistinct_definitions\tNA\t" << 37 * s.index << "\tNA\n";
    }
    f << "warning\tNA\tstderr\tNA\ttovik: binary_b.dat: a binary trait ignores its covariates\tNA\n";
}

void write_tables(const std::string& prefix, const std::vector<Study>& all) {
    // The fixed seed makes repeated runs write the same tables. Only the shifts of the permuted
    // runs draw from this generator.
    Noise noise{0x9E3779B97F4A7C15ULL};
    auto summary = open(prefix + ".summary.tsv");
    auto posterior = open(prefix + ".posterior.tsv");
    auto inclusion = open(prefix + ".inclusion.tsv");
    auto pairs = open(prefix + ".pairs.tsv");
    auto risksets = open(prefix + ".risksets.tsv");
    auto diagnostics = open(prefix + ".diagnostics.tsv");
    summary << "file_index\tfile\tindividuals\tsnps\tfactors\tcovariates\tsamples\tp_any\tp_any_nonempty\tpermutations"
               "\tlegacy_p_value\tlegacy_p_value_nonempty\tp_value\tp_value_nonempty\trhat_max\tess_bulk_min\n";
    posterior << "file_index\tfile\trun\trisk_sets\tsamples\tcount\tcount_nonempty\tp\tp_nonempty\n";
    inclusion << "file_index\tfile\tparameter\tkind\tindex\tinclusion\toccurrences\tmask_1\tmask_2\tmask_3\tmask_4"
                 "\tmask_5\tmask_6\tmask_7\tshare_ge\tshare_le\tthreshold_median\tthreshold_q025\tthreshold_q975"
                 "\tthreshold_values\n";
    pairs << "file_index\tfile\tparameter_1\tkind_1\tparameter_2\tkind_2\tsamples\tprobability\n";
    risksets << "file_index\tfile\trank\tdefinition\tconditions\tfrequency\toccurrences\tmean_size\tmean\tmean_q025"
                "\tmean_q975\tadjusted_mean\tadjusted_mean_q025\tadjusted_mean_q975\tmedian_definition\n";
    diagnostics << "file_index\tfile\tquantity\trhat\tess_bulk\tess_tail\tmcse\n";
    for (const Study& s : all) {
        // Samples over all chains after the 300 burn-in points: 3 * (1500 - 300) = 3600 for the
        // first study and 1 * (400 - 300) = 100 for the second. This matches the rows that
        // write_trace() marks as counted.
        const int samples = s.chains * (s.points - 300);
        // Run 0 puts most of its weight on one or two risk sets; permuted
        // runs on none.
        std::vector<std::vector<int>> counts(static_cast<std::size_t>(s.permutations + 1));
        for (int run = 0; run <= s.permutations; ++run) {
            // Centre of a bell-shaped weight exp(-(k - shift)^2) over the number of risk sets k.
            // At 1.4 the weights for k = 0, 1, 2 are about 0.14, 0.85 and 0.70, so some 92% of the
            // samples have a risk set. A permuted run has its centre in [0, 0.3), which leaves k =
            // 0 the heaviest and that share at roughly 28 to 42%.
            const double shift = run == 0 ? 1.4 : 0.3 * noise.uniform();
            double total = 0;
            std::vector<double> w;
            // emplace_back returns a reference to the new element, so the weight is stored and
            // added to the total in one step.
            for (int k = 0; k <= s.max_sets; ++k) total += w.emplace_back(std::exp(-std::pow(k - shift, 2)));
            int left = samples;
            for (int k = 0; k <= s.max_sets; ++k) {
                // Truncation rounds each count down, so the last k takes whatever is left. The
                // counts of a run therefore add up to samples exactly, and the remainder cannot go
                // negative.
                const int c =
                    k == s.max_sets ? left : static_cast<int>(samples * w[static_cast<std::size_t>(k)] / total);
                counts[static_cast<std::size_t>(run)].push_back(c);
                left -= c;
            }
        }
        // Share of a run's samples with at least one risk set, that is, all but those counted
        // under k = 0.
        const auto p_any = [&](int run) { return 1 - counts[static_cast<std::size_t>(run)][0] / double(samples); };
        // Permuted runs whose share is above, or at least equal to, that of run 0. The legacy
        // p-value divides the strict count by the permutations; the other adds one to both count
        // and divisor, so it cannot be 0. With none of the 20 runs reaching run 0, they are 0 / 20
        // = 0 and 1 / 21, about 0.048.
        int larger = 0, at_least = 0;
        for (int j = 1; j <= s.permutations; ++j) larger += p_any(j) > p_any(0), at_least += p_any(j) >= p_any(0);
        summary << s.index << '\t' << s.file << '\t' << s.individuals << '\t' << s.snps << '\t' << s.factors << '\t'
                << s.covariates << '\t' << samples << '\t' << p_any(0) << '\t' << p_any(0) * 0.97 << '\t'
                << s.permutations << '\t';
        // Without permutations the legacy quotient would be 0 / 0, so all four p-value columns are
        // NA.
        if (s.permutations > 0)
            summary << larger / double(s.permutations) << '\t' << larger / double(s.permutations) << '\t'
                    << (1 + at_least) / double(1 + s.permutations) << '\t'
                    << (1 + at_least) / double(1 + s.permutations);
        else summary << "NA\tNA\tNA\tNA";
        // These repeat the largest rhat (1.013, of risk_sets) and the smallest bulk ESS (352, of
        // any_nonempty) from the diagnostics rows below, so the values must be changed together.
        summary << '\t' << (s.chains > 1 ? "1.013\t352" : "NA\tNA") << '\n';
        for (int run = 0; run <= s.permutations; ++run)
            for (int k = 0; k <= s.max_sets; ++k) {
                const int c = counts[static_cast<std::size_t>(run)][static_cast<std::size_t>(k)];
                // Integer division: a count below 30 is the same in both columns.
                const int cn = k == 0 ? c + c / 30 : c - c / 30;
                posterior << s.index << '\t' << s.file << '\t' << run << '\t' << k << '\t' << samples << '\t' << c
                          << '\t' << cn << '\t' << c / double(samples) << '\t' << cn / double(samples) << '\n';
            }
        for (std::size_t i = 0; i < s.names.size(); ++i) {
            const bool snp = static_cast<int>(i) < s.snps;
            // Numbered from 1 within each kind: in the first study smoking is entry 8 of names,
            // after 8 SNPs, and becomes factor 1.
            const int index = snp ? static_cast<int>(i) + 1 : static_cast<int>(i) - s.snps + 1;
            const double inc = s.inclusion[i];
            inclusion << s.index << '\t' << s.file << '\t' << s.names[i] << '\t' << (snp ? "snp" : "factor") << '\t'
                      << index << '\t' << inc << '\t' << static_cast<int>(inc * samples * 1.1);
            // A SNP fills the seven mask columns, whose shares add up to 1, and has NA in the six
            // threshold columns; a factor does the reverse. Both branches must write 13 fields to
            // stay in line with the header.
            if (snp) inclusion << "\t0.05\t0.1\t0.05\t0\t0.1\t0.65\t0.05\tNA\tNA\tNA\tNA\tNA\tNA\n";
            else
                inclusion << "\tNA\tNA\tNA\tNA\tNA\tNA\tNA\t0.9\t0.1\t" << 5.2 + static_cast<double>(i) << '\t'
                          << 3.9 + static_cast<double>(i) << '\t' << 6.8 + static_cast<double>(i) << "\t1000\n";
        }
        // Starting b after a lists each unordered pair once and no parameter with itself.
        for (std::size_t a = 0; a < s.names.size(); ++a)
            for (std::size_t b = a + 1; b < s.names.size(); ++b) {
                const double p = s.inclusion[a] * s.inclusion[b] * 0.8;
                // Drops rare pairs: 0.07 * 0.04 * 0.8 = 0.00224 is left out, while 0.81 * 0.66 *
                // 0.8 = 0.42768 stays and gives 1539 of 3600 samples.
                if (p < 0.01) continue;
                pairs << s.index << '\t' << s.file << '\t' << s.names[a] << "\tsnp\t" << s.names[b] << "\tsnp\t"
                      << static_cast<int>(p * samples) << '\t' << p << '\n';
            }
        const std::string f1 = s.names[static_cast<std::size_t>(s.snps)];
        // Each entry is a definition and its form with the median threshold filled in. The two are
        // equal where no factor takes part, since only factor conditions have a threshold.
        const std::vector<std::pair<std::string, std::string>> defs = {
            {s.names[0] + "=6 & " + f1 + ">=", s.names[0] + "=6 & " + f1 + ">=5.21"},
            {s.names[0] + "=6", s.names[0] + "=6"},
            {s.names[2] + "=1 & " + f1 + "<=", s.names[2] + "=1 & " + f1 + "<=3.8"},
            {s.names[1] + "=5", s.names[1] + "=5"},
            {s.names[0] + "=7 & " + s.names[2] + "=3", s.names[0] + "=7 & " + s.names[2] + "=3"}};
        for (std::size_t r = 0; r < defs.size(); ++r) {
            // Falls with the square of the rank (0.7, 0.175, 0.078, ...), so the rows are already
            // in order of frequency.
            const double freq = 0.7 / static_cast<double>((r + 1) * (r + 1));
            // The condition count comes from the position, not the text: 2 for even r and 1 for
            // odd r. The definitions above must keep alternating between two conditions and one.
            risksets << s.index << '\t' << s.file << '\t' << r + 1 << '\t' << defs[r].first << '\t' << 1 + (r % 2 == 0)
                     << '\t' << freq << '\t' << static_cast<int>(freq * samples) << '\t' << 180 + 40 * r << '\t'
                     << 12.1 + 0.2 * static_cast<double>(r) << '\t' << 11.6 << '\t' << 12.7 << '\t' << 12.0 << '\t'
                     << 11.5 << '\t' << 12.6 << '\t' << defs[r].second << '\n';
        }
        if (s.chains > 1)
            for (const char* q : {"log_likelihood", "sd", "risk_sets", "any_nonempty"})
                diagnostics << s.index << '\t' << s.file << '\t' << q << '\t'
                            << (std::string(q) == "risk_sets" ? 1.013 : 1.002) << '\t'
                            << (std::string(q) == "any_nonempty" ? 352 : 1180) << '\t' << 960 << '\t' << 0.012 << '\n';
    }
}

void write_trace(const std::string& prefix, const std::vector<Study>& all) {
    // Separate from the generator in write_tables(), so a change to the tables leaves the trace as
    // it was. One sequence runs through all studies and chains, so a change to one chain's draws
    // alters those after it.
    Noise noise{12345};
    auto f = open(prefix + ".trace.tsv");
    f << "file_index\tchain\tsweep\tcounted\tlog_likelihood\tsd\tbaseline_mean\trisk_sets\tnonempty_risk_sets"
         "\tany_nonempty\taccept_snp\taccept_factor\taccept_activation\taccept_swap\taccept_birth\taccept_death"
         "\taccept_mean\taccept_sd\taccept_adjustment\taccept_missing\n";
    for (const Study& s : all)
        for (int c = 0; c < s.chains; ++c) {
            // The chains start apart, at -4000, -4600 and -5200 with SDs of 3, 4 and 5, so that
            // the trace shows them coming together during burn-in.
            double like = -4000 - 600 * c, sd = 3 + c, level = 0;
            int sets = c % 3;
            for (int i = 1; i <= s.points; ++i) {
                // Matches the logged settings for the first study: every 20th sweep is sampled,
                // point 300 is sweep 6000, the end of burn-in, and point 1500 is sweep 30000, the
                // end of the run.
                const int sweep = 20 * i;
                level = 0.9 * level + noise.normal();
                // Each point closes 2% of the gap to -2710. After 300 points 0.98^300, about
                // 0.002, of the starting gap is left, so even the lowest start is within a few
                // units when counting begins, apart from the noise.
                like += 0.02 * (-2710 - like) + 3 * noise.normal();
                sd += 0.03 * (1.52 - sd) + 0.004 * noise.normal();
                // In about 4% of the points the number of risk sets moves by one, and the clamp
                // keeps it within 0 and max_sets. The direction is drawn only when a move happens.
                if (noise.uniform() < 0.04) sets = std::clamp(sets + (noise.uniform() < 0.5 ? -1 : 1), 0, s.max_sets);
                // After point 100 a chain with no risk set returns to one with probability a half
                // per point, so stretches at 0 stay short.
                if (i > 100 && sets == 0 && noise.uniform() < 0.5) sets = 1;
                // level, a slowly wandering term, is added only on output; fed back into like it
                // would be pulled away with the rest of the gap.
                f << s.index << '\t' << c << '\t' << sweep << '\t' << (sweep > 6000) << '\t' << like + 2 * level << '\t'
                  << sd << '\t' << 11.2 << '\t' << sets << '\t' << sets << '\t' << (sets > 0) << '\t'
                  << 0.3 + 0.05 * noise.uniform() << '\t' << 0.45 << '\t' << 0.12 << '\t' << 0.08 << '\t' << 0.021
                  << '\t' << 0.019 << '\t' << 0.52 << '\t' << 0.61 << '\t' << (s.covariates ? "0.55" : "NA")
                  << "\tNA\n";
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tovik_report_demo PREFIX\n";
        return 2;
    }
    try {
        const auto all = studies();
        write_log(argv[1], all);
        write_tables(argv[1], all);
        write_trace(argv[1], all);
        // Each writer's streams are closed when it returns, so the tables are fully written before
        // the report is built from them.
        tovik::write_html_report(argv[1]);
    } catch (const tovik::UserError& e) {
        std::cerr << "tovik: " << e.message << '\n';
        return 255;
    }
    return 0;
}

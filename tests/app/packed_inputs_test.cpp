// A fast job on PLINK or VCF inputs reads the genotypes packed: the record
// keeps no SNP column (only the trait, factors and covariates), and the
// job's output, warnings included, is byte for byte that of the same fast
// job on a whole record of the same inputs, with and without missing calls,
// probabilities, permutations, chains and threads.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/error_stream.hpp"
#include "app/settings_in_force.hpp"
#include "io/packed_study.hpp"
#include "run/fast_run.hpp"
#include "run/job.hpp"
#include "study_files.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

using namespace study_files;

struct Output {
    std::string reading, out, err;
};

// Resolves `args` as the driver does (the study read whole for the classic
// sampler, packed for the fast one) and runs the job with the fast sampler.
Output run_fast(std::vector<std::string> args, const std::string& reading_sampler, int threads, int chains,
                PermutationScheme permute, bool informed, SettingsInForce* kept = nullptr) {
    args.insert(args.begin(), {"--sampler", reading_sampler});
    std::ostringstream read_out, read_err, out, err;
    ErrorStream lines(read_err, false);
    std::ostream warn(&lines);
    Console read_con(read_out, nullptr, warn);
    SettingsInForce in = resolve_settings(parse_command_line(args), read_con, lines);
    warn.flush();
    in.set.theseed = 11;
    JobSettings job;
    job.seed = 11;
    job.threads = threads;
    job.chains = chains;
    job.permute = permute;
    job.sampler = JobSettings::Sampler::fast;
    job.informed = informed;
    Console con(out, nullptr, err);
    run_job(in.set, in.la.data_files, job, con);
    // Then a second job on the same study, as the --out tables' prior side
    // runs one: the packed genotypes serve it too.
    Settings prior = in.set;
    prior.prior_only = true;
    prior.nr_permutations = 0;
    run_job(prior, in.la.data_files, job, con);
    if (kept) *kept = std::move(in);
    return {read_err.str(), out.str(), err.str()};
}

struct Case {
    const char* name;
    bool vcf;
    std::vector<std::string> sets;  // --set NAME=VALUE
    int chains;
    PermutationScheme permute;
    bool informed;
    bool gp = false;  // --gp: every VCF call with a GP from it
};

TEST(PackedInputs, FastJobsGiveTheOutputOfTheWholeRecord) {
    const int n = 75, snps = 9;
    const Case cases[] = {
        {"plink, missing calls imputed, permutations", false, {"print_level=1"}, 1, PermutationScheme::Trait, false},
        {"plink, use_missing_file without probabilities",
         false,
         {"use_missing_file=1"},
         2,
         PermutationScheme::Trait,
         false},
        {"plink, residual permutations, informed", false, {}, 1, PermutationScheme::Residuals, true},
        // The range basis is adjusted for study inputs with covariates: each
        // drawn trait's priors come from the light record's covariates.
        {"plink, null-model draws, informed", false, {}, 1, PermutationScheme::NullModel, true},
        {"vcf with probabilities, chains", true, {}, 2, PermutationScheme::Trait, false},
        {"vcf, the threshold fixes cells",
         true,
         {"missing_threshold=0.45", "print_level=3"},
         1,
         PermutationScheme::Trait,
         false},
        {"vcf, calls from GP", true, {}, 1, PermutationScheme::Trait, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.vcf && !io::vcf_supported()) continue;
        TempDir dir;
        io::InputOptions o;
        use_genotypes(dir, c.vcf, n, snps, o);
        use_tables(dir, n, o);
        std::vector<std::string> args = {c.vcf ? "--vcf" : "--bfile",
                                         c.vcf ? o.vcf : o.bfile,
                                         "--pheno",
                                         o.pheno,
                                         "--env",
                                         o.env,
                                         "--covar",
                                         o.covar};
        for (const std::string& s : std::vector<std::string>{"run_time=300", "burn_in=100", "permutations=3"})
            args.insert(args.end(), {"--set", s});
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        if (c.gp) args.push_back("--gp");

        SettingsInForce light;
        const Output packed = run_fast(args, "fast", 1, c.chains, c.permute, c.informed, &light);
        const Output whole = run_fast(args, "classic", 1, c.chains, c.permute, c.informed);
        EXPECT_EQ(packed.reading, whole.reading);
        EXPECT_EQ(packed.out, whole.out);
        EXPECT_EQ(packed.err, whole.err);
        EXPECT_NE(packed.out.find("# sampler: fast"), std::string::npos);
        // The same bytes on threads.
        const Output threaded = run_fast(args, "fast", 3, c.chains, c.permute, c.informed);
        EXPECT_EQ(threaded.out, whole.out);
        EXPECT_EQ(threaded.err, whole.err);

        // The light record: the trait, two factors and a covariate per
        // individual, no SNP column; the genotypes were taken by the study.
        const Settings& set = light.set;
        ASSERT_TRUE(set.prepared && set.prepared->genotypes_packed());
        EXPECT_EQ(set.prepared->columns.size(), 4u);
        EXPECT_EQ(set.nr_snp, c.vcf ? snps - 1 : snps);  // the VCF's multiallelic site is left out
        Harness h;
        Matrix m(0, h.rg, set, h.con);
        m.make_from_settings();
        EXPECT_FALSE(m.holds_genotypes());
        const auto ind = static_cast<std::size_t>(set.nr_individuals);
        EXPECT_EQ(m.data_bytes(), 4 * ind * sizeof(float));
        // The fast study shares the reading's codes: 2 bits a genotype, held
        // once (but where the threshold fixes cells: a copy then).
        FastStudies studies;
        const auto fs = studies.get(0, 0, m);
        const io::PackedGenotypes& g = set.prepared->packed->genotypes;
        EXPECT_EQ(&fs->genotypes() == &g, c.sets.empty() || c.sets[0] != "missing_threshold=0.45");
        EXPECT_EQ(g.bytes(), static_cast<std::size_t>(set.nr_snp) * 8 * ((ind + 31) / 32));
    }
}

}  // namespace
}  // namespace tovik::testing

// One simulated study in the three forms: PLINK and VCF (with their
// tables) must give the very floats that the text data file and the
// missing-genotype file give, read here as tovik's text reader reads them.
// Then the matching of individuals across files and the SNP-count warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "simulate/simulate.hpp"
#include "support.hpp"
#include "util/text.hpp"

namespace tovik::io {
namespace {

// Comparing bit patterns is stricter than comparing floats: 0 and -0 differ, and a NaN equals the
// same NaN. It also rules out any tolerance for rounding.
std::vector<std::uint32_t> bits(const std::vector<float>& column) {
    std::vector<std::uint32_t> out;
    for (float v : column) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

// The newline that ends the text adds no empty last line, so the number of lines is the number of
// rows; blank lines within the text are kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The text form as the data-file and missing-genotype readers take it:
// pieces between blanks, each C atof rounded to float.
struct TextForm {
    // Indexed by column, then by individual: the trait is column 0 and SNP s is column 1 + s, the
    // layout of StudyInput::columns.
    std::vector<std::vector<float>> columns;
    std::vector<MissingCell> missing;
};

// The caller must give the number of columns, as the data file has no header to take it from. Each
// line is one individual and adds one value to every column.
TextForm read_text_form(const std::string& prefix, std::size_t nr_columns) {
    TextForm t;
    t.columns.resize(nr_columns);
    std::vector<std::string_view> pieces;
    for (const std::string& line : lines_of(testing::read_file(prefix + ".dat"))) {
        split_blanks(line, pieces);
        EXPECT_EQ(pieces.size(), nr_columns);
        for (std::size_t c = 0; c < nr_columns; ++c) t.columns[c].push_back(atof_piece(pieces[c]));
    }
    // The .gtp file is optional: a study simulated with --no-gtp has none, and the list of missing
    // cells then stays empty. The file is probed first so that its absence is not taken for a
    // failure.
    std::FILE* probe = std::fopen((prefix + ".gtp").c_str(), "r");
    if (!probe) return t;
    std::fclose(probe);
    for (const std::string& line : lines_of(testing::read_file(prefix + ".gtp"))) {
        split_blanks(line, pieces);
        MissingCell m;
        // A line holds the individual, the SNP and three probabilities. Both indices count from 0,
        // as they are later used directly to address a cell.
        m.individual = static_cast<int>(atof_piece(pieces[0]));
        m.snp = static_cast<int>(atof_piece(pieces[1]));
        for (int k = 0; k < 3; ++k) m.p[k] = atof_piece(pieces[static_cast<std::size_t>(2 + k)]);
        t.missing.push_back(m);
    }
    return t;
}

void expect_same_columns(const StudyInput& in, const std::vector<std::vector<float>>& want) {
    // A fatal assertion leaves only this helper, not the test that called it; it is here to keep
    // the loop from indexing past the shorter list.
    ASSERT_EQ(in.columns.size(), want.size());
    for (std::size_t c = 0; c < want.size(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_EQ(bits(in.columns[c]), bits(want[c]));
    }
}

// Cells are compared by position, so both sides must list them in the same order, not merely hold
// the same set.
void expect_same_missing(const std::vector<MissingCell>& got, const std::vector<MissingCell>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("missing cell " + std::to_string(k));
        EXPECT_EQ(got[k].individual, want[k].individual);
        EXPECT_EQ(got[k].snp, want[k].snp);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k].p[j]), std::bit_cast<std::uint32_t>(want[k].p[j]));
    }
}

// A study without factors or covariates leaves that option empty instead of naming a table. The
// genotype file is for the caller to set.
InputOptions tables(const std::string& prefix, int factors, int covariates) {
    InputOptions o;
    o.pheno = prefix + ".pheno";
    if (factors > 0) o.env = prefix + ".env";
    if (covariates > 0) o.covar = prefix + ".covar";
    return o;
}

TEST(StudyForms, PlinkAndVcfGiveTheTextFloats) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int n, snps, factors, covariates;
        bool binary;
        // Used only by the --gp part below. It must agree with --missing-threshold where a case
        // passes one, as the last does with 0.6.
        float threshold;  // options line 28
    };
    const Case cases[] = {
        {"quantitative, probabilities", {"--missing-rate", "0.1", "--seed", "3"}, 300, 6, 2, 2, false, 0.9f},
        {"binary, no probabilities", {"--binary", "--missing-rate", "0.05", "--no-gtp"}, 203, 5, 1, 0, true, 0.9f},
        {"no factors, low threshold",
         {"--missing-rate", "0.3", "--missing-threshold", "0.6", "--seed", "11"},
         101,
         4,
         0,
         1,
         false,
         0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        // The three runs differ only in --format and --out, so they must draw the same study,
        // whether or not the case gives a seed; every comparison below rests on that. The lambda
        // returns nothing because ASSERT_EQ needs a void function.
        auto simulate = [&](const char* format) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--format", format, "--individuals", std::to_string(c.n), "--snps",
                                     std::to_string(c.snps), "--factors", std::to_string(c.factors), "--covariates",
                                     std::to_string(c.covariates), "--out", dir.path() + "/" + format});
            std::ostringstream out, err;
            ASSERT_EQ(simulate::run(args, out, err), 0) << err.str();
        };
        simulate("text");
        simulate("plink");
        simulate("vcf");
        // One trait column plus the rest: the first case has 1 + 6 + 2 + 2 = 11.
        const TextForm text =
            read_text_form(dir.path() + "/text", static_cast<std::size_t>(1 + c.snps + c.factors + c.covariates));
        ASSERT_EQ(text.columns[0].size(), static_cast<std::size_t>(c.n));

        InputOptions plink = tables(dir.path() + "/plink", c.factors, c.covariates);
        plink.bfile = dir.path() + "/plink";
        const StudyInput from_plink = load_study(plink);
        {
            SCOPED_TRACE("plink");
            expect_same_columns(from_plink, text.columns);
            EXPECT_TRUE(from_plink.missing.empty());
            EXPECT_EQ(from_plink.binary, c.binary);
            EXPECT_EQ(from_plink.nr_snp, c.snps);
            EXPECT_EQ(from_plink.nr_env, c.factors);
            EXPECT_EQ(from_plink.nr_adjust, c.covariates);
            EXPECT_EQ(from_plink.snp_names.front(), "snp0");
            EXPECT_EQ(from_plink.individual_ids.front(), "fam1 ind1");
            EXPECT_EQ(from_plink.dropped_individuals, 0);
            EXPECT_TRUE(from_plink.warnings.empty());
        }
        // The factor and covariate tables stay set; only the source of the trait changes, and the
        // .fam must give the same bits as the table did.
        plink.pheno.clear();  // the trait from the .fam
        EXPECT_EQ(bits(load_study(plink).columns[0]), bits(text.columns[0]));
        if (!vcf_supported()) continue;  // a build without htslib

        InputOptions vcf = tables(dir.path() + "/vcf", c.factors, c.covariates);
        vcf.vcf = dir.path() + "/vcf.vcf";
        const StudyInput from_vcf = load_study(vcf);
        {
            SCOPED_TRACE("vcf");
            expect_same_columns(from_vcf, text.columns);
            // With --no-gtp both lists must be empty, so a VCF without probabilities reports no
            // missing cells either.
            expect_same_missing(from_vcf.missing, text.missing);
            EXPECT_EQ(from_vcf.binary, c.binary);
            // A VCF names a sample by one ID, so the family part seen in the PLINK form is absent.
            EXPECT_EQ(from_vcf.individual_ids.front(), "ind1");
            EXPECT_TRUE(from_vcf.warnings.empty());
        }
        // Without probability lines there is nothing for --gp to decide.
        if (text.missing.empty()) continue;

        // --gp: the text form with its probability lines applied by the
        // threshold rule (the first of P1, P2, P3 above it fixes that
        // genotype); the others stay missing with their probabilities.
        auto fixed = text.columns;
        std::vector<MissingCell> open;
        for (const MissingCell& m : text.missing) {
            // The comparison is strict, so a probability equal to the threshold fixes nothing.
            // With 0.6, the probabilities 0.2 0.7 0.1 give genotype 2, while 0.5 0.3 0.2 give 0
            // and leave the cell open.
            const int g = m.p[0] > c.threshold ? 1 : m.p[1] > c.threshold ? 2 : m.p[2] > c.threshold ? 3 : 0;
            if (g == 0) open.push_back(m);
            else
                fixed[static_cast<std::size_t>(1 + m.snp)][static_cast<std::size_t>(m.individual)] =
                    static_cast<float>(g);
        }
        // Together these two checks make sure that the case has cells of both kinds, fixed and
        // still open; otherwise the comparison below would leave one branch of the rule untested.
        EXPECT_LT(open.size(), text.missing.size());
        EXPECT_GT(open.size(), 0u);
        vcf.gp = true;
        vcf.threshold = c.threshold;
        const StudyInput from_gp = load_study(vcf);
        SCOPED_TRACE("vcf --gp");
        expect_same_columns(from_gp, fixed);
        expect_same_missing(from_gp.missing, open);
    }
}

// Tables in another order than the .fam, with individuals the .fam lacks,
// one missing from the factor table and one with a missing covariate.
TEST(StudyForms, IndividualsMatchedById) {
    testing::TempDir dir;
    std::ostringstream out, err;
    ASSERT_EQ(simulate::run({"--format", "plink", "--individuals", "8", "--snps", "2", "--factors", "1", "--covariates",
                             "1", "--out", dir.path() + "/s"},
                            out, err),
              0)
        << err.str();
    InputOptions o;
    o.bfile = dir.path() + "/s";
    // The reference study, read with the tables as simulated. The lambda works on a copy, so o
    // keeps only its bfile and can take the altered tables later.
    const StudyInput all = load_study([&] {
        InputOptions t = o;
        t.pheno = dir.path() + "/s.pheno";
        t.env = dir.path() + "/s.env";
        t.covar = dir.path() + "/s.covar";
        return t;
    }());
    ASSERT_EQ(all.individual_ids.size(), 8u);

    // Row 0 is the header and individual i, counted from 0, is row 1 + i. The extra lines go in
    // between, ahead of the rows that should match.
    auto reorder = [&](const char* name, const std::vector<int>& order, const std::string& extra) {
        const auto rows = lines_of(testing::read_file(dir.path() + "/s." + name));
        std::string text = rows[0] + "\n" + extra;
        for (int i : order) text += rows[static_cast<std::size_t>(1 + i)] + "\n";
        return dir.write(std::string("r.") + name, text);
    };
    // fam9 ind9 is not in the .fam, and ind1 fam1 has its two IDs swapped: it must not be taken
    // for fam1 ind1, whose trait would then become 2.
    o.pheno = reorder("pheno", {7, 6, 5, 4, 3, 2, 1, 0}, "fam9 ind9 3.5\nind1 fam1 2\n");
    o.env = reorder("env", {0, 1, 2, 4, 5, 6, 7}, "");  // no ind4
    {
        auto rows = lines_of(testing::read_file(dir.path() + "/s.covar"));
        // Row 6 is the sixth individual, index 5, because of the header.
        rows[6] = "fam6 ind6 NA";
        std::string text;
        for (const auto& r : rows) text += r + "\n";
        o.covar = dir.write("r.covar", text);
    }
    const StudyInput in = load_study(o);
    // Indices into the reference study: 3 (ind4, no factor row) and 5 (ind6, no covariate) are
    // gone. The order is that of the .fam although the trait table is reversed.
    const std::vector<std::size_t> kept = {0, 1, 2, 4, 6, 7};
    ASSERT_EQ(in.individual_ids.size(), kept.size());
    EXPECT_EQ(in.dropped_individuals, 2);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(in.individual_ids[k], all.individual_ids[kept[k]]);
        for (std::size_t c = 0; c < in.columns.size(); ++c)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(in.columns[c][k]),
                      std::bit_cast<std::uint32_t>(all.columns[c][kept[k]]))
                << "column " << c << ", individual " << k;
    }
    // A single warning covers both reasons; the extra rows of the trait table, which match nobody,
    // get none.
    ASSERT_EQ(in.warnings.size(), 1u);
    EXPECT_EQ(in.warnings[0], "tovik: warning: " + dir.path() +
                                  "/s.bed: 2 of the 8 individuals are left out (1 not in " + dir.path() +
                                  "/r.env, 1 with a missing trait, factor or covariate value; the first: fam4 ind4)");
}

TEST(StudyForms, ManySnpsWithoutAChoice) {
    struct Case {
        int snps;
        std::vector<std::string> chosen;
        bool warned;
    };
    // 300 SNPs are still accepted silently and 301 are not. Choosing SNPs silences the warning
    // however large the file is; snp300 is the last of 301, as names count from snp0.
    const Case cases[] = {{300, {}, false}, {301, {}, true}, {301, {"snp300"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snps);
        testing::TempDir dir;
        std::ostringstream out, err;
        ASSERT_EQ(simulate::run({"--format", "plink", "--individuals", "5", "--snps", std::to_string(c.snps),
                                 "--factors", "0", "--out", dir.path() + "/s"},
                                out, err),
                  0)
            << err.str();
        InputOptions o;
        o.bfile = dir.path() + "/s";
        o.snps = c.chosen;
        const StudyInput in = load_study(o);
        EXPECT_EQ(in.nr_snp, c.chosen.empty() ? c.snps : 1);
        const std::string warning = "tovik: warning: " + dir.path() + "/s.bed: all " + std::to_string(c.snps) +
                                    " SNPs are used; the chain is meant for candidate regions: choose SNPs with "
                                    "--extract or --snps";
        // Counting the exact text lets other warnings be present, yet fails if this one is given
        // twice.
        EXPECT_EQ(std::count(in.warnings.begin(), in.warnings.end(), warning), c.warned ? 1 : 0);
    }
}

}  // namespace
}  // namespace tovik::io

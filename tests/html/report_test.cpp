// The HTML report from small hand-made --out tables: the marks each plot
// must hold, escaping, risk sets in words, thinning of long traces, the
// flags of the diagnostics, the credible sets, and the atomic write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/report.hpp"
#include "html/svg_plot.hpp"
#include "html/svg_thin.hpp"
#include "support.hpp"
#include "util/console.hpp"

namespace tovik {
namespace {

namespace fs = std::filesystem;

std::string lines(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += r + "\n";
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The <svg> element with data-plot="KIND", or "".
std::string plot(const std::string& page, const std::string& kind) {
    const std::size_t mark = page.find("data-plot=\"" + kind + "\"");
    if (mark == std::string::npos) return "";
    const std::size_t start = page.rfind("<svg", mark);
    return page.substr(start, page.find("</svg>", mark) + 6 - start);
}

// The `points` lists of the polylines of an svg, as numbers of points.
std::vector<std::size_t> polyline_points(const std::string& svg) {
    std::vector<std::size_t> out;
    for (std::size_t at = svg.find("points=\""); at != std::string::npos; at = svg.find("points=\"", at + 1)) {
        const std::size_t end = svg.find('"', at + 8);
        out.push_back(count(svg.substr(at + 8, end - at - 8), ","));
    }
    return out;
}

// The first table of the section with id ID.
std::string section_table(const std::string& page, const std::string& id) {
    const std::size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</table>", at) - at);
}

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

constexpr const char* kFile = "a<b>&c.dat";  // a data file name that needs escaping
constexpr const char* kOdd = "rs<1>&\"x\"";  // a parameter name likewise

class ReportTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string prefix = dir.path() + "/res";

    void write(const std::string& suffix, const std::vector<std::string>& rows) const {
        dir.write("res" + suffix, lines(rows));
    }

    // One data file; run 0 has 3 rows (0, 1, 2 risk sets), three permutation
    // runs with P(nm>0) = 0.4, 0.8 and 0.1 (100 samples, 60, 20 and 90 with
    // none); two chains of 4 sample points, the first 2 in the burn-in.
    void write_tables() const {
        const std::string f = std::string("1\t") + kFile;
        write(".log",
              {"section\tfile_index\tname\tline\tvalue\tmeaning", "run\tNA\tseed\tNA\t7\tNA",
               "run\tNA\tchains\tNA\t2\tNA", "setting\tNA\tburn_in\t17\t20\tsamples after this sweep are counted",
               "file\t1\tname\tNA\t" + std::string(kFile) + "\tNA", "warning\tNA\tstderr\tNA\ttovik: <careful>\tNA"});
        write(".summary.tsv", {"file_index\tfile\tindividuals\tsamples\tp_any\tp_any_nonempty\tpermutations\tp_value"
                               "\tp_value_nonempty\tlegacy_p_value\tlegacy_p_value_nonempty\tan_unknown_column",
                               f + "\t80\t100\t0.75\t0.7\t3\t0.5\t0.5\t0.333333\t0.333333\tzzz"});
        write(".posterior.tsv",
              {"file_index\tfile\trun\trisk_sets\tsamples\tcount\tcount_nonempty\tp\tp_nonempty",
               f + "\t0\t0\t100\t25\t30\t0.25\t0.3", f + "\t0\t1\t100\t50\t50\t0.5\t0.5",
               f + "\t0\t2\t100\t25\t20\t0.25\t0.2", f + "\t1\t0\t100\t60\t60\t0.6\t0.6",
               f + "\t1\t1\t100\t40\t40\t0.4\t0.4", f + "\t1\t2\t100\t0\t0\t0\t0", f + "\t2\t0\t100\t20\t20\t0.2\t0.2",
               f + "\t2\t1\t100\t80\t80\t0.8\t0.8", f + "\t2\t2\t100\t0\t0\t0\t0", f + "\t3\t0\t100\t90\t90\t0.9\t0.9",
               f + "\t3\t1\t100\t10\t10\t0.1\t0.1", f + "\t3\t2\t100\t0\t0\t0\t0"});
        write(".inclusion.tsv", {"file_index\tfile\tparameter\tkind\tindex\tinclusion\toccurrences\tmask_6",
                                 f + "\tsnp1\tsnp\t1\t0.2\t20\t1", f + "\t" + kOdd + "\tsnp\t2\t0.7\t70\t0.5",
                                 f + "\tfactor1\tfactor\t1\t0.4\t40\tNA"});
        write(".pairs.tsv", {"file_index\tfile\tparameter_1\tkind_1\tparameter_2\tkind_2\tsamples\tprobability",
                             f + "\tsnp1\tsnp\t" + kOdd + "\tsnp\t10\t0.1"});
        write(".risksets.tsv", {"file_index\tfile\trank\tdefinition\tfrequency\tmedian_definition",
                                f + "\t1\tsnp3=6 & factor2>=\t0.6\tsnp3=6 & factor2>=4.31"});
        write(".diagnostics.tsv", {"file_index\tfile\tquantity\trhat\tess_bulk\tess_tail\tmcse",
                                   f + "\tlog_likelihood\t1.005\t400\t1000\t0.1", f + "\tsd\t1.02\t399\t401\t0.01"});
        std::vector<std::string> trace = {
            "file_index\tchain\tsweep\tcounted\tlog_likelihood\trisk_sets\tsd\taccept_birth"};
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i <= 4; ++i)
                trace.push_back("1\t" + std::to_string(c) + "\t" + std::to_string(10 * i) + "\t" + (i > 2 ? "1" : "0") +
                                "\t-" + std::to_string(100 + i) + "\t1\t1.5\t" +
                                (i <= 2   ? "0.9"
                                 : c == 0 ? (i == 3 ? "0.1" : "0.3")
                                          : "NA"));
        write(".trace.tsv", trace);
    }

    std::string report() const {
        write_html_report(prefix);
        return read(prefix + ".html");
    }
};

TEST_F(ReportTest, EachPlotHoldsTheMarksOfItsTable) {
    write_tables();
    const std::string page = report();
    // Two bars (with and without empty sets) per posterior row of run 0.
    EXPECT_EQ(count(plot(page, "posterior"), "class=\"bar\""), 6u);
    // One line per chain in each of the three trace plots.
    for (const char* q : {"trace-log_likelihood", "trace-risk_sets", "trace-sd"})
        EXPECT_EQ(count(plot(page, q), "class=\"trace\""), 2u) << q;
    // The permutation runs' P(nm>0) in their bins, and the observed value.
    const std::string perm = plot(page, "permutation");
    for (const char* bin : {"0.4 to 0.45: 1", "0.8 to 0.85: 1", "0.1 to 0.15: 1"})
        EXPECT_EQ(count(perm, std::string("permuted, with empty sets, ") + bin), 1u) << bin;
    EXPECT_EQ(count(perm, "class=\"observed\""), 2u);
    EXPECT_NE(perm.find("observed 0.75"), std::string::npos);
    EXPECT_NE(page.find("<b>0.5</b>"), std::string::npos);  // the p-value
    // Inclusion bars highest first; a heat map for the pair.
    const std::string inc = plot(page, "inclusion");
    EXPECT_EQ(count(inc, "class=\"bar\""), 3u);
    EXPECT_LT(inc.find("factor1"), inc.find("snp1"));
    EXPECT_EQ(count(plot(page, "pairs"), "class=\"cell\""), 4u);
    // The burn-in is shaded in every trace plot.
    EXPECT_EQ(count(page, "class=\"shade\""), 3u);
    // A self-contained page: no script, nothing fetched.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http://www.w3.org/2000/svg\" viewBox") != std::string::npos, true);
    EXPECT_EQ(count(page, "src="), 0u);
    EXPECT_EQ(count(page, "<link"), 0u);
}

// The page shows the model's parameters only: under the two models of a
// 0/1 trait the residual SD is drawn from its flat prior (no trace, no
// acceptance), under the Bernoulli model the covariate coefficients too;
// the risk-set caption says what the effect column holds.
TEST_F(ReportTest, A01TraitShowsOnlyItsModelsParameters) {
    struct Case {
        const char* name;
        const char* binary_trait;
        const char* model;  // the log's run row, or ""
        bool sd, coefficients;
        const char *caption, *not_in_caption;
    };
    const Case cases[] = {
        {"normal", "0", "", true, true, "in trait units and in residual SDs", "Case fractions"},
        {"bernoulli", "1", "", false, false, "Case fractions are shares of cases", "logit"},
        {"logistic", "1", "logistic", false, true, "adjusted for the covariates", "Case fractions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_tables();
        std::vector<std::string> log = {"section\tfile_index\tname\tline\tvalue\tmeaning",
                                        std::string("setting\tNA\tbinary_trait\t20\t") + c.binary_trait + "\tNA"};
        if (*c.model) log.push_back(std::string("run\tNA\tmodel\tNA\t") + c.model + "\tNA");
        write(".log", log);
        write(".trace.tsv", {"file_index\tchain\tsweep\tcounted\tlog_likelihood\trisk_sets\tsd\taccept_mean"
                             "\taccept_sd\taccept_adjustment",
                             "1\t0\t10\t1\t-100\t1\t7.5\t0.5\t1\t0.25", "1\t0\t20\t1\t-101\t1\t2.5\t0.5\t1\t0.25"});
        const std::string page = report();
        EXPECT_NE(plot(page, "trace-log_likelihood"), "");
        EXPECT_EQ(plot(page, "trace-sd") != "", c.sd);
        EXPECT_EQ(page.find("Residual SD") != std::string::npos, c.sd);
        const std::string accept = section_table(page, "f1-acceptance");
        EXPECT_NE(accept.find("<td>mean</td>"), std::string::npos) << accept;
        EXPECT_EQ(accept.find("<td>SD</td>") != std::string::npos, c.sd) << accept;
        EXPECT_EQ(accept.find("<td>covariate coefficient</td>") != std::string::npos, c.coefficients) << accept;
        const std::size_t at = page.find("id=\"f1-risksets\"");
        ASSERT_NE(at, std::string::npos);
        const std::string sets = page.substr(at, page.find("</section>", at) - at);
        EXPECT_NE(sets.find(c.caption), std::string::npos) << sets;
        EXPECT_EQ(sets.find(c.not_in_caption), std::string::npos) << sets;
    }
}

// The page opens with the answer: the line of the end of the run, the risk
// sets, the per-SNP evidence; the study, the plots, the traces and last the
// run with its settings after them.
TEST_F(ReportTest, TheAnswerComesFirstTheSettingsAfter) {
    write_tables();
    write(".log", {"section\tfile_index\tname\tline\tvalue\tmeaning", "run\tNA\tseed\tNA\t7\tNA",
                   "setting\tNA\tburn_in\t17\t20\tsamples after this sweep are counted",
                   "file\t1\tname\tNA\t" + std::string(kFile) + "\tNA",
                   "result\tNA\tend_of_run\tNA\ttovik: other.dat: P(at least one risk set) = 0.10\tNA",
                   "result\tNA\tend_of_run\tNA\ttovik: " + std::string(kFile) +
                       ": P(at least one risk set) = 0.70, permutation p = 0.50 (K = 3); top: snp3=6 in 60 % of "
                       "samples\tNA",
                   "warning\tNA\tstderr\tNA\ttovik: <careful>\tNA"});
    const std::string page = report();
    const std::size_t main = page.find("<main>");
    ASSERT_NE(main, std::string::npos);
    // Each part's place on the page, in the order it must come.
    const std::string parts[] = {"id=\"f1-answer\"",     "id=\"f1-risksets\"",  "id=\"f1-inclusion\"",
                                 "id=\"f1-study\"",      "id=\"f1-posterior\"", "id=\"f1-trace\"",
                                 "id=\"f1-acceptance\"", "id=\"run\"",          "Settings in force"};
    std::size_t last = main;
    for (const std::string& part : parts) {
        const std::size_t at = page.find(part);
        ASSERT_NE(at, std::string::npos) << part;
        EXPECT_LT(last, at) << part;
        last = at;
    }
    // The file's own line, without "tovik: NAME: ", the top set on a line of its own.
    const std::size_t at = page.find("id=\"f1-answer\"");
    const std::string answer = page.substr(at, page.find("</section>", at) - at);
    EXPECT_NE(answer.find(">P(at least one risk set) = 0.70, permutation p = 0.50 (K = 3)</p>"), std::string::npos)
        << answer;
    EXPECT_NE(answer.find(">Top risk set: snp3=6 in 60 % of samples</p>"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("0.10"), std::string::npos);
    EXPECT_NE(answer.find("href=\"#warnings\""), std::string::npos);
}

// The page's numbers as people write them: counts with their thousands
// apart, no "e-05", no trailing point.
TEST_F(ReportTest, NumbersAsPeopleWriteThem) {
    write_tables();
    write(".summary.tsv", {"file_index\tfile\tindividuals\tsamples\tp_any\tp_any_nonempty\tpermutations\tp_value"
                           "\tp_value_nonempty",
                           std::string("1\t") + kFile + "\t1200\t30000\t0.0000123456\t-0\t3\t10.\t0.5"});
    const std::string study = section_table(report(), "f1-study");
    EXPECT_NE(study.find("<td>1\u202f200</td>"), std::string::npos) << study;
    EXPECT_NE(study.find("<td>30\u202f000</td>"), std::string::npos) << study;
    EXPECT_NE(study.find("<td>1.23456e-5 (without empty risk sets 0)</td>"), std::string::npos) << study;
    EXPECT_NE(study.find("<td>10 (without empty risk sets 0.5)</td>"), std::string::npos) << study;
}

TEST_F(ReportTest, EveryTextFromTheTablesIsEscaped) {
    write_tables();
    const std::string page = report();
    EXPECT_EQ(page.find("<1>"), std::string::npos);
    EXPECT_EQ(page.find("a<b>"), std::string::npos);
    EXPECT_EQ(page.find("<careful>"), std::string::npos);
    EXPECT_NE(page.find("rs&lt;1&gt;&amp;&quot;x&quot;"), std::string::npos);
    EXPECT_NE(page.find("a&lt;b&gt;&amp;c.dat"), std::string::npos);
    EXPECT_NE(page.find("tovik: &lt;careful&gt;"), std::string::npos);
}

TEST_F(ReportTest, DiagnosticsAreFlaggedAgainstTheirThresholds) {
    write_tables();
    const std::string table = section_table(report(), "f1-diagnostics");
    ASSERT_NE(table, "");
    // R-hat 1.02 (> 1.01) and ESS 399 (< 400) are flagged; 1.005, 400 and 401 not.
    EXPECT_EQ(count(table, "flag"), 2u);
    EXPECT_NE(table.find("flag\">\u26a0 1.02<"), std::string::npos);
    EXPECT_NE(table.find("flag\">\u26a0 399<"), std::string::npos);
}

TEST_F(ReportTest, AcceptanceRatesAverageTheCountedSamplePoints) {
    write_tables();
    const std::string table = section_table(report(), "f1-acceptance");
    ASSERT_NE(table, "");
    // Counted: chain 0 has 0.1 and 0.3, chain 1 only NA; the burn-in's 0.9
    // does not count.
    EXPECT_NE(table.find("birth of a risk set</td><td class=\"num\">20.0\u202f%</td><td class=\"num\">20.0\u202f%"
                         "</td><td class=\"num\">NA</td>"),
              std::string::npos)
        << table;
}

TEST_F(ReportTest, RiskSetsAreWrittenInWords) {
    write_tables();
    EXPECT_NE(report().find("snp3 genotype 2 or 3 and factor2 \u2265 4.31"), std::string::npos);
    struct Case {
        const char* definition;
        const char* words;
    };
    const Case cases[] = {
        {"snp1=1", "snp1 genotype 1"},
        {"snp1=4", "snp1 any genotype"},
        {"snp1=5 & snp2=7", "snp1 genotype 1 or 2 and snp2 genotype 1 or 3"},
        {"smoking<=3.5", "smoking \u2264 3.5"},
        {"factor1>=", "factor1 at or above a threshold"},
        {"factor1<=NA", "factor1 at or below a threshold"},
        // Genotypes by allele (PLINK, VCF) or by code (text data files).
        {"rs870041=T/T", "rs870041 T/T"},
        {"rs1=A/G|G/G & stratum>=0.39", "rs1 A/G or G/G and stratum \u2265 0.39"},
        {"snp3=2|3", "snp3 genotype 2 or 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(report::definition_words(c.definition), c.words) << c.definition;
}

// Two chromosomes: one point per SNP with a place in each chromosome's plot,
// the SNPs of the top risk set circled and named; the factor and the SNP without a
// position are in no regional plot.
TEST_F(ReportTest, RegionalPlotPerChromosomeMarksTheTopSetsSnps) {
    write_tables();
    const std::string f = std::string("1\t") + kFile;
    write(".inclusion.tsv",
          {"file_index\tfile\tparameter\tkind\tindex\tchr\tpos\tinclusion\toccurrences"
           "\tp_value_global_null\ta1\ta2\tmask_6",
           f + "\trs1\tsnp\t1\t2\t500\t0.9\t90\t0.01\tG\tA\t1", f + "\trs2\tsnp\t2\t10\t300\t0.1\t10\t0.5\tG\tA\tNA",
           f + "\trs3\tsnp\t3\t2\t100\t0.2\t20\tNA\tG\tA\tNA", f + "\trs4\tsnp\t4\tNA\tNA\t0.3\t30\t1\tNA\tNA\t1",
           f + "\tage\tfactor\t1\tNA\tNA\t0.4\t40\t0.2\tNA\tNA\tNA"});
    write(".risksets.tsv", {"file_index\tfile\trank\tdefinition\tfrequency\tdefinition_codes",
                            f + "\t1\trs1=A/G|G/G & age>=40\t0.6\trs1=6 & age>="});
    const std::string page = report();
    // Chromosome 2 before 10, in the order of the page.
    const std::size_t two = page.find("Chromosome 2<"), ten = page.find("Chromosome 10<");
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(ten, std::string::npos);
    EXPECT_LT(two, ten);
    const std::string chr2 = plot(page.substr(two), "regional"), chr10 = plot(page.substr(ten), "regional");
    EXPECT_EQ(count(chr2, "class=\"point\""), 2u);  // rs1 and rs3
    EXPECT_EQ(count(chr10, "class=\"point\""), 1u);
    EXPECT_EQ(count(chr2, "class=\"marked\""), 1u);
    EXPECT_NE(chr2.find(">rs1</text>"), std::string::npos);
    EXPECT_EQ(count(page, "class=\"marked\""), 1u);  // one plot per chromosome
    // No Bayes factor in the table: the plot is of the inclusion.
    EXPECT_NE(chr2.find("rs1 at 500: inclusion 0.9<"), std::string::npos);
    EXPECT_EQ(plot(page, "regional-p"), "");
    // The per-SNP table keeps the global-null p, and its caption says what it tests.
    const std::string table = section_table(page, "f1-inclusion");
    EXPECT_NE(table.find("<th>global-<br>null p</th>"), std::string::npos);
    EXPECT_NE(table.find("<td class=\"num\">0.01</td>"), std::string::npos);
    EXPECT_NE(page.find("<em>no</em> parameter matters"), std::string::npos);
    // The risk set named by its alleles; so is the inclusion table's
    // condition where the table has them (rs4 has none).
    EXPECT_NE(page.find("rs1 A/G or G/G and age \u2265 40"), std::string::npos);
    EXPECT_NE(page.find("<td>A/G or G/G in 100\u202f%</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>genotype 2 or 3 in 100\u202f%</td>"), std::string::npos);
}

TEST_F(ReportTest, MissingTablesAndColumnsLeaveTheirSectionsOut) {
    write(".summary.tsv", {"file_index\tfile\tindividuals\tnew_column", "1\tx.dat\t80\t5"});
    const std::string page = report();
    EXPECT_NE(page.find("x.dat"), std::string::npos);
    for (const char* kind : {"posterior", "permutation", "inclusion", "pairs", "trace-sd"})
        EXPECT_EQ(plot(page, kind), "") << kind;
}

TEST_F(ReportTest, AMillionTraceRowsMakeALightPage) {
    write_tables();
    {
        std::ofstream f(prefix + ".trace.tsv");
        f << "file_index\tchain\tsweep\tcounted\tlog_likelihood\trisk_sets\tsd\n";
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i <= 500000; ++i)
                f << "1\t" << c << '\t' << i << '\t' << (i > 1000) << '\t' << -(i % 977) << '\t' << i % 3 << '\t'
                  << 1 + (i % 13) * 0.01 << '\n';
    }
    const std::string page = report();
    EXPECT_LT(page.size(), 3u * 1000 * 1000);
    for (const char* q : {"trace-log_likelihood", "trace-risk_sets", "trace-sd"}) {
        const auto points = polyline_points(plot(page, q));
        ASSERT_EQ(points.size(), 2u) << q;
        for (const std::size_t n : points) {
            EXPECT_LE(n, 2000u) << q;
            EXPECT_GE(n, 100u) << q;
        }
    }
}

TEST(MinMaxThinner, KeepsEachRunsExtremesInOrder) {
    svg::MinMaxThinner t(1000);
    const int n = 1000000;
    for (int i = 0; i < n; ++i) t.add(i, i == 654321 ? 50.0 : i == 123456 ? -50.0 : std::sin(i * 0.001));
    const auto p = t.points();
    EXPECT_EQ(t.added(), static_cast<std::size_t>(n));
    EXPECT_LE(p.size(), 2000u);
    bool spike_up = false, spike_down = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(p[i - 1].x, p[i].x);
        }
        spike_up = spike_up || (p[i].x == 654321 && p[i].y == 50);
        spike_down = spike_down || (p[i].x == 123456 && p[i].y == -50);
    }
    EXPECT_TRUE(spike_up);
    EXPECT_TRUE(spike_down);
    // Up to twice the number of runs, nothing is dropped.
    svg::MinMaxThinner small(1000);
    for (int i = 0; i < 2000; ++i) small.add(i, (i * 7919) % 101);
    EXPECT_EQ(small.points().size(), 2000u);
}

TEST(BlockMeans, AveragesBlocksOfEqualLength) {
    // 1000 points alternating 2 and 3: blocks of 1, 2, 4 and then 8 points
    // (125 blocks), each averaging 2.5, at the middle of its x range.
    svg::BlockMeans t(200);
    for (int i = 0; i < 1000; ++i) t.add(i, 2 + i % 2);
    const auto p = t.points();
    EXPECT_EQ(t.block_length(), 8u);
    ASSERT_EQ(p.size(), 125u);
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].y, 2.5);
        EXPECT_EQ(p[i].x, 8.0 * static_cast<double>(i) + 3.5);
    }
    // Up to `blocks` points, every point as it is.
    svg::BlockMeans few(200);
    for (int i = 0; i < 200; ++i) few.add(i, i % 3);
    ASSERT_EQ(few.points().size(), 200u);
    EXPECT_EQ(few.points()[5].y, 2);
}

TEST(SvgLabels, TicksAndNumbers) {
    struct Case {
        double lo, hi;
        int target;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {0, 0.93, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {-5310, -2530, 5, {-5500, -5000, -4500, -4000, -3500, -3000, -2500}},
        {0, 30000, 8, {0, 5000, 10000, 15000, 20000, 25000, 30000}},
        {2, 2, 5, {1, 1.5, 2, 2.5, 3}},
        {0, 0, 5, {0, 0.1, 0.2, 0.3, 0.4, 0.5}},
    };
    for (const Case& c : cases) {
        const auto t = svg::nice_ticks(c.lo, c.hi, c.target);
        ASSERT_EQ(t.at.size(), c.ticks.size()) << c.lo << " " << c.hi;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(t.at[i], c.ticks[i], 1e-9);
    }
    EXPECT_EQ(svg::number(30000), "30\u202f000");
    EXPECT_EQ(svg::number(-2500), "-2\u202f500");
    EXPECT_EQ(svg::number(0.047619), "0.04762");
    EXPECT_EQ(svg::number(NAN), "NA");
    EXPECT_EQ(svg::number(INFINITY), "Inf");
    EXPECT_EQ(svg::escape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

// One table per signal: its 95 % set and at most three SNPs outside it,
// the purity said, or said to be undefined.
TEST_F(ReportTest, CredibleSetsATablePerSignal) {
    write_tables();
    const std::string f = std::string("1\t") + kFile + "\t";
    std::vector<std::string> rows = {
        "file_index\tfile\tsignal\tsignal_share\trank\tparameter\tchr\tpos\tshare"
        "\tcumulative_share\tr2_with_lead\tpurity\tin_95",
        f + "1\t0.9\t1\trs1\t2\t500\t0.6\t0.6\t1\t0.8\t1", f + "1\t0.9\t2\t" + kOdd + "\t2\t510\t0.4\t1\t0.7\t0.8\t1"};
    for (int k = 3; k <= 7; ++k)
        rows.push_back(f + "1\t0.9\t" + std::to_string(k) + "\tnear" + std::to_string(k) +
                       "\tNA\tNA\t0.01\t1\t0.1\t0.8\t0");
    rows.push_back(f + "2\t0.05\t1\tsnp9\tNA\tNA\t1\t1\tNA\tNA\t1");
    write(".credible.tsv", rows);
    const std::string page = report();
    const std::size_t at = page.find("id=\"f1-credible\"");
    ASSERT_NE(at, std::string::npos);
    const std::string sec = page.substr(at, page.find("</section>", at) - at);
    EXPECT_NE(sec.find("Signal 1: in 90\u202f% of samples; 95\u202f% set of 2 SNPs, purity 0.8"), std::string::npos);
    EXPECT_NE(sec.find("Signal 2: in 5\u202f% of samples; 95\u202f% set of 1 SNP, purity not defined"),
              std::string::npos);
    EXPECT_NE(sec.find("<td>2:510</td>"), std::string::npos);
    EXPECT_NE(sec.find("rs&lt;1&gt;&amp;"), std::string::npos);
    EXPECT_EQ(count(sec, "<td>near"), 3u);
    EXPECT_EQ(count(sec, "<td>yes</td>"), 3u);
}

TEST_F(ReportTest, AFailedReportLeavesThePageAsItWas) {
    write_tables();
    dir.write("res.html", "the earlier page");
    struct Case {
        const char* table;
        std::vector<std::string> rows;
        const char* message;
    };
    const Case cases[] = {
        {".posterior.tsv",
         {"file_index\tfile\trun\trisk_sets\tp", "1\tx\t0\t0\t0.5", "1\tx\t0\t1"},
         "res.posterior.tsv:3: 4 fields, the header has 5"},
        {".posterior.tsv",
         {"file_index\tfile\trun\trisk_sets\tp", "1\tx\t0\t0\tabc"},
         "res.posterior.tsv:2: column p: 'abc' is not a number"},
        {".summary.tsv", {"file_index\tfile", "0\tx"}, "res.summary.tsv:2: file_index must be a whole number from 1"},
        {".trace.tsv",
         {"file_index\tchain\tsweep", "1\tNA\t10"},
         "res.trace.tsv:2: chain must be a whole number from 0"},
    };
    for (const Case& c : cases) {
        write_tables();
        write(c.table, c.rows);
        try {
            write_html_report(prefix);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const UserError& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
        EXPECT_EQ(read(prefix + ".html"), "the earlier page");
    }
    // The page cannot take its name: the temporary is removed.
    write_tables();
    fs::remove(prefix + ".html");
    fs::create_directory(prefix + ".html");
    fs::create_directory(prefix + ".html/x");
    EXPECT_THROW(write_html_report(prefix), UserError);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
    // No table at all.
    testing::TempDir empty;
    try {
        write_html_report(empty.path() + "/res");
        ADD_FAILURE() << "no error without tables";
    } catch (const UserError& e) {
        EXPECT_NE(e.message.find("no results tables"), std::string::npos) << e.message;
    }
    EXPECT_FALSE(fs::exists(empty.path() + "/res.html"));
}

}  // namespace
}  // namespace tovik

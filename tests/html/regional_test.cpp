// The regional plot: the evidence it draws (log10 of the Bayes factor, else
// the inclusion), the family-wise marks where the table has them, and labels
// that do not overlap however close the SNPs are.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "html/report.hpp"
#include "html/svg_scatter.hpp"
#include "support.hpp"

namespace tovik {
namespace {

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The regional plot of a page from an inclusion table of SNPs on chromosome 1.
std::string regional(const std::vector<std::string>& inclusion_rows) {
    testing::TempDir dir;
    std::string text;
    for (const std::string& r : inclusion_rows) text += r + "\n";
    dir.write("res.inclusion.tsv", text);
    write_html_report(dir.path() + "/res");
    const std::string page = read(dir.path() + "/res.html");
    const std::size_t mark = page.find("data-plot=\"regional\"");
    if (mark == std::string::npos) return "";
    const std::size_t start = page.rfind("<svg", mark);
    return page.substr(start, page.find("</svg>", mark) + 6 - start);
}

struct Circle {
    double cy;
    std::string paint;
};

// The circle.point of each SNP by name (from its tooltip).
std::map<std::string, Circle> points(const std::string& svg) {
    std::map<std::string, Circle> out;
    const std::regex re("<circle class=\"point\" cx=\"[^\"]*\" cy=\"([^\"]*)\" r=\"[^\"]*\" ([^>]*)><title>(\\w+) at ");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        out[(*it)[3]] = {std::stod((*it)[1]), (*it)[2]};
    return out;
}

// The y of the first dashed reference line; NaN without one.
double reference_y(const std::string& svg) {
    std::smatch m;
    if (!std::regex_search(svg, m, std::regex("<line x1=\"[^\"]*\" y1=\"([^\"]*)\"[^>]*class=\"reference\"")))
        return NAN;
    return std::stod(m[1]);
}

// The y axis is the log10 of the table's Bayes factor where it has one, and
// the inclusion where it has none; the first reference line is at log10 BF
// = 1 (BF 10), or at inclusion 0.5. The circles' heights are affine in the
// expected values, and the SNP at the reference value sits on its line.
TEST(RegionalPlot, DrawsLog10BayesFactorElseInclusion) {
    const std::string head = "file_index\tfile\tparameter\tkind\tindex\tchr\tpos\tinclusion\toccurrences";
    struct Snp {
        const char* name;
        double inclusion, bf;
    };
    // rs2 is the one on the reference line in either plot.
    const Snp snps[] = {{"rs1", 0.02, 0.25}, {"rs2", 0.5, 10}, {"rs3", 0.9, 2000}, {"rs4", 0.2, 1.7}};
    struct Case {
        bool with_bf;
        const char* axis;
        const char* reference_name;
    };
    for (const Case c : {Case{true, "log10 Bayes factor of inclusion", "BF 10: strong"},
                         Case{false, "inclusion probability", "inclusion 0.5"}}) {
        std::vector<std::string> rows = {head +
                                         (c.with_bf ? "\tprior_inclusion\tbayes_factor\tbayes_factor_bound" : "")};
        int pos = 100;
        for (const Snp& s : snps) {
            std::ostringstream r;
            r << "1\tx\t" << s.name << "\tsnp\t" << pos / 100 << "\t1\t" << pos << "\t" << s.inclusion << "\t5";
            if (c.with_bf) r << "\t0.1\t" << s.bf << "\t=";
            rows.push_back(r.str());
            pos += 1000;
        }
        const std::string svg = regional(rows);
        ASSERT_NE(svg, "") << c.axis;
        EXPECT_NE(svg.find(std::string(">") + c.axis + "</text>"), std::string::npos) << c.axis;
        const auto at = points(svg);
        ASSERT_EQ(at.size(), 4u) << c.axis;
        const auto expected = [&](const Snp& s) { return c.with_bf ? std::log10(s.bf) : s.inclusion; };
        const double y1 = at.at("rs1").cy, y3 = at.at("rs3").cy;
        for (const Snp& s : snps) {
            const double share = (at.at(s.name).cy - y1) / (y3 - y1);
            const double want = (expected(s) - expected(snps[0])) / (expected(snps[2]) - expected(snps[0]));
            EXPECT_NEAR(share, want, 0.01) << c.axis << " " << s.name;
        }
        EXPECT_NEAR(at.at("rs2").cy, reference_y(svg), 0.15) << c.axis;
        EXPECT_NE(svg.find(c.reference_name), std::string::npos) << c.axis;
    }
}

// With a family-wise p column, the SNPs at or below 0.05 are filled and the
// others hollow, and the legend says which is which; without the column
// every point is filled and the legend does not mention it.
TEST(RegionalPlot, FillsTheFamilyWiseSignificantSnpsWhereTheTableSaysWhich) {
    const std::string head = "file_index\tfile\tparameter\tkind\tindex\tchr\tpos\tinclusion\toccurrences\tbayes_factor";
    const std::vector<std::string> rows = {"1\tx\trs1\tsnp\t1\t1\t100\t0.9\t5\t500",
                                           "1\tx\trs2\tsnp\t2\t1\t900\t0.3\t5\t4",
                                           "1\tx\trs3\tsnp\t3\t1\t1700\t0.6\t5\t20"};
    const char* fwer[] = {"0.01", "0.5", "0.05"};  // 0.05 itself counts
    std::vector<std::string> with = {head + "\tp_value_maxt_weak_fwer"};
    for (int i = 0; i < 3; ++i) with.push_back(rows[static_cast<std::size_t>(i)] + "\t" + fwer[i]);
    std::vector<std::string> without = {head};
    without.insert(without.end(), rows.begin(), rows.end());
    const bool hollow_with[] = {false, true, false};
    for (const bool has : {true, false}) {
        const std::string svg = regional(has ? with : without);
        const auto at = points(svg);
        ASSERT_EQ(at.size(), 3u) << has;
        for (int i = 0; i < 3; ++i) {
            const std::string name = "rs" + std::to_string(i + 1);
            const bool hollow = at.at(name).paint.find("fill=\"#fff\"") != std::string::npos;
            EXPECT_EQ(hollow, has && hollow_with[i]) << name << " " << has;
        }
        EXPECT_EQ(svg.find("family-wise p \u2264 0.05</text>") != std::string::npos, has);
    }
}

struct Label {
    double x0, y0, x1, y1;
    std::string text;
};

// The boxes of the text.mark-label of an svg, at the page's estimate of
// 0.6 em per character (font size 11), from 0.8 em above the baseline to
// 0.2 em below it.
std::vector<Label> label_boxes(const std::string& svg) {
    std::vector<Label> out;
    const std::regex re(
        "<text x=\"([^\"]*)\" y=\"([^\"]*)\" text-anchor=\"(\\w+)\" class=\"mark-label\"[^>]*>([^<]*)<");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        const std::string anchor = (*it)[3], text = (*it)[4];
        const double w = 0.6 * 11 * static_cast<double>(text.size());
        const double x0 = anchor == "start" ? x : anchor == "end" ? x - w : x - w / 2;
        out.push_back({x0, y - 0.8 * 11, x0 + w, y + 0.2 * 11, text});
    }
    return out;
}

// Ten marked SNPs within a few hundred bp of each other on a 1 Mb axis, at
// nearly the same height, and one far off: no two labels overlap, each lies
// inside the picture, the far SNP keeps its label and at most 12 are drawn.
TEST(RegionalPlot, LabelsOfCloseSnpsDoNotOverlap) {
    const auto point = [](double x, double y, std::string name, bool marked, bool labelled) {
        svg::ScatterPoint p;
        p.x = x, p.y = y, p.name = std::move(name), p.marked = marked, p.labelled = labelled;
        return p;
    };
    svg::ScatterChart c;
    c.kind = "regional";
    c.labels = {"position (bp)", "log10 Bayes factor"};
    c.references = {{1, "BF 10: strong"}, {2, "BF 100: decisive"}};
    for (int i = 0; i < 10; ++i)
        c.points.push_back(point(500000.0 + 40 * i, 2.0 + 0.05 * (i % 3), "rs10000" + std::to_string(i), true, false));
    c.points.push_back(point(10, 1.0, "rs_far", true, false));
    c.points.push_back(point(1000000, 0.5, "rs_end", false, false));
    for (int i = 0; i < 20; ++i)
        c.points.push_back(point(600000.0 + 5 * i, 3.0, "rs2000" + std::to_string(i), false, true));
    const std::string out = svg::scatter_chart(c);
    const std::vector<Label> boxes = label_boxes(out);
    EXPECT_GE(boxes.size(), 4u);
    EXPECT_LE(boxes.size(), svg::kMaxScatterLabels);
    bool far = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Label& a = boxes[i];
        far = far || a.text == "rs_far";
        EXPECT_TRUE(a.x0 >= 0 && a.x1 <= 1000 && a.y0 >= 0 && a.y1 <= 240) << a.text;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Label& b = boxes[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << a.text << " and " << b.text;
        }
    }
    EXPECT_TRUE(far);
}

}  // namespace
}  // namespace tovik

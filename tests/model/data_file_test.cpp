// Reading the data file, the factor and trait ranges and the trait mean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// Expected texts are compared character by character, so the padding and the spelling belong to
// them.
const std::string kDiag199 =
    "source/tovikclass   199:the number of individuals does not match the number of lines in the file\n";
const std::string kDiag185 =
    "source/tovikclass   185:The specified number of parameters does not match the number of colloms in the "
    "input file\n";

// Runs make on `data` and returns what it printed before ending the run.
std::string fatal_output(Harness& h, const std::string& data) {
    // Only Exit is caught. A UserError would leave this function and fail the calling test, which
    // keeps the two kinds of failure apart.
    try {
        make_record(h, data);
    } catch (const Exit& e) {
        EXPECT_EQ(e.status, -1);
        return h.out.str();
    }
    ADD_FAILURE() << "make did not end the run";
    return h.out.str();
}

// The default stream format keeps six digits, so traits that need more would be changed on their
// way through the text. Every line gets genotype 1.
std::string trait_lines(const std::vector<float>& traits) {
    std::ostringstream o;
    for (float t : traits) o << t << " 1\n";
    return o.str();
}

// One SNP, no factor, the given number of individuals and trait-range rule.
void set_trait_range(Harness& h, const std::vector<float>& traits, float low, float high, float coverage) {
    // This replaces the whole settings object, so settings made before the call are lost and
    // further ones must come after it.
    h.set = small_settings(static_cast<int>(traits.size()), 1, 0);
    h.set.range_low = low;
    h.set.range_high = high;
    h.set.range_coverage = coverage;
}

TEST(DataFile, ColumnLayout) {
    Harness h;
    // Three SNPs, two factors and one covariate give 1 + 3 + 2 + 1 = 7 columns. The parameters
    // count just SNPs and factors, hence 5.
    h.set = small_settings(2, 3, 2, 1);
    auto m = make_record(h, "1.5 1 3 2 0.25 -7 9\n2.5 2 1 3 0.75 -4 8\n");
    EXPECT_EQ(m->nr_columns, 7);
    EXPECT_EQ(m->nr_parameters, 5);
    const float row0[] = {1.5f, 1, 3, 2, 0.25f, -7, 9};
    const float row1[] = {2.5f, 2, 1, 3, 0.75f, -4, 8};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(m->data(0, c), row0[c]) << "column " << c;
        EXPECT_EQ(m->data(1, c), row1[c]) << "column " << c;
    }
    // The factor ranges come from columns 4 and 5, not from the covariate.
    EXPECT_EQ(m->env_min[0], 0.25f);
    EXPECT_EQ(m->env_max[0], 0.75f);
    EXPECT_EQ(m->env_min[1], -7.0f);
    // The second factor has the values -7 and -4, yet its maximum is 0: the maximum does not fall
    // below 0 for a column of negative values.
    EXPECT_EQ(m->env_max[1], 0.0f);
}

struct ShapeCase {
    const char* name;
    std::string text;
};

TEST(DataFile, AcceptedShapes) {
    // Reading ends at the first line with fewer than four numbers, an empty one included, and
    // nothing after it is looked at. That is why the later lines with too many numbers do no harm,
    // provided three complete lines came before.
    const ShapeCase cases[] = {
        {"final line feed", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5\n"},
        {"no final line feed", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5"},
        {"trailing empty line", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5\n\n"},
        {"lines after an empty line", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5\n\n9 9\n4 1 1 1 1 1\n7 7 7 7\n"},
        {"short line ends the data", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5\n4 1\n5 5 5 5\n"},
        {"carriage return line feed", "1 1 2 0.5\r\n2 2 3 1.5\r\n3 3 1 2.5\r\n"},
        {"runs of blanks", "  1 1   2 0.5  \n2  2 3 1.5\n   3 3 1     2.5 \n"},
    };
    const float expect[3][4] = {{1, 1, 2, 0.5f}, {2, 2, 3, 1.5f}, {3, 3, 1, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(3, 2, 1);
        auto m = make_record(h, c.text);
        // An accepted file must not print anything, not even for the ignored lines at its end.
        EXPECT_EQ(h.out.str(), "");
        for (int i = 0; i < 3; ++i)
            for (int col = 0; col < 4; ++col) EXPECT_EQ(m->data(i, col), expect[i][col]) << i << "," << col;
    }
}

struct RejectedCase {
    const char* name;
    std::string text;
    std::string output;
};

TEST(DataFile, RejectedShapes) {
    // The number read is the count of complete lines before the first short one, so an empty
    // second line gives 1. A line with too many numbers ends the run with its own message and line
    // number. Tabs do not separate numbers, so the tabbed line counts as a single piece and is
    // short.
    const RejectedCase cases[] = {
        {"empty line in the middle", "1 1 2 0.5\n\n2 2 3 1.5\n3 3 1 2.5\n",
         "specified number=3 read numbers=1\n" + kDiag199},
        {"too few lines", "1 1 2 0.5\n2 2 3 1.5\n", "specified number=3 read numbers=2\n" + kDiag199},
        {"one complete line too many", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5\n4 1 1 1\n",
         "specified number=3 read numbers=4\n" + kDiag199},
        {"empty file", "", "specified number=3 read numbers=0\n" + kDiag199},
        {"five numbers on line 3", "1 1 2 0.5\n2 2 3 1.5\n3 3 1 2.5 7\n", "line 3 in the input file\n" + kDiag185},
        {"tabs make a short line", "1 1 2 0.5\n2\t2\t3\t1.5\n3 3 1 2.5\n",
         "specified number=3 read numbers=1\n" + kDiag199},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(3, 2, 1);
        EXPECT_EQ(fatal_output(h, c.text), c.output);
    }
}

TEST(DataFile, MissingFileIsFatal) {
    Harness h;
    h.set = small_settings(2, 1, 0);
    // The directory belongs to this test alone and no file of that name is written to it.
    h.set.the_filename = h.dir.path() + "/absent.dat";
    // make_record() works from a data text, so for an absent file the record is built and make()
    // called directly.
    Matrix m(0, h.rg, h.set, h.con);
    try {
        m.make(2, 0, 1, 100, 1, 1, 1, 0, 0, 4, 0, 0, 0, 1, 0);
        ADD_FAILURE() << "make did not end the run";
    } catch (const Exit& e) {
        EXPECT_EQ(e.status, -1);
    }
    EXPECT_EQ(h.out.str(), "source/tovikclass   169:file is not open\n");
    // The fixed diagnostic goes to the normal output, while the file name and the system's reason
    // go to the error output.
    EXPECT_EQ(h.err.str(), "tovik: " + h.set.the_filename + ": cannot open the data file: No such file or directory\n");
}

TEST(DataFile, LongLinesAreReadWhole) {
    // Two lines of about 6,000 characters each; the last SNP must not be lost.
    const int snps = 3000;
    std::string text;
    for (int i = 0; i < 2; ++i) {
        text += std::to_string(i + 1);
        // Genotypes run through 1, 2, 3 and are shifted by one on the second line, so a value
        // taken from the wrong line or column would differ.
        for (int s = 0; s < snps; ++s) {
            text += ' ';
            text += std::to_string(1 + (s + i) % 3);
        }
        text += "\n";
    }
    // Each line has 1 + 2 * 3000 characters and a line feed, 6002 in all. The check guards the
    // purpose of the test should the number of SNPs be lowered.
    ASSERT_GT(text.size() / 2, 5000u);
    Harness h;
    h.set = small_settings(2, snps, 0);
    auto m = make_record(h, text);
    for (int i = 0; i < 2; ++i)
        for (int s : {0, 1, snps - 1}) EXPECT_EQ(m->data(i, 1 + s), static_cast<float>(1 + (s + i) % 3));
}

// As with atof, the longest leading part that forms a number counts and the rest is dropped, so
// "2.5x" gives 2.5 and a piece without a number gives 0. No error is raised for either.
TEST(DataFile, PiecesAreReadLikeAtof) {
    struct Case {
        const char* piece;
        float value;
    } cases[] = {{"abc", 0.0f}, {"2.5x", 2.5f}, {"1e1", 10.0f}, {"+3", 3.0f}, {"-.5", -0.5f}, {"0.1", 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        Harness h;
        h.set = small_settings(2, 1, 1);
        auto m = make_record(h, std::string("1 1 ") + c.piece + "\n2 2 4\n");
        EXPECT_EQ(m->data(0, 2), c.value);
    }
}

TEST(DataFile, NonFiniteValueIsAUserError) {
    // The last piece is written as a normal number but is too large for floating point and becomes
    // infinite.
    for (const char* piece : {"inf", "nan", "1e400"}) {
        SCOPED_TRACE(piece);
        Harness h;
        h.set = small_settings(2, 1, 1);
        try {
            make_record(h, std::string("1 1 0.5\n2 2 ") + piece + "\n");
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            // The message names the file, the line and the character. The piece follows "2 2 " on
            // the second line, so it starts at character 5.
            EXPECT_NE(e.message.find(h.set.the_filename + ":2:5:"), std::string::npos) << e.message;
        }
    }
}

TEST(TraitRange, CentralCoverage) {
    Harness h;
    h.set = small_settings(100, 1, 0);
    // Coverage 0.9 leaves out a share of 0.05 at each end. Of the 100 sorted values, indices 5 and
    // 95 are taken, counted from 0, which are the values 6 and 96.
    h.set.range_coverage = 0.9f;
    std::vector<float> traits;
    for (int t = 100; t >= 1; --t) traits.push_back(static_cast<float>(t));  // sorted inside
    auto m = make_record(h, trait_lines(traits));
    EXPECT_EQ(m->trait_min, 6.0f);
    EXPECT_EQ(m->trait_max, 96.0f);
    // The data table keeps the file order.
    EXPECT_EQ(m->data(0, 0), 100.0f);
}

struct RangeCase {
    const char* name;
    std::vector<float> traits;
    // Low and high both 0 mean that no fixed range is given. A range with just one end at 0 is
    // still a fixed one.
    float low, high, coverage;
    float trait_min, trait_max;
};

TEST(TraitRange, Rules) {
    // A fixed range is used as it stands, even where no trait lies inside it, and it takes
    // precedence over the coverage. Without one, the upper end does not fall below 0, so traits -3
    // and -1 give the range -3 to 0.
    const RangeCase cases[] = {
        {"data range", {3, 1, 4, 2}, 0, 0, 1, 1, 4},
        {"fixed range 0 .. 5", {10, 20, 30}, 0, 5, 1, 0, 5},
        {"fixed range with an upper end of 0", {10, 20}, -2, 0, 1, -2, 0},
        {"fixed range wins over coverage", {10, 20, 30, 40}, 0, 5, 0.5f, 0, 5},
        {"all negative traits", {-3, -1}, 0, 0, 1, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        set_trait_range(h, c.traits, c.low, c.high, c.coverage);
        auto m = make_record(h, trait_lines(c.traits));
        EXPECT_EQ(m->trait_min, c.trait_min);
        EXPECT_EQ(m->trait_max, c.trait_max);
    }
}

TEST(TraitRange, MidrangeAndKappa) {
    for (int print : {0, 1}) {
        SCOPED_TRACE(print);
        Harness h;
        h.set = small_settings(5, 1, 0);
        h.set.kappa_multi = 2.0f;
        h.set.print = print;
        auto m = make_record(h, trait_lines({2, 5, 1, 3, 4}));
        EXPECT_EQ(m->midrange, 3.0f);
        // Kappa is the multiplier divided by the squared range: 2 / (5 - 1)^2 = 0.125. The printed
        // line shows its inverse, 8.
        EXPECT_EQ(m->kappa, 0.125f);
        EXPECT_EQ(h.out.str(), print ? "# range of trait 1 - 5\n# midrange 3\n# kappa 8\n" : "");
    }
}

// range_basis adjusted: the range, midrange, kappa and mean of y - b x, b
// the least-squares slope of y on x (not centred). y = (1, 3, 2, 5) on
// x = (0, 1, 2, 3) has b = 11/10 (tests/util/least_squares_test.cpp), so
// y - b x = (1, 1.9, -0.2, 1.7): range -0.2 .. 1.9, midrange 0.85, kappa
// 1 / 2.1^2, mean 4.4 / 4 = 1.1 (the intercept). A 0/1 trait keeps its own.
TEST(TraitRange, AdjustedBasisTakesTheCovariatesOut) {
    struct Case {
        const char* name;
        RangeBasis basis;
        int binary;
        const char* data;
        float lo, hi, midrange, kappa, mean;
    } cases[] = {
        {"trait", RangeBasis::Trait, 0, "1 1 0\n3 1 1\n2 1 2\n5 1 3\n", 1, 5, 3, 1.0f / 16, 2.75f},
        {"adjusted", RangeBasis::Adjusted, 0, "1 1 0\n3 1 1\n2 1 2\n5 1 3\n", -0.2f, 1.9f, 0.85f,
         static_cast<float>(1 / (2.1 * 2.1)), 1.1f},
        {"adjusted, 0/1 trait", RangeBasis::Adjusted, 1, "0 1 0\n1 1 1\n0 1 2\n1 1 3\n", 0, 1, 0.5f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(4, 1, 0, 1);
        h.set.range_basis = c.basis;
        h.set.binary_trait = c.binary;
        auto m = make_record(h, c.data);
        // A small tolerance is used because values such as -0.2 and 1.9 come out of a fitted slope
        // and have no exact float form.
        EXPECT_NEAR(m->trait_min, c.lo, 1e-6);
        EXPECT_NEAR(m->trait_max, c.hi, 1e-6);
        EXPECT_NEAR(m->midrange, c.midrange, 1e-6);
        EXPECT_NEAR(m->kappa, c.kappa, 1e-6);
        EXPECT_NEAR(m->average_mean, c.mean, 1e-6);
        // The trait itself is as read.
        EXPECT_EQ(m->data(3, 0), c.binary ? 1.0f : 5.0f);
    }
    Harness h;
    h.set = small_settings(4, 1, 0, 1);
    h.set.range_basis = RangeBasis::Adjusted;
    try {
        // The covariate is 2 for everyone, so no slope can be told apart from the mean. The
        // message counts covariates from 1.
        make_record(h, "1 1 2\n3 1 2\n2 1 2\n5 1 2\n");
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_NE(e.message.find(": range_basis adjusted: covariate 1 is collinear with the others (or constant)"),
                  std::string::npos)
            << e.message;
    }
}

TEST(TraitRange, RangeLinesUseTheDefaultFloatFormat) {
    Harness h;
    h.set = small_settings(2, 1, 0);
    h.set.print = 1;
    h.set.kappa_multi = 1.0f;
    // Six significant digits turn these ends into 1.23e-05 and 12.3457, so both the exponent form
    // and the rounding are covered.
    h.set.range_low = 0.0000123f;
    h.set.range_high = 12.345678f;
    make_record(h, trait_lines({1, 2}));
    const std::string out = h.out.str();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "# range of trait 1.23e-05 - 12.3457\n");
}

struct BadRangeCase {
    const char* name;
    std::vector<float> traits;
    float low, high, coverage;
};

TEST(TraitRange, UnusableRangesAreUserErrors) {
    std::vector<float> hundred;
    for (int t = 1; t <= 100; ++t) hundred.push_back(static_cast<float>(t));
    // A range of zero width cannot be used because kappa divides by its square. In the third case
    // the traits themselves differ, but cutting a quarter off each end leaves nothing but fives.
    // In the last case the upper index would be 100, while the sorted values end at index 99.
    const BadRangeCase cases[] = {
        {"all traits equal", {2, 2, 2}, 0, 0, 1},
        {"fixed range of zero width", {1, 2}, 3, 3, 1},
        {"covered values all equal", {1, 5, 5, 5, 5, 5, 5, 5, 5, 9}, 0, 0, 0.5f},
        {"coverage 0", {1, 2, 3}, 0, 0, 0},
        {"negative coverage", {1, 2, 3}, 0, 0, -0.5f},
        {"coverage above 1", {1, 2, 3}, 0, 0, 1.5f},
        // (1 - d) * 100 rounds to the float 100.
        {"upper index reaches the count", hundred, 0, 0, 0.99999994f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        set_trait_range(h, c.traits, c.low, c.high, c.coverage);
        // The error must come from make_record() itself, before a record with an unusable range
        // can be returned.
        EXPECT_THROW(make_record(h, trait_lines(c.traits)), UserError);
    }
}

TEST(TraitMean, AccumulatesInSinglePrecision) {
    struct Case {
        const char* name;
        std::vector<float> traits;
        int binary;
        float mean;
    } cases[] = {
        {"plain", {1, 2, 3, 4}, 0, 2.5f},
        // 1e8 + 1 is 1e8 as a float, so the 1 is lost.
        {"float sum", {1e8f, 1, -1e8f}, 0, 0.0f},
        {"binary", {0, 1, 1, 1}, 1, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set = small_settings(static_cast<int>(c.traits.size()), 1, 0);
        h.set.binary_trait = c.binary;
        std::ostringstream o;
        // Nine significant digits are enough to bring any float back unchanged from its text.
        o.precision(9);
        for (float t : c.traits) o << t << " 1\n";
        auto m = make_record(h, o.str());
        EXPECT_EQ(m->average_mean, c.mean);
    }
}

// 2^24 + 1 individuals, trait 1 and genotype 2 each: the float sums stop at
// 2^24, and the divisors 2^24 + 1 and 2 (2^24 + 1) are not floats. Divided
// exactly, the mean is 2^24 / (2^24 + 1), which rounds to 1 - 2^-24 (not 1),
// and the allele frequency 2^24 / (2^25 + 2) rounds to 0.5 - 2^-25 (not 0.5).
TEST(TraitMean, CountAboveTwoTo24IsExact) {
    const int n = (1 << 24) + 1;
    Harness h;
    h.set = small_settings(n, 1, 0);
    h.set.range_low = 0.0f;  // a fixed range: no sort of the trait
    h.set.range_high = 2.0f;
    std::string text;
    // Each line takes four bytes, about 67 MB in all, so reserving once avoids repeated copying
    // while the text grows.
    text.reserve(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n; ++i) text += "1 2\n";
    auto m = make_record(h, text);
    text = std::string();
    EXPECT_EQ(m->average_mean, 1.0f - 0x1p-24f);
    // The allele frequencies are not read until this call has computed them. Genotype 2 counts as
    // one copy out of two, which is why the divisor is twice the number of individuals.
    m->calc_maf();
    EXPECT_EQ(m->nr_missing[0], 0);
    EXPECT_EQ(m->maf[0], 0.5f - 0x1p-25f);
}

}  // namespace
}  // namespace tovik

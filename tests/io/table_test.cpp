// The tables' cells read to the same float as the text data file, the
// missing marks, and the header and column rules of FID IID tables (with a
// header or without one, columns by name or by number).
#include <gtest/gtest.h>

#include <cstdlib>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "io/table.hpp"
#include "io/table_text.hpp"
#include "io/trait_coding.hpp"
#include "support.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace tovik::io {
namespace {

TEST(TableCells, SameFloatAsTheDataFile) {
    // Decimal forms from_chars reads, and those it leaves to atof.
    const char* pieces[] = {"0",     "-0",     "1.5",   "10.165705",  "0.1",      "3.4028235e38",
                            "1e-45", "1e-50",  "7e-46", "1.00000006", "16777217", "0.30000001192092896",
                            "+2.5",  "0x1p3",  "1e39",  "-1e400",     "1e-400",   ".5",
                            "5.",    "2.5e+3", "12,5",  "1.5x",       "inf",      "nan"};
    for (const char* p : pieces) {
        SCOPED_TRACE(p);
        // The reference: the C library's strtod, rounded to float.
        bool complete = false;
        const float got = to_float(p, complete);
        char* end = nullptr;
        const float want = static_cast<float>(std::strtod(p, &end));
        EXPECT_EQ(complete, end != p && *end == '\0');
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want));
        }
    }
}

TEST(TableCells, Kinds) {
    struct Case {
        const char* piece;
        Cell kind;
        float value;
    };
    const Case cases[] = {
        {"NA", Cell::Missing, 0},     {".", Cell::Missing, 0},       {"-9", Cell::Missing, 0},
        {"-9.000", Cell::Missing, 0}, {"-9.5", Cell::Number, -9.5f}, {"0", Cell::Number, 0},
        {"na", Cell::NotNumber, 0},   {"x1", Cell::NotNumber, 0},    {"1e39", Cell::NotFinite, 0},
        {"inf", Cell::NotFinite, 0},  {"2,5", Cell::NotNumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        float v = 0;
        EXPECT_EQ(read_cell(c.piece, v), c.kind);
        if (c.kind == Cell::Number) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(Tables, ColumnsAndKeys) {
    testing::TempDir dir;
    // PLINK's #FID, tabs and blanks, a Windows line end, a blank line.
    const std::string path = dir.write("t.txt",
                                       "#FID\tIID  a b c\r\n"
                                       "F1 I1 1 NA 3\r\n"
                                       "\n"
                                       "F2\tI2\t4 5 .\n");
    struct Case {
        const char* name;
        std::vector<std::string> names;
        bool first_only;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"every column", {}, false, {"a", "b", "c"}},
        {"the first", {}, true, {"a"}},
        {"by name, in the order asked", {"c", "a"}, false, {"c", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Table t = read_table(path, kCovariateTable, c.names, c.first_only, Key::FidIid);
        EXPECT_EQ(t.names, c.read);
        EXPECT_EQ(t.row("F1 I1"), 0);
        EXPECT_EQ(t.row("F2 I2"), 1);
        EXPECT_EQ(t.row("I2"), -1);
        EXPECT_EQ(t.lines, (std::vector<long>{2, 4}));
        ASSERT_EQ(t.values.size(), c.read.size());
    }
    const Table t = read_table(path, kCovariateTable, {}, false, Key::Iid);
    EXPECT_EQ(t.row("I2"), 1);
    EXPECT_EQ(t.values[0], (std::vector<float>{1, 4}));
    EXPECT_TRUE(Table::is_missing(t.values[1][0]));
    EXPECT_EQ(t.values[1][1], 5.0f);
    EXPECT_TRUE(Table::is_missing(t.values[2][1]));
}

// "@" in an expected message stands for the table's path.
std::string at_path(std::string text, const std::string& path) {
    for (std::size_t p; (p = text.find('@')) != std::string::npos;) text.replace(p, 1, path);
    return text;
}

// The message of read_table's UserError, or "" when it reads.
std::string error_of(const std::string& path, const TableKind& kind, const std::vector<std::string>& names) {
    try {
        read_table(path, kind, names, false, Key::FidIid);
    } catch (const UserError& e) {
        return e.message;
    }
    return "";
}

// PLINK's rule, as plink 1.9 applies it to --pheno and --covar (checked on
// these first lines with --pheno-name, which needs a header): the first two
// fields FID (or #FID) and IID, in capitals, make a header; numbers after
// them are then names. Any other first line is the first individual's.
TEST(Tables, AHeaderIsAFirstLineStartingFidIid) {
    struct Case {
        const char* name;
        const char* text;
        bool header;
        std::vector<std::string> names;  // every column
        std::vector<std::string> keys;   // rows in file order
        std::vector<long> lines;
        std::vector<float> first;  // the first column; NaN missing
    };
    const float NA = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"FID IID", "FID IID a b\nF1 I1 1 2\n", true, {"a", "b"}, {"F1 I1"}, {2}, {1}},
        {"#FID IID", "#FID\tIID a b\nF1 I1 1 2\n", true, {"a", "b"}, {"F1 I1"}, {2}, {1}},
        {"no header", "F1 I1 1 2\nF2 I2 3 4\n", false, {"COV1", "COV2"}, {"F1 I1", "F2 I2"}, {1, 2}, {1, 3}},
        {"numbers after FID IID are names", "FID IID 1 2\nF1 I1 5 6\n", true, {"1", "2"}, {"F1 I1"}, {2}, {5}},
        {"lower case: an individual",
         "fid iid 1 2\nF1 I1 5 6\n",
         false,
         {"COV1", "COV2"},
         {"fid iid", "F1 I1"},
         {1, 2},
         {1, 5}},
        {"FID alone: an individual", "FID I1 7 8\n", false, {"COV1", "COV2"}, {"FID I1"}, {1}, {7}},
        {"blank lines first, missing values",
         "\n \nF1 I1 -9 NA\nF2 I2 . 4\n",
         false,
         {"COV1", "COV2"},
         {"F1 I1", "F2 I2"},
         {3, 4},
         {NA, NA}},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Table t = read_table(dir.write("t.txt", c.text), kCovariateTable, {}, false, Key::FidIid);
        EXPECT_EQ(t.header, c.header);
        EXPECT_EQ(t.names, c.names);
        EXPECT_EQ(first_keys(t, 10), c.keys);
        EXPECT_EQ(t.lines, c.lines);
        ASSERT_EQ(t.values[0].size(), c.first.size());
        for (std::size_t r = 0; r < c.first.size(); ++r) {
            if (std::isnan(c.first[r])) {
                EXPECT_TRUE(Table::is_missing(t.values[0][r])) << r;
            } else {
                EXPECT_EQ(t.values[0][r], c.first[r]) << r;
            }
        }
    }
    // The headers of the other tables name their columns after them.
    EXPECT_EQ(read_table(dir.write("p.txt", "F1 I1 2 1\n"), kPhenotypeTable, {}, true, Key::FidIid).names,
              (std::vector<std::string>{"PHENO1"}));
    EXPECT_EQ(read_table(dir.write("e.txt", "F1 I1 2 1\n"), kFactorTable, {}, false, Key::FidIid).names,
              (std::vector<std::string>{"ENV1", "ENV2"}));
}

TEST(Tables, FirstLinesThatAreNeitherHeaderNorRow) {
    struct Case {
        const char* text;
        const char* error;
    };
    const char* neither =
        "the first line is neither a header (FID IID and the column names, as PLINK writes it) "
        "nor an individual's (FID IID and values)";
    const Case cases[] = {
        // A header in lower case, another header, a word among numbers.
        {"fid iid age bmi\nF1 I1 1 2\n", "@:1:9: #: it starts with 'fid iid', and 'age' is not a number"},
        {"ID trait\ni1 1\n", "@:1: #: it holds 2 fields"},
        {"F1 I1 3 x\n", "@:1:9: #: it starts with 'F1 I1', and 'x' is not a number"},
        {"\n\nF1\n", "@:3: #: it holds 1 field"},
        // Not the first line's fault: said as for any line.
        {"F1 I1 inf\n", "@:1:7: the value 'inf' in column COV1 is not a finite number"},
        {"F1 I1 1 2\nF2 I2 3\n", "@:2: the line holds 3 fields, the first line 4"},
        {"FID IID a\nF1 I1 1 2\n", "@:2: the line holds 4 fields, the header 3"},
        {"FID IID\nF1 I1\n", "@:1: the header has no column after FID IID"},
        {"\n\n", "@: the covariate file holds no line"},
        {"F1 I1 1\nF1 I1 2\n", "@:2: the individual 'F1 I1' appears twice (first on line 1)"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.write("t.txt", c.text);
        std::string want = at_path(c.error, path);
        if (const std::size_t p = want.find('#'); p != std::string::npos) want.replace(p, 1, neither);
        EXPECT_EQ(error_of(path, kCovariateTable, {}), want);
    }
}

// --pheno-name, --env-name and --covar-name: a name, or a number counted
// from 1 after FID IID (PLINK's --mpheno and --covar-number); a name in the
// header goes first.
TEST(Tables, ColumnsByNameOrNumber) {
    testing::TempDir dir;
    const std::string with = dir.write("h.txt", "FID IID a b c\nF1 I1 1 2 3\n");
    const std::string without = dir.write("n.txt", "F1 I1 1 2 3\n");
    const std::string numbered = dir.write("d.txt", "FID IID 2 1 x\nF1 I1 1 2 3\n");
    struct Case {
        const std::string* path;
        std::vector<std::string> asked;
        std::vector<std::string> names;
        std::vector<float> values;  // of the one row
    };
    const Case cases[] = {
        {&with, {"2"}, {"b"}, {2}},
        {&with, {"3", "a"}, {"c", "a"}, {3, 1}},
        {&with, {"03"}, {"c"}, {3}},
        {&without, {"2"}, {"COV2"}, {2}},
        {&without, {"COV3", "1"}, {"COV3", "COV1"}, {3, 1}},
        // Names first: "1" is the column named 1, the second.
        {&numbered, {"1"}, {"1"}, {2}},
        {&numbered, {"3"}, {"x"}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path + " " + c.asked[0]);
        const Table t = read_table(*c.path, kCovariateTable, c.asked, false, Key::FidIid);
        EXPECT_EQ(t.names, c.names);
        ASSERT_EQ(t.values.size(), c.values.size());
        for (std::size_t k = 0; k < c.values.size(); ++k) EXPECT_EQ(t.values[k][0], c.values[k]) << k;
    }
    struct Bad {
        const std::string* path;
        const TableKind* kind;
        std::vector<std::string> asked;
        const char* error;
    };
    const Bad bad[] = {
        {&with,
         &kCovariateTable,
         {"a", "4"},
         "@:1: --covar-name 4: the file has 3 columns after FID IID (a number picks one of them, counted from 1)"},
        {&without,
         &kCovariateTable,
         {"0"},
         "@:1: --covar-name 0: the file has 3 columns after FID IID (a number picks one of them, counted from 1)"},
        {&without,
         &kFactorTable,
         {"99999999999999999999999"},
         "@:1: --env-name 99999999999999999999999: the file has 3 columns after FID IID (a number picks one of "
         "them, counted from 1)"},
        {&with,
         &kPhenotypeTable,
         {"d"},
         "@:1: there is no column 'd' for --pheno-name (the columns are: a b c; a number picks one by position, "
         "counted from 1 after FID IID)"},
        {&without,
         &kCovariateTable,
         {"c"},
         "@:1: there is no column 'c' for --covar-name (the columns are: COV1 COV2 COV3; a number picks one by "
         "position, counted from 1 after FID IID)"},
        {&with,
         &kCovariateTable,
         {"-1"},
         "@:1: there is no column '-1' for --covar-name (the columns are: a b c; a number picks one by position, "
         "counted from 1 after FID IID)"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.error);
        EXPECT_EQ(error_of(*b.path, *b.kind, b.asked), at_path(b.error, *b.path));
    }
    const std::string one = dir.write("one.txt", "F1 I1 2\n");
    EXPECT_EQ(
        error_of(one, kPhenotypeTable, {"2"}),
        one + ":1: --pheno-name 2: the file has 1 column after FID IID (a number picks one of them, counted from 1)");
}

// The missing codes, as plink 1.9 reads --pheno (case/control 1/2 by
// default, 0/1 with --1, quantitative) and --covar: each token below was
// given to it, and what it kept is the expected value here. Words other
// than NA and . PLINK reads as missing; tovik refuses them.
TEST(TableCells, MissingAsPlinkReadsThem) {
    const float M = std::numeric_limits<float>::quiet_NaN();  // missing
    const float W = -1234.5f;                                 // refused: not a number
    const float X = 1234.5f;                                  // a value that gives the column another coding
    struct Case {
        const char* piece;
        float one_two, zero_one, quantitative;  // the covariates read as quantitative
    };
    const Case cases[] = {
        {"-9", M, M, M}, {"-9.0", M, M, M}, {"-09", M, M, M},      {"-9e0", M, M, M},
        {"NA", M, M, M}, {".", M, M, M},    {"0", M, 0, 0},        {"1", 0, 1, 1},
        {"2", 1, X, 2},  {"2.0", 1, X, 2},  {"-9.5", X, X, -9.5f}, {"-8.99999999", X, X, -9.0f},
        {"na", W, W, W}, {"N/A", W, W, W},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        float raw = 0;
        const Cell kind = read_cell(c.piece, raw);
        if (c.quantitative == W) {
            EXPECT_EQ(kind, Cell::NotNumber);
            continue;
        }
        if (kind == Cell::Missing) raw = M;
        const std::pair<TraitCoding, float> codings[] = {{TraitCoding::OneTwo, c.one_two},
                                                         {TraitCoding::ZeroOne, c.zero_one},
                                                         {TraitCoding::Quantitative, c.quantitative}};
        for (const auto& [coding, want] : codings) {
            SCOPED_TRACE(static_cast<int>(coding));
            if (want == X) continue;
            const float got = coded_trait(raw, coding);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << got;
            } else {
                EXPECT_EQ(got, want);
            }
        }
    }
}

// The first --pheno file given to plink 1.9 (values 1 2 0 -9 1 2 1 2 NA 2,
// without a header): 7 phenotypes present, 4 cases and 3 controls.
TEST(TableCells, APlinkCaseControlColumn) {
    testing::TempDir dir;
    const char* values[] = {"1", "2", "0", "-9", "1", "2", "1", "2", "NA", "2"};
    std::string text;
    for (int i = 0; i < 10; ++i) text += "F" + std::to_string(i) + " I" + std::to_string(i) + " " + values[i] + "\n";
    const Table t = read_table(dir.write("p.txt", text), kPhenotypeTable, {}, true, Key::FidIid);
    std::vector<int> rows(10);
    for (int i = 0; i < 10; ++i) rows[static_cast<std::size_t>(i)] = i;
    const TraitCoding coding = trait_coding(t, rows, -1);
    ASSERT_EQ(coding, TraitCoding::OneTwo);
    int cases = 0, controls = 0, missing = 0;
    for (const float v : t.values[0]) {
        const float y = coded_trait(v, coding);
        cases += y == 1.0f;
        controls += y == 0.0f;
        missing += std::isnan(y);
    }
    EXPECT_EQ(cases, 4);
    EXPECT_EQ(controls, 3);
    EXPECT_EQ(missing, 3);
}

}  // namespace
}  // namespace tovik::io

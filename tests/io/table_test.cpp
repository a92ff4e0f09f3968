// The tables' cells read to the same float as the text data file, the
// missing marks, and the header and column rules of FID IID tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "io/table.hpp"
#include "io/table_text.hpp"
#include "support.hpp"
#include "util/text.hpp"

namespace tovik::io {
namespace {

// Checks the reading of tables from the inside out: the bare number parser against the C library,
// then the sorting of a cell into missing, number, not a number or not finite, then a whole table
// written to a temporary directory and read back. The three tests share no state and can run in
// any order. Each loops over a list of cases, with the case put into the failure message, so a new
// form needs only a new entry.
TEST(TableCells, SameFloatAsTheDataFile) {
    // Decimal forms from_chars reads, and those it leaves to atof.
    const char* pieces[] = {"0",       "-0",        "1.5",      "10.165705",  "0.1",          "3.4028235e38",
                            "1e-45",   "1e-50",     "7e-46",    "1.00000006", "16777217",     "0.30000001192092896",
                            "+2.5",    "0x1p3",     "1e39",     "-1e400",     "1e-400",       ".5",
                            "5.",      "2.5e+3",    "12,5",     "1.5x",       "inf",          "nan"};
    for (const char* p : pieces) {
        SCOPED_TRACE(p);
        // The reference: the C library's strtod, rounded to float.
        bool complete = false;
        const float got = to_float(p, complete);
        char* end = nullptr;
        // strtod goes to double first and the cast then rounds to float: 16777217 lies halfway
        // between 16777216 and 16777218 and becomes the even one, 16777216.
        const float want = static_cast<float>(std::strtod(p, &end));
        // A piece is complete only if all of it was read. "12,5" stops at the comma, so complete
        // is false, yet the value 12 read so far must still agree below.
        EXPECT_EQ(complete, end != p && *end == '\0');
        // NaN is unequal to itself and may have several bit patterns, so only its being NaN is
        // compared.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            // Comparing bits tells -0 from 0, which compare equal as floats.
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
    // "-9" and "-9.000" are both missing while "-9.5" is a number, and the mark NA counts in
    // capitals only. "1e39" is a well-formed number but too large for a float, hence NotFinite.
    const Case cases[] = {
        {"NA", Cell::Missing, 0},       {".", Cell::Missing, 0},     {"-9", Cell::Missing, 0},
        {"-9.000", Cell::Missing, 0},   {"-9.5", Cell::Number, -9.5f}, {"0", Cell::Number, 0},
        {"na", Cell::NotNumber, 0},     {"x1", Cell::NotNumber, 0},  {"1e39", Cell::NotFinite, 0},
        {"inf", Cell::NotFinite, 0},    {"2,5", Cell::NotNumber, 0},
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
        const Table t = read_table(path, "test file", c.names, c.first_only, Key::FidIid);
        EXPECT_EQ(t.names, c.read);
        EXPECT_EQ(t.row("F1 I1"), 0);
        EXPECT_EQ(t.row("F2 I2"), 1);
        // Under a FID IID key the IID alone finds nothing, and -1 stands for no such row.
        EXPECT_EQ(t.row("I2"), -1);
        EXPECT_EQ(t.lines, (std::vector<long>{2, 4}));
        ASSERT_EQ(t.values.size(), c.read.size());
    }
    const Table t = read_table(path, "test file", {}, false, Key::Iid);
    EXPECT_EQ(t.row("I2"), 1);
    // Values are stored by column, then by row: a holds 1 and 4.
    EXPECT_EQ(t.values[0], (std::vector<float>{1, 4}));
    EXPECT_TRUE(Table::is_missing(t.values[1][0]));
    EXPECT_EQ(t.values[1][1], 5.0f);
    EXPECT_TRUE(Table::is_missing(t.values[2][1]));
}

}  // namespace
}  // namespace tovik::io

// The two text readers as plain functions: the data file's columns and the
// missing-genotype file's cells, and the written diagnostics that end a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/data_file.hpp"
#include "io/missing_file.hpp"
#include "support.hpp"

namespace tovik::io {
namespace {

using tovik::testing::Harness;

TEST(DataFileReader, ColumnsComeBackColumnByColumn) {
    Harness h;
    // Two individuals: trait, two SNPs, a factor; a third line is not read.
    const std::string path = h.dir.write("d.dat", "1.5 1 3 0.25\n2.5 0 2 -7\n");
    const auto cols = read_data_file(path, {2, 4, 2}, h.con);
    const std::vector<std::vector<float>> want = {{1.5f, 2.5f}, {1, 0}, {3, 2}, {0.25f, -7}};
    EXPECT_EQ(cols, want);
    EXPECT_EQ(h.err.str(), "");
}

TEST(DataFileReader, WrittenDiagnostics) {
    // What ends the run on standard output, written out by hand from the
    // table of bad inputs.
    struct Case {
        const char* what;
        const char* data;  // nullptr: no file
        std::string out;
    } cases[] = {
        {"no file", nullptr, "source/tovikclass   169:file is not open\n"},
        {"a long line", "1 1\n2 1 7\n",
         "line 2 in the input file\nsource/tovikclass   185:The specified number of parameters does not match "
         "the number of colloms in the input file\n"},
        {"a line short", "1 1\n",
         "specified number=2 read numbers=1\nsource/tovikclass   199:the number of individuals does not match "
         "the number of lines in the file\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        const std::string path = c.data ? h.dir.write("d.dat", c.data) : h.dir.path() + "/none.dat";
        EXPECT_THROW(read_data_file(path, {2, 2, 1}, h.con), Exit) << c.what;
        EXPECT_EQ(h.out.str(), c.out) << c.what;
    }
}

TEST(MissingFileReader, CellsInTheFileOrder) {
    Harness h;
    // Reading stops at the short line; "1e0" is a number.
    const std::string path = h.dir.write("m.gtp", "3 1 0.2 0.3 0.5\n0 0 1e0 0 0\n\n1 1 0.5 0.5 0\n");
    const auto cells = read_missing_file(path, 4, 2, h.con);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].individual, 3);
    EXPECT_EQ(cells[0].snp, 1);
    EXPECT_EQ(cells[0].p[0], 0.2f);
    EXPECT_EQ(cells[0].p[1], 0.3f);
    EXPECT_EQ(cells[0].p[2], 0.5f);
    EXPECT_EQ(cells[1].individual, 0);
    EXPECT_EQ(cells[1].snp, 0);
    EXPECT_EQ(cells[1].p[0], 1.0f);
    EXPECT_EQ(h.err.str(), "");
}

TEST(MissingFileReader, Refusals) {
    struct Case {
        const char* what;
        const char* data;  // nullptr: no file
        std::string out;   // empty: a UserError, not the end of the run
    } cases[] = {
        {"no file", nullptr, "source/tovikclass  1714:missingfile is not open\n"},
        {"a sixth number", "0 0 1 0 0 9\n", "line 1 in the input file\nsource/tovikclass  1729:in missingfile\n"},
        {"individual past the study", "4 0 1 0 0\n", ""},
        {"SNP past the study", "0 2 1 0 0\n", ""},
        {"a probability not finite", "0 0 inf 0 0\n", ""},
    };
    for (const Case& c : cases) {
        Harness h;
        const std::string path = c.data ? h.dir.write("m.gtp", c.data) : h.dir.path() + "/none.gtp";
        if (c.out.empty()) {
            EXPECT_THROW(read_missing_file(path, 4, 2, h.con), UserError) << c.what;
        } else {
            EXPECT_THROW(read_missing_file(path, 4, 2, h.con), Exit) << c.what;
            EXPECT_EQ(h.out.str(), c.out) << c.what;
        }
    }
}

}  // namespace
}  // namespace tovik::io

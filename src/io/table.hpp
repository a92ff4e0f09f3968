// Tables of values by individual, as PLINK reads them: one line per
// individual, "FID IID value ...", fields separated by blanks or tabs, after
// a header line "FID IID name ..." (or "#FID IID ...") or without one. PLINK's
// rule decides: a first line whose first two fields are FID and IID (in
// capitals) is the header; any other is the first individual's, and the
// columns are named by position (COV1, COV2, ... as PLINK names them). Also
// the form the .fam phenotype takes.
#pragma once
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovik::io {

// How rows are matched to genotype samples: PLINK's "FID IID", or the IID
// alone (VCF sample names).
enum class Key { FidIid, Iid };

// A kind of table, as messages name it: the file, the option that picks its
// columns, and the name of a column of a table without a header (prefix and
// its number from 1).
struct TableKind {
    const char* what;
    const char* option;
    const char* prefix;
};
inline constexpr TableKind kPhenotypeTable{"phenotype file", "--pheno-name", "PHENO"};
inline constexpr TableKind kFactorTable{"factor file", "--env-name", "ENV"};
inline constexpr TableKind kCovariateTable{"covariate file", "--covar-name", "COV"};

struct Table {
    std::string path;
    bool header = true;                         // the first line names the columns
    std::vector<std::string> names;             // the columns read, in the order asked for
    std::unordered_map<std::string, int> rows;  // matching key -> row
    std::vector<long> lines;                    // file line of each row
    std::vector<std::vector<float>> values;     // [column][row]; NaN marks a missing value

    // The row of `key`, or -1.
    int row(const std::string& key) const {
        const auto it = rows.find(key);
        return it == rows.end() ? -1 : it->second;
    }
    static bool is_missing(float v) { return std::isnan(v); }
};

// The columns `names` of the table at `path`, a table of `kind`. No names:
// every data column, or only the first one with `first_only`. A name is a
// column's name (of the header, or COV1 ... by position); one of digits that
// names none is a column's number, counted from 1 after FID IID. Throws
// UserError "FILE:LINE[:COL]: ..." on a first line that is neither a header
// nor a row, a bad cell, a column not there or a number past the last, a
// line of another width or a duplicate individual.
Table read_table(const std::string& path, const TableKind& kind, const std::vector<std::string>& names, bool first_only,
                 Key key);

// The keys of the first `count` rows (fewer if the table is shorter), in
// file order.
std::vector<std::string> first_keys(const Table& table, std::size_t count);

// Room for about as many rows as `text` has lines.
void reserve_rows(Table& table, std::string_view text);

// Adds one row to a table being built (the .fam phenotype); throws
// UserError "FILE:LINE: ..." for a key already there.
void add_row(Table& table, std::string key, long line, Key kind);

// One cell into table.values[column]: a number, or NaN for a missing value.
// Throws UserError "FILE:LINE:COL: ..." for a word or a value that is not
// finite.
void add_cell(Table& table, std::size_t column, std::string_view line, std::string_view cell, long line_number);

}  // namespace tovik::io

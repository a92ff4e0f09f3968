// Tables of values by individual, as PLINK writes them: a header line
// "FID IID name ..." (or "#FID IID ..."), then one line per individual,
// fields separated by blanks or tabs. Also the form the .fam phenotype takes.
#pragma once
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovik::io {

// How rows are matched to genotype samples: PLINK's "FID IID", or the IID
// alone (VCF sample names).
enum class Key { FidIid, Iid };

struct Table {
    std::string path;
    std::vector<std::string> names;            // the columns read, in the order asked for
    std::unordered_map<std::string, int> rows;  // matching key -> row
    std::vector<long> lines;                   // file line of each row
    std::vector<std::vector<float>> values;    // [column][row]; NaN marks a missing value

    // The row of `key`, or -1.
    int row(const std::string& key) const {
        const auto it = rows.find(key);
        return it == rows.end() ? -1 : it->second;
    }
    static bool is_missing(float v) { return std::isnan(v); }
};

// The columns `names` of the table at `path` (`what` names the file in
// messages: "phenotype file" ...). No names: every data column, or only the
// first one with `first_only`. Throws UserError on a bad header or cell, a
// missing column or a duplicate individual.
Table read_table(const std::string& path, const char* what, const std::vector<std::string>& names,
                 bool first_only, Key key);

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

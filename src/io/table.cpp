/*
 * Turns a text table with one line per individual into float columns and an index from matching
 * key to row. read_table lets the first line that is not blank settle the header, the width and
 * the column positions, then passes each data line to add_row and its chosen fields to add_cell.
 * The index, the line numbers and the value columns have to grow together, so a caller that builds
 * a table itself must follow each add_row with one add_cell per column. Bad input ends in a
 * UserError that names the place.
 */
#include "io/table.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <sstream>

#include "io/table_text.hpp"
#include "util/console.hpp"

namespace tovik::io {

namespace {

// PLINK's rule (plink 1.9): the first line is a header when its first two
// fields are FID (or #FID) and IID, in capitals.
bool is_header(const std::vector<std::string_view>& fields) {
    return fields.size() >= 2 && (fields[0] == "FID" || fields[0] == "#FID") && fields[1] == "IID";
}

// The first line of a table without a header is an individual's: FID, IID
// and values. One that is not (too short, or with a word where a value goes)
// is most often a header written otherwise, and is said so.
void check_first_row(const std::string& path, std::string_view line, const std::vector<std::string_view>& fields,
                     long number) {
    const char* neither =
        ": the first line is neither a header (FID IID and the column names, as PLINK writes it) "
        "nor an individual's (FID IID and values)";
    // Two IDs and at least one value are needed, so a table without a header has a data column
    // from here on.
    if (fields.size() < 3) {
        std::ostringstream msg;
        msg << path << ":" << number << neither << ": it holds " << fields.size() << " field"
            << (fields.size() == 1 ? "" : "s");
        throw UserError{msg.str()};
    }
    for (std::size_t c = 2; c < fields.size(); ++c) {
        float v = 0;
        // Looks at all columns, also those not asked for, and only for words. A missing value
        // passes; one that is not finite is left to add_cell, which sees the chosen columns alone.
        // A first line "fid iid age" is no header and fails here at "age".
        if (read_cell(fields[c], v) != Cell::NotNumber) continue;
        std::ostringstream msg;
        msg << path << ":" << number << ":" << column_of(line, fields[c]) << neither << ": it starts with '"
            << fields[0] << " " << fields[1] << "', and '" << fields[c] << "' is not a number";
        throw UserError{msg.str()};
    }
}

// A name of digits as a column number (one too large to read: the largest
// number); none for another name.
std::optional<std::size_t> column_number(const std::string& name) {
    // all_of is true for an empty range, so an empty name has to be ruled out by itself.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return std::nullopt;
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    // With digits alone the conversion can fail only by overflow. The largest number then lies
    // past the last column, so the message speaks of a column number and not of an unknown name.
    return ec == std::errc() ? n : std::numeric_limits<std::size_t>::max();
}

// The positions on a line of the columns asked for (`names`, or every one,
// or the first), their names into t.names. `all` holds the data columns'
// names, from position 2.
std::vector<std::size_t> chosen_columns(Table& t, const TableKind& kind, long first,
                                        const std::vector<std::string>& all, const std::vector<std::string>& names,
                                        bool first_only) {
    std::vector<std::size_t> at;
    // Only a header can get here with no data column, since check_first_row has refused a shorter
    // first line without one.
    if (all.empty()) {
        std::ostringstream msg;
        msg << t.path << ":" << first << ": the header has no column after FID IID";
        throw UserError{msg.str()};
    }
    if (names.empty()) {
        for (std::size_t c = 0; c < all.size() && !(first_only && c > 0); ++c) {
            // Positions count from the start of the line, where FID and IID take 0 and 1.
            at.push_back(c + 2);
            t.names.push_back(all[c]);
        }
        return at;
    }
    for (const std::string& name : names) {
        // A name is tried before a number, so a column headed "2" is found by that name wherever
        // it stands. Otherwise, with 3 columns, "3" gives index 2 and position 4, while "0" and
        // "4" are out of range and leave c at all.size(), the mark for not found.
        std::size_t c = static_cast<std::size_t>(std::find(all.begin(), all.end(), name) - all.begin());
        const std::optional<std::size_t> number = c == all.size() ? column_number(name) : std::nullopt;
        if (number && *number >= 1 && *number <= all.size()) c = *number - 1;
        if (c == all.size()) {
            std::ostringstream msg;
            msg << t.path << ":" << first << ": ";
            if (number) {
                msg << kind.option << " " << name << ": the file has " << all.size() << " column"
                    << (all.size() == 1 ? "" : "s") << " after FID IID (a number picks one of them, counted from 1)";
            } else {
                msg << "there is no column '" << name << "' for " << kind.option << " (the columns are:";
                for (const std::string& n : all) msg << ' ' << n;
                msg << "; a number picks one by position, counted from 1 after FID IID)";
            }
            throw UserError{msg.str()};
        }
        at.push_back(c + 2);
        t.names.push_back(all[c]);
    }
    return at;
}

// Needs at least two fields, which the width check in read_table ensures. The FID and IID are
// joined by one blank whatever separated them in the file.
std::string key_of(const std::vector<std::string_view>& fields, Key kind) {
    if (kind == Key::Iid) return std::string(fields[1]);
    std::string k(fields[0]);
    k += ' ';
    k += fields[1];
    return k;
}

}  // namespace

std::vector<std::string> first_keys(const Table& table, std::size_t count) {
    // The map has no order, so each key is put at its row number. Rows run from 0 without gaps,
    // which fills every slot.
    std::vector<std::string> keys(std::min(count, table.lines.size()));
    for (const auto& [key, row] : table.rows)
        if (static_cast<std::size_t>(row) < keys.size()) keys[static_cast<std::size_t>(row)] = key;
    return keys;
}

void reserve_rows(Table& table, std::string_view text) {
    // The 1 added is for a last line without a line end. A header and blank lines make this an
    // overestimate, which costs only memory. Columns get room only if values has been sized
    // before.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    table.rows.reserve(lines);
    table.lines.reserve(lines);
    for (auto& column : table.values) column.reserve(lines);
}

void add_row(Table& table, std::string key, long line, Key kind) {
    const int row = static_cast<int>(table.lines.size());
    // emplace leaves an existing key as it is, so `it` then leads to the first occurrence and its
    // line. The message takes the name from the map because key may have been moved from even when
    // nothing was inserted.
    const auto [it, fresh] = table.rows.emplace(std::move(key), row);
    if (!fresh) {
        std::ostringstream msg;
        msg << table.path << ":" << line << ": " << (kind == Key::Iid ? "the IID '" : "the individual '") << it->first
            << "' appears twice (first on line " << table.lines[static_cast<std::size_t>(it->second)] << ")"
            << (kind == Key::Iid ? "; VCF samples are matched by IID alone" : "");
        throw UserError{msg.str()};
    }
    table.lines.push_back(line);
}

void add_cell(Table& table, std::size_t column, std::string_view line, std::string_view cell, long line_number) {
    float v = 0;
    const Cell kind = read_cell(cell, v);
    // NaN keeps the place of a missing value, so the columns stay of equal length.
    if (kind == Cell::Missing) v = std::numeric_limits<float>::quiet_NaN();
    if (kind == Cell::NotNumber || kind == Cell::NotFinite) {
        std::ostringstream msg;
        msg << table.path << ":" << line_number << ":" << column_of(line, cell) << ": the value '" << cell
            << "' in column " << table.names[column]
            << (kind == Cell::NotNumber ? " is not a number (a missing value is written NA, . or -9)"
                                        : " is not a finite number");
        throw UserError{msg.str()};
    }
    table.values[column].push_back(v);
}

Table read_table(const std::string& path, const TableKind& kind, const std::vector<std::string>& names, bool first_only,
                 Key key) {
    // The fields are views cut from this text, so it has to live until the last cell is read.
    const std::string text = read_whole_file(path, kind.what);
    Table t;
    t.path = path;
    Lines lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    bool any = false;
    // any is tested first, so the loop stops without reading on, and line and fields still hold
    // the first line that is not blank.
    while (!any && lines.next(line)) {
        split_fields(line, fields);
        any = !fields.empty();
    }
    if (!any) throw UserError{path + ": the " + kind.what + " holds no line"};
    // Kept now because the line number moves on while the rows are read.
    const long first = lines.number();
    t.header = is_header(fields);
    if (!t.header) check_first_row(path, line, fields, first);
    const std::size_t width = fields.size();
    std::vector<std::string> all;  // the data columns' names
    // Position 2 is the first data column and gets number 1: COV1 in a covariate file.
    for (std::size_t c = 2; c < width; ++c)
        all.push_back(t.header ? std::string(fields[c]) : kind.prefix + std::to_string(c - 1));
    const std::vector<std::size_t> at = chosen_columns(t, kind, first, all, names, first_only);
    // Has to come before reserve_rows, which reserves only in columns that exist.
    t.values.resize(at.size());
    reserve_rows(t, text);

    auto add_line = [&] {
        // Checked before any field is used: key_of and the chosen positions index into fields
        // without a test of their own.
        if (fields.size() != width) {
            std::ostringstream msg;
            msg << path << ":" << lines.number() << ": the line holds " << fields.size() << " field"
                << (fields.size() == 1 ? "" : "s") << (t.header ? ", the header " : ", the first line ") << width;
            throw UserError{msg.str()};
        }
        add_row(t, key_of(fields, key), lines.number(), key);
        for (std::size_t c = 0; c < at.size(); ++c) add_cell(t, c, line, fields[at[c]], lines.number());
    };
    // Without a header the line already split is the first individual's; the loop below would
    // overwrite it.
    if (!t.header) add_line();
    while (lines.next(line)) {
        split_fields(line, fields);
        // Blank lines are skipped anywhere. A file with nothing but a header returns a table
        // without rows, not an error.
        if (!fields.empty()) add_line();
    }
    return t;
}

}  // namespace tovik::io

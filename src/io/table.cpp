/*
 * Reads whitespace tables headed by FID and IID into columns of floats, with a map from each
 * individual's key to its row. read_table checks the header, settles which columns to take and
 * then adds line by line; the .fam reader uses the same row and cell helpers without a header. A
 * row is the position shared by table.lines and each column, so every add_row must be followed by
 * one add_cell per column. Errors name the file and line.
 */
#include "io/table.hpp"

#include <algorithm>
#include <limits>
#include <sstream>

#include "io/table_text.hpp"
#include "util/console.hpp"

namespace tovik::io {

namespace {

bool is_fid(std::string_view s) { return s == "FID" || s == "#FID"; }

std::string key_of(const std::vector<std::string_view>& fields, Key kind) {
    // The IID alone drops the FID, so two families using the same IID collide and add_row refuses
    // the second.
    if (kind == Key::Iid) return std::string(fields[1]);
    std::string k(fields[0]);
    k += ' ';
    k += fields[1];
    return k;
}

}  // namespace

std::vector<std::string> first_keys(const Table& table, std::size_t count) {
    std::vector<std::string> keys(std::min(count, table.lines.size()));
    // Each key is placed at its row number, so the result is in file order however the map is
    // walked.
    for (const auto& [key, row] : table.rows)
        if (static_cast<std::size_t>(row) < keys.size()) keys[static_cast<std::size_t>(row)] = key;
    return keys;
}

void reserve_rows(Table& table, std::string_view text) {
    // One more than the line ends, for a last line without one. Blank and header lines make this
    // an upper estimate, which only costs some memory.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    table.rows.reserve(lines);
    table.lines.reserve(lines);
    for (auto& column : table.values) column.reserve(lines);
}

void add_row(Table& table, std::string key, long line, Key kind) {
    // The count of lines so far is the new row's number; lines.push_back at the end keeps it so
    // for the next call.
    const int row = static_cast<int>(table.lines.size());
    const auto [it, fresh] = table.rows.emplace(std::move(key), row);
    if (!fresh) {
        std::ostringstream msg;
        // The message takes the key from the map entry, since the argument was given away to
        // emplace. That entry's row also leads to the line of the first appearance.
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
    // A missing value is stored as NaN rather than left out, which keeps the column as long as the
    // table.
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

Table read_table(const std::string& path, const char* what, const std::vector<std::string>& names, bool first_only,
                 Key key) {
    const std::string text = read_whole_file(path, what);
    Table t;
    t.path = path;
    Lines lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    bool header = false;
    while (!header && lines.next(line)) {
        split_fields(line, fields);
        header = !fields.empty();
    }
    if (!header || fields.size() < 2 || !is_fid(fields[0]) || fields[1] != "IID") {
        std::ostringstream msg;
        msg << path << ":" << (header ? lines.number() : 1)
            << ": the first line must be a header starting with FID IID, as PLINK writes it";
        if (header) msg << "; it starts with '" << fields[0] << "'";
        throw UserError{msg.str()};
    }
    // Copied because `fields` is refilled for each data line, while the names are still needed for
    // lookups and the field count.
    const std::vector<std::string> header_names(fields.begin(), fields.end());
    const long header_line = lines.number();
    if (header_names.size() < 3) {
        std::ostringstream msg;
        msg << path << ":" << header_line << ": the header has no column after FID IID";
        throw UserError{msg.str()};
    }

    // Columns to read: their positions on a line.
    std::vector<std::size_t> at;
    if (names.empty()) {
        // Data columns start at 2, after FID and IID; with first_only the loop ends once column 2
        // is taken.
        for (std::size_t c = 2; c < header_names.size() && !(first_only && c > 2); ++c) {
            at.push_back(c);
            t.names.push_back(header_names[c]);
        }
    } else {
        for (const std::string& name : names) {
            // Starting at 2 means FID and IID cannot be chosen as data, and of two columns with
            // the same name the first is used.
            std::size_t c = 2;
            while (c < header_names.size() && header_names[c] != name) ++c;
            if (c == header_names.size()) {
                std::ostringstream msg;
                msg << path << ":" << header_line << ": there is no column '" << name << "' (the columns are:";
                for (std::size_t k = 2; k < header_names.size(); ++k) msg << ' ' << header_names[k];
                msg << ")";
                throw UserError{msg.str()};
            }
            at.push_back(c);
            t.names.push_back(name);
        }
    }
    // The columns must exist before reserve_rows and add_cell touch them.
    t.values.resize(at.size());
    reserve_rows(t, text);

    while (lines.next(line)) {
        split_fields(line, fields);
        if (fields.empty()) continue;
        // An exact match is required, because with a value left out the fields after it would be
        // read under the wrong column names.
        if (fields.size() != header_names.size()) {
            std::ostringstream msg;
            msg << path << ":" << lines.number() << ": the line holds " << fields.size() << " field"
                << (fields.size() == 1 ? "" : "s") << ", the header " << header_names.size();
            throw UserError{msg.str()};
        }
        // The row is added before its cells, so a duplicate individual is reported ahead of a bad
        // value on the same line.
        add_row(t, key_of(fields, key), lines.number(), key);
        for (std::size_t c = 0; c < at.size(); ++c) add_cell(t, c, line, fields[at[c]], lines.number());
    }
    return t;
}

}  // namespace tovik::io

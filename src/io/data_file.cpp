/*
 * Reads a blank-separated table line by line and turns it into one float vector per column. The
 * loop runs until the file ends or a line has too few numbers, and r counts the complete lines.
 * Odd cells are only noted while reading; each kind is reported once after the file is closed,
 * with its first place and the number of others. The comparison of r with the promised number of
 * individuals comes last, so a caller gets columns only when the two agree.
 */
#include "io/data_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string_view>

#include "util/text.hpp"

namespace tovik::io {

namespace {

// As the deleter of a unique_ptr this closes the file on a throw too; unique_ptr does not call it
// for a null pointer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// First offending cell of a kind and how many others there were.
struct CellNote {
    long line = 0, column = 0, others = 0;
    std::string piece;
    float value = 0.0f;
    bool seen() const { return line != 0; }
    void add(long l, long c, std::string_view p, float v) {
        if (seen()) {
            ++others;
            return;
        }
        line = l;
        column = c;
        // The piece is a view into the line buffer, which the next read overwrites, so the note
        // keeps a copy.
        piece = std::string(p);
        value = v;
    }
};

}  // namespace

std::vector<std::vector<float>> read_data_file(const std::string& name, const DataFileLayout& layout, Console& con) {
    const int nr_individuals = layout.individuals;
    const int nr_columns = layout.columns;
    const int nr_snp = layout.snps;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "r"));
    if (!f) {
        // errno is saved first, since the output written before strerror could change it.
        const int reason = errno;
        con.err << "tovik: " << name << ": cannot open the data file: " << std::strerror(reason) << '\n';
        con.fatal(kRecordSource, kDataFileNotOpenLine, "file is not open");
    }

    // Room for every line the options promise; pages are only touched as the
    // lines come, so a short file does not cost the promised size. Should
    // the address space refuse it, the columns grow as they are read.
    std::vector<std::vector<float>> cols(static_cast<std::size_t>(nr_columns));
    for (auto& col : cols) {
        try {
            col.reserve(static_cast<std::size_t>(nr_individuals));
        } catch (const std::exception&) {
            col.reserve(std::min<std::size_t>(static_cast<std::size_t>(nr_individuals), 1u << 16));
        }
    }

    std::string line;
    std::vector<std::string_view> pieces;
    CellNote not_number, odd_genotype;
    long long r = 0;
    // The short line that ended the data, when it was not blank.
    long end_line = 0;
    std::size_t end_count = 0;
    bool end_tab = false;
    while (read_line(f.get(), line)) {
        split_blanks(line, pieces);
        if (static_cast<int>(pieces.size()) < nr_columns) {
            // Only spaces make a line blank here: a line of tabs is remembered as a faulty end.
            if (line.find_first_not_of(' ') != std::string::npos) {
                end_line = r + 1;
                end_count = pieces.size();
                end_tab = line.find('\t') != std::string::npos;
            }
            break;
        }
        if (static_cast<int>(pieces.size()) > nr_columns) {
            con.out << "line " << r + 1 << " in the input file" << '\n';
            // "colloms" as the diagnostic has always been written.
            con.fatal(kRecordSource, kDataFileLongLineLine,
                      "The specified number of parameters does not match the number of colloms in "
                      "the input file");
        }
        // Lines beyond the promised number are counted but not stored: with 10 individuals and 12
        // lines, the final check reports 12.
        if (r < nr_individuals) {
            for (int c = 0; c < nr_columns; ++c) {
                bool complete = false;
                float v = atof_piece(pieces[static_cast<std::size_t>(c)], &complete);
                // The pieces point into line, so the distance from its start gives the column:
                // offset 4 is column 5.
                const long column = static_cast<long>(pieces[static_cast<std::size_t>(c)].data() - line.data()) + 1;
                if (!std::isfinite(v)) {
                    std::ostringstream msg;
                    msg << name << ":" << r + 1 << ":" << column << ": the value '"
                        << pieces[static_cast<std::size_t>(c)] << "' is not a finite number";
                    throw UserError{msg.str()};
                }
                if (!complete) not_number.add(r + 1, column, pieces[static_cast<std::size_t>(c)], v);
                // Column 0, the trait, is left out. The codes 0 to 3 are exact in a float, so
                // plain comparison is enough.
                if (c >= 1 && c <= nr_snp && v != 0.0f && v != 1.0f && v != 2.0f && v != 3.0f)
                    odd_genotype.add(r + 1, column, pieces[static_cast<std::size_t>(c)], v);
                cols[static_cast<std::size_t>(c)].push_back(v);
            }
        }
        ++r;
    }
    // A read error also ends the loop. It is tested while the file is still open, and before the
    // line count, which would otherwise put the blame on the number of lines.
    if (std::ferror(f.get())) {
        std::ostringstream msg;
        msg << name << ":" << r + 1 << ": cannot read the data file: " << std::strerror(errno);
        throw UserError{msg.str()};
    }
    f.reset();

    auto warn = [&](const CellNote& note, const char* what) {
        if (!note.seen()) return;
        con.err << "tovik: warning: " << name << ":" << note.line << ":" << note.column << ": '" << note.piece << "' "
                << what;
        // Only the text for not_number ends in a place for the value, so the note's address
        // decides whether the value is printed.
        if (&note == &not_number) con.err << note.value;
        if (note.others > 0) con.err << " (and " << note.others << " more such cells)";
        con.err << '\n';
    };
    warn(not_number, "is not a number and is read as ");
    warn(odd_genotype, "is not a genotype code 0-3 and is used as written");

    if (r != nr_individuals) {
        // Say where and why the data ended before the count check fails.
        if (end_line != 0 && r < nr_individuals)
            con.err << "tovik: " << name << ":" << end_line << ":1: the data end at this line: it holds " << end_count
                    << " number" << (end_count == 1 ? "" : "s") << ", " << nr_columns << " are needed"
                    << (end_tab ? " (a tab does not separate numbers)" : "") << '\n';
        else
            con.err << "tovik: " << name << ": " << r << " complete lines, the options (line 1) give " << nr_individuals
                    << " individuals" << '\n';
        con.out << "specified number=" << nr_individuals << " read numbers=" << r << '\n';
        con.fatal(kRecordSource, kDataFileLineCountLine,
                  "the number of individuals does not match the number of lines in the file");
    }
    return cols;
}

}  // namespace tovik::io

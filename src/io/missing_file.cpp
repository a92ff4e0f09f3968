/*
 * Turns each line of five numbers into a MissingCell, appended in file order. A line is split and
 * converted, then its two indices are checked, then its probabilities. A bad index or a
 * probability that is not finite throws and discards the cells read so far, while odd text and odd
 * probabilities are only noted. The notes are printed after the loop, so a throw leaves them
 * unprinted.
 */
#include "io/missing_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "util/text.hpp"

namespace tovik::io {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// First offending line of a kind, its column and how many others there were.
struct Note {
    long line = 0, column = 0, others = 0;
    std::string text;
    void add(long l, long c, std::string what) {
        if (line != 0) {
            ++others;
            return;
        }
        line = l;
        column = c;
        text = std::move(what);
    }
};

}  // namespace

std::vector<MissingCell> read_missing_file(const std::string& name, int individuals, int snps, Console& con) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "r"));
    if (!f) {
        const int reason = errno;
        con.err << "tovik: " << name << ": cannot open the missing-genotype file: " << std::strerror(reason) << '\n';
        con.fatal(kRecordSource, kMissingFileNotOpenLine, "missingfile is not open");
    }

    Note not_number, odd_probabilities;
    std::vector<MissingCell> cells;
    std::string line;
    std::vector<std::string_view> pieces;
    long k = 0;
    while (read_line(f.get(), line)) {
        ++k;
        split_blanks(line, pieces);
        if (pieces.size() < 5) {
            // This warning is written at once rather than noted, as it can occur only once: the
            // loop ends here and later lines are not read.
            if (line.find_first_not_of(' ') != std::string::npos)
                con.err << "tovik: warning: " << name << ":" << k << ":1: the data end at this line: it holds "
                        << pieces.size() << " number" << (pieces.size() == 1 ? "" : "s") << ", 5 are needed"
                        << (line.find('\t') != std::string::npos ? " (a tab does not separate numbers)" : "") << '\n';
            break;
        }
        if (pieces.size() > 5) {
            con.out << "line " << k << " in the input file" << '\n';
            con.fatal(kRecordSource, kMissingFileLongLineLine, "in missingfile");
        }
        float v[5];
        // The pieces are views into line, so the pointer difference plus 1 is the column counted
        // from 1.
        auto column = [&](int j) {
            return static_cast<long>(pieces[static_cast<std::size_t>(j)].data() - line.data()) + 1;
        };
        for (int j = 0; j < 5; ++j) {
            bool complete = false;
            v[j] = atof_piece(pieces[static_cast<std::size_t>(j)], &complete);
            if (!complete) {
                std::ostringstream what;
                what << "'" << pieces[static_cast<std::size_t>(j)] << "' is not a number and is read as " << v[j];
                not_number.add(k, column(j), what.str());
            }
        }
        // Individual and SNP are truncated toward zero; anything outside the
        // study (or not a number) would index outside the tables.
        auto in_range = [](float x, int n) { return x > -1.0f && x < static_cast<float>(n); };
        // These checks must come before the casts to int below, since converting a float outside
        // the range of int is undefined. With 10 individuals, 9.5 passes and becomes 9, -0.5
        // becomes 0, and 10 or a NaN throws.
        for (int j = 0; j < 2; ++j) {
            const int limit = j == 0 ? individuals : snps;
            if (!in_range(v[j], limit)) {
                std::ostringstream msg;
                msg << name << ":" << k << ":" << column(j) << ": " << (j == 0 ? "individual " : "SNP ")
                    << pieces[static_cast<std::size_t>(j)] << " is outside 0 .. " << limit - 1;
                throw UserError{msg.str()};
            }
        }
        for (int j = 2; j < 5; ++j) {
            if (!std::isfinite(v[j])) {
                std::ostringstream msg;
                msg << name << ":" << k << ":" << column(j) << ": the probability '"
                    << pieces[static_cast<std::size_t>(j)] << "' is not a finite number";
                throw UserError{msg.str()};
            }
        }
        // The sum is taken in double so that adding brings in no float rounding. 0.333 three times
        // gives 0.999 and passes; 0.3 three times gives 0.9 and is noted.
        const double sum = static_cast<double>(v[2]) + v[3] + v[4];
        const bool negative = v[2] < 0.0f || v[3] < 0.0f || v[4] < 0.0f;
        // The sign needs its own test, as -0.1, 0.6 and 0.5 still add up to 1.
        if (negative || std::fabs(sum - 1.0) > 0.01) {
            std::ostringstream what;
            what << "the probabilities " << v[2] << " " << v[3] << " " << v[4];
            if (negative) what << " include a negative one";
            else what << " add up to " << sum << ", not 1,";
            what << " and are used as written";
            odd_probabilities.add(k, column(2), what.str());
        }
        // Two lines for the same individual and SNP give two entries; nothing here merges them.
        cells.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), {v[2], v[3], v[4]}});
    }
    // k counts the lines already read, so a failed read is reported at line k + 1.
    if (std::ferror(f.get())) {
        std::ostringstream msg;
        msg << name << ":" << k + 1 << ": cannot read the missing-genotype file: " << std::strerror(errno);
        throw UserError{msg.str()};
    }
    f.reset();
    auto warn = [&](const Note& note, const char* kind) {
        if (note.line == 0) return;
        con.err << "tovik: warning: " << name << ":" << note.line << ":" << note.column << ": " << note.text;
        if (note.others > 0) con.err << " (and " << note.others << " more such " << kind << ")";
        con.err << '\n';
    };
    warn(not_number, "cells");
    warn(odd_probabilities, "lines");
    return cells;
}

}  // namespace tovik::io

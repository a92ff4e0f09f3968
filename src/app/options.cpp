/*
 * Reads the options file into OptionLines, explains where each value came from, and converts the
 * values into Settings. read_option_lines keeps the text, column and number flag beside each
 * float, so that later messages can point at the exact piece. In strict reading, check_strictly
 * reports malformed lines together, while the other reading only warns. apply_option_lines comes
 * last: it converts by the kSettingRows table and then checks the limits, stopping at the first
 * one broken. Settings are numbered from 1 in the calls and from 0 in the arrays.
 */
#include "app/options.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "results/setting_names.hpp"
#include "util/sampling.hpp"
#include "util/text.hpp"

namespace tovik {

OptionLines read_option_lines(const std::string& path, Console& con, Reading reading) {
    // Closes the file on every way out, the throw after a read error included.
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "r"));
    if (!f) {
        // Saved at once, because writing to the stream could change errno before strerror reads
        // it.
        const int reason = errno;
        con.err << "tovik: " << path << ": cannot open the options file: " << std::strerror(reason) << '\n';
        con.fatal(kDriverSource, 22, "Error opening options file");
    }
    OptionLines lines;
    lines.file = path;
    std::string line;
    std::vector<std::string_view> pieces;
    // The count is tested first, so text after the last option line is never read and may be
    // anything.
    while (lines.count < kOptionLines && read_line(f.get(), line)) {
        split_blanks(line, pieces);
        const auto k = static_cast<std::size_t>(lines.count);
        bool complete = false;
        // complete says whether the whole piece was a number; the value is kept either way, so
        // "12abc" gives 12 with complete false.
        lines.value[k] = pieces.empty() ? 0.0f : atof_piece(pieces[0], &complete);
        // A number followed by a tab and a comment is read as meant.
        if (!complete && !pieces.empty()) {
            // Blanks other than a space can stay inside a piece. For "100", a tab and "note", the
            // tab is at index 3 and "100" alone is tested; only the flag changes, the value stays
            // as read above. A piece that starts with such a blank is left as not a number.
            const std::size_t blank = pieces[0].find_first_of("\t\v\f\r");
            if (blank != 0 && blank != std::string_view::npos) atof_piece(pieces[0].substr(0, blank), &complete);
        }
        // The pieces are views into line, so the pointer difference is the offset of the value:
        // after two spaces it is 2 and the column 3. It must be taken before the next read_line
        // reuses the buffer.
        lines.column[k] = pieces.empty() ? 1 : static_cast<int>(pieces[0].data() - line.data()) + 1;
        lines.text[k] = pieces.empty() ? std::string() : std::string(pieces[0]);
        lines.number[k] = complete;
        ++lines.count;
    }
    // Tells a read error from a plain end of file. A file that is merely too short passes here and
    // is refused by apply_option_lines from its count.
    if (std::ferror(f.get())) {
        std::ostringstream msg;
        msg << path << ":" << lines.count + 1 << ": cannot read the options file: " << std::strerror(errno);
        throw UserError{msg.str()};
    }
    // No warnings in strict reading: the same lines become errors in check_strictly, which skips
    // those whose value no longer comes from the file.
    if (reading == Reading::Strict) return lines;
    // Lines whose value is not a number (read as 0, or as its numeric start).
    for (std::size_t k = 0; k < static_cast<std::size_t>(lines.count); ++k) {
        if (lines.number[k] || kSettingRows[k].type == LineType::Unused) continue;
        con.err << "tovik: warning: " << path << ":" << k + 1 << ":" << lines.column[k] << ": "
                << (lines.text[k].empty() ? std::string("the line holds no value")
                                          : "'" + lines.text[k] + "' is not a number")
                << " and is read as " << lines.value[k] << '\n';
    }
    return lines;
}

// Gathers every bad line into one message before throwing, so that a user can correct the file in
// one go.
void check_strictly(const OptionLines& lines) {
    std::ostringstream msg;
    const char* sep = "";
    for (std::size_t k = 0; k < static_cast<std::size_t>(lines.count); ++k) {
        const LineType type = kSettingRows[k].type;
        if (lines.origin[k] != LineOrigin::File || type == LineType::Unused) continue;
        const float v = lines.value[k];
        // A value that is not finite counts as whole here, which leaves it to the finiteness check
        // of apply_option_lines. For an integer setting 3.0 passes and 2.5 does not; for the other
        // types a fraction is fine.
        const bool whole = type != LineType::Integer || !std::isfinite(v) || v == std::trunc(v);
        if (lines.number[k] && whole) continue;
        const int line = static_cast<int>(k) + 1;
        msg << sep << line_origin(lines, line, true) << ": " << setting_of_line(line).name << ": ";
        if (lines.text[k].empty()) msg << "the line holds no value";
        else msg << "'" << lines.text[k] << "' is not " << (lines.number[k] ? "a whole number" : "a number");
        // sep also serves as the flag for "something was found": it stays empty until the first
        // bad line, and the test after the loop relies on that.
        sep = "\ntovik: ";
    }
    if (*sep) throw UserError{msg.str()};
}

// The column matters only for values from the file; the other origins name the setting instead.
// File is the first LineOrigin, so lines fresh from read_option_lines count as coming from the
// file without being marked.
std::string line_origin(const OptionLines& lines, int line, bool column) {
    const auto k = static_cast<std::size_t>(line - 1);
    const std::string name = setting_of_line(line).name;
    switch (lines.origin[k]) {
        case LineOrigin::File:
            return lines.file + ":" + std::to_string(line) + (column ? ":" + std::to_string(lines.column[k]) : "");
        case LineOrigin::Set: return "--set " + name;
        case LineOrigin::Inputs: return name + " from the inputs";
        case LineOrigin::Default: break;
    }
    return "the built-in default of " + name;
}

std::string setting_from(const OptionLines& lines, int line) {
    switch (lines.origin[static_cast<std::size_t>(line - 1)]) {
        case LineOrigin::File: return lines.file + ":" + std::to_string(line);
        case LineOrigin::Set: return "--set";
        case LineOrigin::Inputs: return "inputs";
        case LineOrigin::Default: break;
    }
    return "default";
}

namespace {

// Pairs the lines with the settings so that a failed check can name the place and the value in one
// call. It keeps references only and must not outlive either of them.
class Checker {
public:
    Checker(const OptionLines& l, const Settings& s) : lines_(l), set_(s) {}

    [[noreturn]] void fail(int line, const std::string& what) const {
        std::ostringstream msg;
        msg << where(line) << ": " << what;
        throw UserError{msg.str()};
    }
    // FILE:LINE:COL, or where else the value came from.
    std::string where(int line) const {
        const auto k = static_cast<std::size_t>(line - 1);
        if (lines_.origin[k] != LineOrigin::File) return line_origin(lines_, line);
        return set_.the_optionfile + ":" + std::to_string(line) + ":" + std::to_string(lines_.column[k]);
    }
    float value(int line) const { return lines_.value[static_cast<std::size_t>(line - 1)]; }
    // Prints the float with the stream's default of six significant digits, so 1234567 appears as
    // 1.23457e+06 in a message.
    std::string shown(int line) const {
        std::ostringstream s;
        s << value(line);
        return s.str();
    }
    // Truncation toward zero, defined only for values that fit 32 bits.
    int integer(int line, const char* name) const {
        const float v = value(line);
        // The upper bound is strict because 2147483647 has no exact float: the largest float that
        // passes is 2147483520. The negated form also catches NaN, for which both comparisons are
        // false; the cast below would be undefined for either.
        if (!(v >= -2147483648.0f && v < 2147483648.0f))
            fail(line, std::string(name) + " " + shown(line) + " does not fit a 32-bit integer");
        return static_cast<int>(v);
    }
    void require(bool ok, int line, const std::string& what) const {
        if (!ok) fail(line, what);
    }

private:
    const OptionLines& lines_;
    const Settings& set_;
};

// Whether the truncated geometric prior with ratio 1 - p on lo .. hi has a
// finite, positive normalising sum in 32-bit floats.
bool geometric_prior_ok(float p, int lo, int hi) {
    // A negative p makes the ratio exceed 1, and its powers can leave the float range: p = -1e10
    // up to 4 needs about 1e40, above the largest float of about 3.4e38. The callers have already
    // required p below 1, so the ratio is positive.
    const float S = geometric_sum(1.0f - p, lo, hi);
    return std::isfinite(S) && S > 0.0f;
}

}  // namespace

// The order matters: the line count first, so that no absent line is taken for a 0, then
// finiteness, conversion, and the limits, which read the converted fields of set. A throw from a
// limit leaves set already filled.
void apply_option_lines(const OptionLines& lines, Settings& set, std::ostream& err, Limits limits) {
    const Checker ck(lines, set);
    if (lines.count < kOptionLines) {
        std::ostringstream msg;
        msg << set.the_optionfile << ":" << lines.count + 1 << ":1: the options file has " << lines.count << " lines; "
            << kOptionLines << " are needed";
        throw UserError{msg.str()};
    }
    // An unused line accepts any number.
    for (const SettingRow& row : kSettingRows)
        ck.require(row.type == LineType::Unused || std::isfinite(ck.value(row.line)), row.line,
                   "the value " + ck.shown(row.line) + " is not a finite number");
    for (const SettingRow& row : kSettingRows) {
        const float v = ck.value(row.line);
        switch (row.type) {
            case LineType::Integer: {
                const int held = ck.integer(row.line, row.what);
                // Each row points at the member it fills, and plus shifts what is stored from what
                // the file says. An integer line without a whole member is truncated too, but
                // stored as a float.
                if (row.whole) set.*row.whole = held + row.plus;
                else set.*row.real = static_cast<float>(held);
                break;
            }
            case LineType::Real: set.*row.real = v; break;
            case LineType::Flag: set.*row.flag = v != 0.0f; break;
            case LineType::Unused:
                // An unused line cannot fail: a value that does not fit, NaN included, is stored
                // as 0.
                set.*row.whole = v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) + row.plus : 0;
                break;
        }
    }
    if (limits == Limits::Skip) return;

    ck.require(set.nr_individuals >= 1, 1, "the number of individuals " + ck.shown(1) + " must be at least 1");
    ck.require(set.nr_snp >= 0, 2, "the number of SNPs " + ck.shown(2) + " must not be negative");
    ck.require(set.nr_env >= 0, 3, "the number of environmental factors " + ck.shown(3) + " must not be negative");
    ck.require(set.nr_adjust >= 0, 23, "the number of adjustment covariates " + ck.shown(23) + " must not be negative");
    // The checks see the stored number, the message quotes the file's: a 14 in the file is held as
    // 15, which is why the two ranges differ by one.
    ck.require(set.max_riskset >= 1 && set.max_riskset <= 15, 5,
               "the maximum number of risk sets " + ck.shown(5) + " must lie in 0 .. 14");
    ck.require(set.min_riskset >= 1, 6, "the minimum number of risk sets " + ck.shown(6) + " must not be negative");
    ck.require(set.min_riskset <= set.max_riskset, 6,
               "the minimum number of risk sets " + ck.shown(6) + " is above the maximum " + ck.shown(5));
    // Summed in 64 bits, since two counts that each fit an int may not fit together. The column
    // check that follows is what makes the later casts of P to int sound.
    const long long P = static_cast<long long>(set.nr_snp) + set.nr_env;
    ck.require(P + set.nr_adjust + 1 <= 2147483647LL, 2, "too many columns per data line");
    // With neither SNPs nor factors P is 0 and no value can pass, so this also demands at least
    // one parameter.
    ck.require(set.the_max_active >= 1 && set.the_max_active <= P, 7,
               "the maximum number of active parameters " + ck.shown(7) + " must lie in 1 .. " + std::to_string(P) +
                   " (the number of SNPs plus environmental factors)");
    // The prior tables hold C(P, k) for every k up to the maximum; the
    // largest of them is at the maximum or at P / 2.
    const int widest = std::min(set.the_max_active, static_cast<int>(P / 2));
    // A result of 0 or less is taken as too large. C(33, 16) = 1166803110 still fits 31 bits,
    // while C(34, 17) = 2333606220 does not. With P = 34 and a maximum of 5, widest is 5 and only
    // C(34, 5) = 278256 has to fit.
    ck.require(limits == Limits::AnyBinomial || exact_binom(static_cast<int>(P), widest) > 0, 7,
               "the maximum number of active parameters " + ck.shown(7) + " gives more than 2^31 - 1 sets of " +
                   std::to_string(widest) + " conditions out of " + std::to_string(P) + " parameters");
    ck.require(set.active_prior_p < 1.0f, 9, "the prior parameter " + ck.shown(9) + " must be below 1");
    ck.require(set.riskset_prior_p < 1.0f, 10, "the prior parameter " + ck.shown(10) + " must be below 1");
    ck.require(geometric_prior_ok(set.active_prior_p, 1, set.the_max_active), 9,
               "the prior parameter " + ck.shown(9) + " makes the prior on the number of active parameters overflow");
    ck.require(geometric_prior_ok(set.riskset_prior_p, set.min_riskset, set.max_riskset), 10,
               "the prior parameter " + ck.shown(10) + " makes the prior on the number of risk sets overflow");
    ck.require(set.the_max_varians > 0.0f, 11, "the maximum sd " + ck.shown(11) + " must be above 0");
    ck.require(set.kappa_multi > 0.0f, 12, "the kappa multiplier " + ck.shown(12) + " must be above 0");
    ck.require(set.runtime >= 0, 16, "the run time " + ck.shown(16) + " must not be negative");
    ck.require(set.das_burnin >= 0, 17, "the burn-in " + ck.shown(17) + " must not be negative");
    ck.require(set.sample_rate >= 1, 18, "the sample rate " + ck.shown(18) + " must be at least 1");
    // Both ends 0 means no fixed range, and only then is the coverage checked; with a fixed range
    // it may hold any finite number.
    if (set.range_low != 0.0f || set.range_high != 0.0f) {
        ck.require(set.range_low < set.range_high, 24,
                   "the fixed trait range " + ck.shown(24) + " - " + ck.shown(25) +
                       " must have its low end below its high end");
    } else if (set.range_coverage != 1.0f) {
        ck.require(set.range_coverage > 0.0f && set.range_coverage <= 1.0f, 26,
                   "the trait range coverage " + ck.shown(26) + " must lie in (0, 1]");
    }
    // The deviation move reflects a negative deviation to its magnitude; one
    // above the maximum could never be left.
    ck.require(!(set.start_varians < 0.0f && -set.start_varians > set.the_max_varians), 14,
               "the start sd " + ck.shown(14) + " is negative and its magnitude is above the maximum sd " +
                   ck.shown(11));
    // Only the deviation move leaves a negative start (likelihood -inf) of a
    // quantitative trait; without it the chain would never move.
    ck.require(!(set.start_varians < 0.0f && set.binary_trait == 0 && set.mean_update_ratio <= 0), 14,
               "the start sd " + ck.shown(14) + " is negative and the mean update ratio " + ck.shown(19) +
                   " (line 19) gives no deviation move to leave it");
    // Unlike the limits above this one only warns, as the chain has a usable start at the maximum.
    if (set.start_varians > set.the_max_varians) {
        err << "tovik: warning: " << ck.where(14) << ": the start sd " << set.start_varians
            << " is above the maximum sd " << set.the_max_varians << "; the chain starts at " << set.the_max_varians
            << '\n';
    }
}

}  // namespace tovik

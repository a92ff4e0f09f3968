/*
 * Writes the pieces of a plot by appending SVG text to a string. A caller first gets tick
 * positions, derives the margins from them and from the legend, builds a Frame and sets its data
 * ranges; the axis functions then read the Frame to turn data values into user units. Later SVG
 * output paints over earlier output, so gridlines belong before the marks. open_svg leaves its
 * element open, and the caller appends the closing tag.
 */
#include "html/svg_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "util/number_text.hpp"

namespace tovik::svg {

namespace {

constexpr std::array<const char*, 8> kPalette = {"#0072B2", "#E69F00", "#009E73", "#CC79A7",
                                                 "#56B4E9", "#D55E00", "#F0E442", "#000000"};

Ticks ticks_with_step(double lo, double hi, double step) {
    Ticks t;
    t.step = step;
    // The 1e-9 absorbs rounding in the division: 0.3 / 0.1 comes out just below 3, and a plain
    // floor would add a needless tick at 0.2.
    const double first = std::floor(lo / step + 1e-9);
    const double last = std::ceil(hi / step - 1e-9);
    t.lo = first * step;
    t.hi = last * step;
    // Each tick is a multiple of the step rather than a running sum, so errors do not build up;
    // the extra 0.5 keeps the last tick in.
    for (double k = first; k <= last + 0.5; k += 1) {
        double v = k * step;
        if (std::fabs(v) < step * 1e-9) v = 0;  // no "-0" or 1e-17 at zero
        t.at.push_back(v);
    }
    return t;
}

// Needs span > 0, since the logarithm of zero has no finite value. For span 100 and target 5, raw
// is 20, power 10 and f 2, which gives a step of 20.
double nice_step(double span, int target) {
    const double raw = span / std::max(target, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    const double m = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
    return m * power;
}

// With unit 1, a flat 0 becomes 0 to 0.5 and so stays non-negative; a flat 300 with unit 100
// becomes 200 to 400.
void widen_flat(double& lo, double& hi, double unit) {
    if (hi > lo) return;
    if (lo >= 0 && lo - unit < 0) {
        lo = std::max(0.0, lo - unit / 2);
        hi = hi + unit / 2;
        if (hi <= lo) hi = lo + unit;
    } else {
        lo -= unit;
        hi += unit;
    }
}

}  // namespace

const char* colour(int i) {
    const int n = static_cast<int>(kPalette.size());
    // The second modulo handles negative i, whose remainder is negative in C++: -1 gives 7, the
    // last colour.
    return kPalette[static_cast<std::size_t>(((i % n) + n) % n)];
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough for UTF-8, because the escaped characters are ASCII and do not
    // occur inside a multi-byte character.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string number(double v, int digits) { return format_number(v, {digits, false, "\u202f"}); }

Ticks nice_ticks(double lo, double hi, int target) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) {
        const double unit = lo == 0 ? 1 : std::pow(10.0, std::floor(std::log10(std::fabs(lo))));
        widen_flat(lo, hi, unit);
    }
    return ticks_with_step(lo, hi, nice_step(hi - lo, target));
}

Ticks integer_ticks(double lo, double hi, int target) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
    if (hi < lo) std::swap(lo, hi);
    // Rounding the ends outward and holding the step at 1 or more keeps ticks whole: 0 to 3 with
    // target 5 gives a nice step of 0.5, raised to 1, so ticks at 0, 1, 2 and 3.
    lo = std::floor(lo);
    hi = std::ceil(hi);
    if (hi == lo) hi = lo + 1;
    return ticks_with_step(lo, hi, std::max(1.0, nice_step(hi - lo, target)));
}

double text_width(std::string_view text, double size) {
    // Count characters, not bytes, of UTF-8 text.
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    return 0.6 * size * static_cast<double>(chars);
}

Frame::Frame(double w, double h, double l, double r, double t, double b)
    : width(w), height(h), left(l), right(w - r), top(t), bottom(h - b) {}

// An empty data range maps to the left edge instead of dividing by zero. Values outside the range
// are not clamped and land outside the plotting area.
double Frame::px(double x) const { return x1_ == x0_ ? left : left + (x - x0_) / (x1_ - x0_) * plot_width(); }

double Frame::py(double y) const { return y1_ == y0_ ? bottom : bottom - (y - y0_) / (y1_ - y0_) * plot_height(); }

// Pass the same digits as to y_axis, or the margin is measured on other label texts than those
// drawn.
double left_margin(const Ticks& ticks, int digits) {
    double widest = 0;
    for (const double v : ticks.at) widest = std::max(widest, text_width(number(v, digits), kFont));
    return widest + 8 + kFont + 14;  // tick gap, the rotated label, padding
}

void coord(std::string& out, double v) {
    char buf[32];
    const double r = std::round(v * 10) / 10;
    // Whole results drop the decimal, so 12.04 gives "12" and 12.34 gives "12.3"; the test for
    // zero turns a negative zero into "0".
    if (r == std::trunc(r)) std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
    else std::snprintf(buf, sizeof buf, "%.1f", r);
    out += buf;
}

std::string open_svg(const Frame& f, std::string_view kind, std::string_view title) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    coord(out, f.width);
    out += ' ';
    coord(out, f.height);
    out += "\" style=\"max-width:";
    coord(out, f.width * 1.15);
    out += "px\" role=\"img\" data-plot=\"";
    out += escape(kind);
    out += "\" aria-label=\"";
    out += escape(title);
    out += "\" font-family=\"sans-serif\" font-size=\"";
    coord(out, kFont);
    out += "\"><title>" + escape(title) + "</title>";
    return out;
}

void line(std::string& out, double x1, double y1, double x2, double y2, const std::string& attrs,
          const std::string& tip) {
    out += "<line x1=\"";
    coord(out, x1);
    out += "\" y1=\"";
    coord(out, y1);
    out += "\" x2=\"";
    coord(out, x2);
    out += "\" y2=\"";
    coord(out, y2);
    out += "\" " + attrs;
    out += tip.empty() ? "/>" : "><title>" + escape(tip) + "</title></line>";
}

// The attributes follow the closing quote of text-anchor directly, so a non-empty attrs must start
// with a space. They go in unescaped; only s is escaped.
void text(std::string& out, double x, double y, const std::string& s, const char* anchor, const std::string& attrs) {
    out += "<text x=\"";
    coord(out, x);
    out += "\" y=\"";
    coord(out, y);
    out += "\" text-anchor=\"";
    out += anchor;
    out += "\"" + attrs + ">" + escape(s) + "</text>";
}

void y_axis(std::string& out, const Frame& f, const Ticks& ticks, int digits) {
    for (const double v : ticks.at) {
        const double y = f.py(v);
        line(out, f.left, y, f.right, y, "class=\"grid\" stroke=\"#ddd\"");
        text(out, f.left - 6, y + 4, number(v, digits), "end");
    }
}

void x_axis(std::string& out, const Frame& f, const Ticks& ticks, int digits) {
    for (const double v : ticks.at) {
        const double x = f.px(v);
        line(out, x, f.bottom, x, f.bottom + 5, "stroke=\"#333\"");
        text(out, x, f.bottom + 18, number(v, digits), "middle");
    }
}

void axis_labels(std::string& out, const Frame& f, const AxisLabels& labels) {
    if (!labels.x.empty()) text(out, (f.left + f.right) / 2, f.height - 6, labels.x, "middle", " class=\"axis-label\"");
    if (!labels.y.empty()) {
        const double x = kFont + 2;
        const double y = (f.top + f.bottom) / 2;
        out += "<text class=\"axis-label\" transform=\"translate(";
        coord(out, x);
        out += ' ';
        coord(out, y);
        out += ") rotate(-90)\" text-anchor=\"middle\">" + escape(labels.y) + "</text>";
    }
}

void axis_lines(std::string& out, const Frame& f) {
    out += "<path d=\"M";
    coord(out, f.left);
    out += ' ';
    coord(out, f.top);
    out += "V";
    coord(out, f.bottom);
    out += "H";
    coord(out, f.right);
    out += "\" fill=\"none\" stroke=\"#333\"/>";
}

namespace {

constexpr double kSwatch = 12, kSwatchGap = 6, kEntryGap = 18, kRowHeight = 18;

double entry_width(const LegendEntry& e) { return kSwatch + kSwatchGap + text_width(e.name, kFont); }

// The entries of each row, filled left to right within `width`.
std::vector<std::vector<const LegendEntry*>> legend_rows(double width, const std::vector<LegendEntry>& entries) {
    // The rows hold pointers into the caller's entries, which must outlive them.
    std::vector<std::vector<const LegendEntry*>> rows;
    double used = 0;
    for (const LegendEntry& e : entries) {
        const double w = entry_width(e);
        // An entry wider than the whole width still gets a row of its own. Starting at minus one
        // gap cancels the gap before a row's first entry: with width 250, entries of 100, 100 and
        // 100 use 100, then 218, and the third opens a new row.
        if (rows.empty() || used + kEntryGap + w > width) {
            rows.emplace_back();
            used = -kEntryGap;
        }
        rows.back().push_back(&e);
        used += kEntryGap + w;
    }
    return rows;
}

}  // namespace

// Must be given the width and entries that legend() will use, so that both break the rows alike.
// Two rows need 46 units.
double legend_height(double plot_width, const std::vector<LegendEntry>& entries) {
    return static_cast<double>(legend_rows(plot_width, entries).size()) * kRowHeight + 10;
}

void legend(std::string& out, const Frame& f, const std::vector<LegendEntry>& entries, double gap) {
    const auto rows = legend_rows(f.plot_width(), entries);
    out += "<g class=\"legend\">";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double total = -kEntryGap;
        for (const LegendEntry* e : rows[r]) total += kEntryGap + entry_width(*e);
        // A row wider than the plot starts at the left edge and runs over on the right.
        double x = std::max(f.left, f.right - total);
        // Rows stack upward from the plot: with two rows and a gap of 10, the baselines lie 28 and
        // 10 above it.
        const double y = f.top - gap - kRowHeight * static_cast<double>(rows.size() - 1 - r);
        for (const LegendEntry* e : rows[r]) {
            if (e->line) {
                line(out, x, y - 4, x + kSwatch, y - 4,
                     "stroke=\"" + e->colour + "\" stroke-width=\"3\"" +
                         (e->dashed ? " stroke-dasharray=\"4 2\"" : ""));
            } else {
                out += "<rect x=\"";
                coord(out, x);
                out += "\" y=\"";
                coord(out, y - kSwatch + 2);
                out += "\" width=\"";
                coord(out, kSwatch);
                out += "\" height=\"";
                coord(out, kSwatch);
                out += e->hollow ? "\" fill=\"#fff\" stroke=\"" + e->colour + "\" stroke-width=\"1.5\"/>"
                                 : "\" fill=\"" + e->colour + "\" stroke=\"#888\" stroke-width=\"0.5\"/>";
            }
            x += kSwatch + kSwatchGap;
            text(out, x, y + 1, e->name, "start");
            x += text_width(e->name, kFont) + kEntryGap;
        }
    }
    out += "</g>";
}

}  // namespace tovik::svg

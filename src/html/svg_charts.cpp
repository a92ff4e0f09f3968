/*
 * Builds each chart as one string of SVG. The charts with axes work out ticks, name widths or
 * legend entries first, because these decide the margins of the Frame; they then set the scales
 * they need and ask the Frame for pixel positions. Elements are appended in painting order, so
 * later ones cover earlier ones. The series index picks the colour in both the drawing and the
 * legend, which keeps the two matched. Missing values are skipped or drawn as empty cells, so they
 * do not stop a chart.
 */
#include "html/svg_charts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tovik::svg {

namespace {

// "<rect class=CLS x= y= width= height= fill=>" with a tooltip, or without
// one when `tip` is empty.
void rect(std::string& out, const char* cls, double x, double y, double w, double h, const std::string& fill,
          const std::string& tip, const std::string& extra = {}) {
    out += "<rect";
    if (cls) out += std::string(" class=\"") + cls + "\"";
    out += " x=\"";
    coord(out, x);
    out += "\" y=\"";
    coord(out, y);
    out += "\" width=\"";
    // SVG does not allow negative sizes, so a bar whose value lies before the start of the axis
    // shrinks to nothing.
    coord(out, std::max(w, 0.0));
    out += "\" height=\"";
    coord(out, std::max(h, 0.0));
    // Both fill and extra go in unescaped, and extra must begin with a space to stand apart from
    // the attribute before it.
    out += "\" fill=\"" + fill + "\"" + extra;
    if (tip.empty()) {
        out += "/>";
    } else {
        out += "><title>" + escape(tip) + "</title></rect>";
    }
}

// The start value is a lower bound, and the answer when nothing is finite. bar_chart passes the
// result for one series into the next to get the overall maximum.
double finite_max(const std::vector<double>& v, double start) {
    for (const double x : v)
        if (std::isfinite(x)) start = std::max(start, x);
    return start;
}

}  // namespace

// Counts UTF-8 characters, not bytes, so a cut does not land inside one. With max_chars = 5,
// "abcdefg" sets cut at the fifth character and, on meeting the sixth, returns "abcd" plus the
// ellipsis, five in all; "abcde" comes back whole. Expects max_chars of at least 1.
std::string shorten(const std::string& s, std::size_t max_chars) {
    std::size_t chars = 0, cut = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == max_chars - 1) cut = i;
        if (++chars > max_chars) return s.substr(0, cut) + "\u2026";
    }
    return s;
}

// Blends linearly between the two neighbouring stops out of nine. For t = 0.3, pos is 2.4, so i =
// 2 and f = 0.4, which gives (53, 94, 140), or #355e8c.
std::string viridis(double t) {
    static constexpr std::array<std::array<double, 3>, 9> stops = {{{68, 1, 84},
                                                                    {71, 44, 122},
                                                                    {59, 81, 139},
                                                                    {44, 113, 142},
                                                                    {33, 144, 141},
                                                                    {39, 173, 129},
                                                                    {92, 200, 99},
                                                                    {170, 220, 50},
                                                                    {253, 231, 37}}};
    // Written as a negation so that NaN, which fails the comparison, also becomes 0 and does not
    // reach the cast to an index.
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    const double pos = t * (stops.size() - 1);
    // Capped at 7 so that i + 1 is still a stop: t = 1 gives pos = 8, i = 7 and f = 1, which is
    // exactly the last colour.
    const std::size_t i = std::min(static_cast<std::size_t>(pos), stops.size() - 2);
    const double f = pos - static_cast<double>(i);
    // Holds a hash, six hex digits and the terminator. Blends of the stops stay within 0 to 255,
    // so two digits per channel are enough.
    char buf[8];
    int rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<int>(std::lround(stops[i][c] + f * (stops[i + 1][c] - stops[i][c])));
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buf;
}

std::string bar_chart(const BarChart& c) {
    double top = 0;
    for (const auto& s : c.series) top = finite_max(s.values, top);
    // Falls back to 1 when no value is positive, since an axis from 0 to 0 has no span.
    const Ticks yt = nice_ticks(0, c.y_max ? *c.y_max : (top > 0 ? top : 1), 5);
    std::vector<LegendEntry> entries;
    if (c.series.size() > 1)
        for (std::size_t s = 0; s < c.series.size(); ++s)
            entries.push_back({c.series[s].name, colour(static_cast<int>(s))});
    const double left = left_margin(yt), right = 16;
    Frame f(600, 320, left, right, 14 + (entries.empty() ? 0 : legend_height(600 - left - right, entries)), 46);
    f.set_y(yt.lo, yt.hi);
    std::string out = open_svg(f, c.kind, c.title);
    y_axis(out, f, yt);
    const std::size_t groups = std::max<std::size_t>(c.categories.size(), 1);
    const double group = f.plot_width() / static_cast<double>(groups);
    const std::size_t ns = std::max<std::size_t>(c.series.size(), 1);
    // The bars share 80 % of the group, with 10 % free on each side, so two series get 40 % each.
    const double bar = group * 0.8 / static_cast<double>(ns);
    for (std::size_t g = 0; g < c.categories.size(); ++g) {
        const double gx = f.left + group * static_cast<double>(g);
        text(out, gx + group / 2, f.bottom + 18, c.categories[g], "middle");
        for (std::size_t s = 0; s < c.series.size(); ++s) {
            // A missing value leaves its slot empty; the other bars keep their places, as the
            // offset depends on s alone.
            if (g >= c.series[s].values.size() || std::isnan(c.series[s].values[g])) continue;
            const double v = c.series[s].values[g];
            const double y = f.py(v);
            rect(out, "bar", gx + group * 0.1 + bar * static_cast<double>(s), y, bar, f.bottom - y,
                 colour(static_cast<int>(s)), c.series[s].name + ", " + c.categories[g] + ": " + number(v, 6),
                 " data-series=\"" + std::to_string(s) + "\"");
        }
    }
    axis_lines(out, f);
    axis_labels(out, f, c.labels);
    if (!entries.empty()) legend(out, f, entries);
    return out + "</svg>";
}

std::string hbar_chart(const HBarChart& c) {
    constexpr std::size_t kMaxName = 28;
    constexpr double row = 20;
    double names = 0;
    for (const auto& n : c.names) names = std::max(names, text_width(shorten(n, kMaxName), kFont));
    // The height follows the number of rows: 10 names give 200, plus margins of 14 and 46, so 260
    // in all.
    const double plot_h = row * static_cast<double>(std::max<std::size_t>(c.names.size(), 1));
    // The right margin of 56 leaves room for the value printed past the end of a bar, which can
    // reach the edge of the plot.
    Frame f(600, plot_h + 14 + 46, names + 14, 56, 14, 46);
    const Ticks xt = nice_ticks(0, c.x_max, 5);
    f.set_x(xt.lo, xt.hi);
    std::string out = open_svg(f, c.kind, c.title);
    for (const double v : xt.at) {
        line(out, f.px(v), f.top, f.px(v), f.bottom, "class=\"grid\" stroke=\"#ddd\"");
    }
    x_axis(out, f, xt);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        const double y = f.top + row * static_cast<double>(i);
        text(out, f.left - 6, y + row / 2 + 4, shorten(c.names[i], kMaxName), "end");
        // A name without a value keeps its row and label but gets no bar.
        const double v = i < c.values.size() ? c.values[i] : NAN;
        if (std::isnan(v)) continue;
        const double x = f.px(v);
        rect(out, "bar", f.left, y + 3, x - f.left, row - 6, colour(0), c.names[i] + ": " + number(v, 6));
        text(out, x + 4, y + row / 2 + 4, number(v, 3), "start");
    }
    axis_lines(out, f);
    axis_labels(out, f, {c.x_label, ""});
    return out + "</svg>";
}

std::string line_chart(const LineChart& c) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& l : c.lines)
        for (const Point& p : l.points) {
            if (!std::isfinite(p.y)) continue;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    // True when no point was usable, as the bounds are then still infinite and reversed; a unit
    // range takes their place.
    if (!(x0 <= x1)) x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    // A given range can widen the axis but not cut data off. The shade below widens it at the left
    // only, and its right end is clipped when drawn.
    if (c.x_range) x0 = std::min(x0, c.x_range->x), x1 = std::max(x1, c.x_range->y);
    if (c.shade) x0 = std::min(x0, c.shade->x);
    if (x1 == x0) x1 = x0 + 1;
    const Ticks yt = c.integer_y ? integer_ticks(y0, y1, 5) : nice_ticks(y0, y1, 5);
    Ticks xt = nice_ticks(x0, x1, 8);
    std::vector<LegendEntry> entries;
    if (c.shade) entries.push_back({c.shade_name, "#e8e8e8"});
    for (std::size_t i = 0; i < c.lines.size(); ++i)
        entries.push_back({c.lines[i].name, colour(static_cast<int>(i)), true});
    // min_left is a lower bound, so charts given the same one line up as long as none needs a
    // wider margin.
    const double left = std::max(c.min_left, left_margin(yt)), right = 24;
    Frame f(1000, 250, left, right, 14 + legend_height(1000 - left - right, entries), 46);
    // The x scale uses the data range and not the outer ticks, so the lines fill the width; the y
    // scale runs from tick to tick.
    f.set_x(x0, x1);
    f.set_y(yt.lo, yt.hi);
    // Drops ticks that would fall outside the plot. The tolerance of a billionth of the span keeps
    // a tick that rounding has pushed just past an end.
    std::erase_if(xt.at, [&](double v) { return v < x0 - 1e-9 * (x1 - x0) || v > x1 + 1e-9 * (x1 - x0); });
    std::string out = open_svg(f, c.kind, c.title);
    if (c.shade) {
        const double a = f.px(std::max(c.shade->x, x0)), b = f.px(std::min(c.shade->y, x1));
        rect(out, "shade", a, f.top, b - a, f.plot_height(), "#e8e8e8", c.shade_name);
    }
    y_axis(out, f, yt);
    x_axis(out, f, xt);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        out += "<polyline class=\"trace\" data-series=\"" + std::to_string(i) + "\" fill=\"none\" stroke=\"" +
               colour(static_cast<int>(i)) + "\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\"";
        bool first = true;
        for (const Point& p : c.lines[i].points) {
            // A skipped point does not break the line: the polyline joins the points on either
            // side of it directly.
            if (!std::isfinite(p.y)) continue;
            if (!first) out += ' ';
            first = false;
            coord(out, f.px(p.x));
            out += ',';
            coord(out, f.py(p.y));
        }
        out += "\"><title>" + escape(c.lines[i].name) + "</title></polyline>";
    }
    axis_lines(out, f);
    axis_labels(out, f, c.labels);
    legend(out, f, entries);
    return out + "</svg>";
}

std::string histogram(const Histogram& c) {
    const int bins = std::max(c.bins, 1);
    // An empty or reversed range has no width to divide by, so 1 stands in for the division below.
    const double width = c.hi > c.lo ? (c.hi - c.lo) / bins : 1;
    std::vector<std::vector<int>> counts(c.values.size(), std::vector<int>(static_cast<std::size_t>(bins), 0));
    int top = 1;
    for (std::size_t s = 0; s < c.values.size(); ++s)
        for (const double v : c.values[s]) {
            // Values outside the range are left out and not gathered in the end bins, so the bars
            // can add up to less than the number of values.
            if (!std::isfinite(v) || v < c.lo || v > c.hi) continue;
            // A bin includes its lower edge. With 0 to 1 in 4 bins, 0.5 / 0.25 lands in bin 2,
            // while 1.0 would give 4 and is moved into the last bin, 3.
            const int b = std::min(bins - 1, static_cast<int>((v - c.lo) / width));
            top = std::max(top, ++counts[s][static_cast<std::size_t>(b)]);
        }
    const Ticks yt = integer_ticks(0, top, 5);
    const Ticks xt = nice_ticks(c.lo, c.hi, 5);
    std::vector<LegendEntry> entries;
    for (std::size_t s = 0; s < c.values.size(); ++s)
        entries.push_back({s < c.series_names.size() ? c.series_names[s] : "", colour(static_cast<int>(s))});
    // The first mark is solid and later ones dashed; the drawing loop below makes the same m > 0
    // test, so the two must agree.
    for (std::size_t m = 0; m < c.marks.size(); ++m)
        entries.push_back({c.marks[m].name, colour(c.marks[m].series), true, m > 0});
    // Room between legend and plot for the first mark's value.
    const double label_room = c.marks.empty() ? 0 : 20;
    const double left = left_margin(yt), right = 20;
    Frame f(600, 320, left, right, 14 + label_room + legend_height(600 - left - right, entries), 46);
    f.set_x(c.lo, c.hi);
    f.set_y(yt.lo, yt.hi);
    std::string out = open_svg(f, c.kind, c.title);
    y_axis(out, f, yt);
    x_axis(out, f, xt);
    const double ns = static_cast<double>(std::max<std::size_t>(c.values.size(), 1));
    const double bin_px = f.plot_width() / bins;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        const std::string name = s < c.series_names.size() ? c.series_names[s] : "";
        for (int b = 0; b < bins; ++b) {
            const int n = counts[s][static_cast<std::size_t>(b)];
            if (n == 0) continue;
            const double y = f.py(n);
            const double from = c.lo + width * b;
            // The series share 90 % of the bin side by side, so none hides another.
            rect(out, "bar", f.left + bin_px * b + bin_px * 0.05 + bin_px * 0.9 / ns * static_cast<double>(s), y,
                 bin_px * 0.9 / ns, f.bottom - y, colour(static_cast<int>(s)),
                 name + ", " + number(from, 3) + " to " + number(from + width, 3) + ": " + std::to_string(n),
                 " data-series=\"" + std::to_string(s) + "\"");
        }
    }
    for (std::size_t m = 0; m < c.marks.size(); ++m) {
        const Mark& mk = c.marks[m];
        // A mark beyond the range is drawn at the edge it passed, while the value printed for the
        // first mark stays unclamped.
        const double x = f.px(std::clamp(mk.x, c.lo, c.hi));
        line(out, x, f.top - 14, x, f.bottom,
             "class=\"observed\" stroke=\"" + std::string(colour(mk.series)) + "\" stroke-width=\"2.5\"" +
                 (m > 0 ? " stroke-dasharray=\"5 3\"" : ""),
             mk.name);
    }
    if (!c.marks.empty()) {
        // The value of the first mark, beside its line, on the inner side.
        const Mark& mk = c.marks[0];
        const double x = f.px(std::clamp(mk.x, c.lo, c.hi));
        // In the right half the text ends at the line instead of starting there, so it grows
        // towards the middle and not off the plot.
        const bool on_right = x > (f.left + f.right) / 2;
        text(out, on_right ? x - 5 : x + 5, f.top - 4, "observed " + number(mk.x, 4), on_right ? "end" : "start");
    }
    axis_lines(out, f);
    axis_labels(out, f, c.labels);
    legend(out, f, entries, 10 + label_room);
    return out + "</svg>";
}

std::string heat_map(const HeatMap& c) {
    constexpr std::size_t kMaxName = 24;
    const std::size_t n = c.names.size();
    double names = 0;
    for (const auto& s : c.names) names = std::max(names, text_width(shorten(s, kMaxName), kFont));
    // Cells shrink as names are added: 10 names give 44 and 20 give 22, while 50 would give 8.8
    // and are held at 12, so the chart grows instead.
    const double cell = std::clamp(440.0 / static_cast<double>(std::max<std::size_t>(n, 1)), 12.0, 44.0);
    const double side = cell * static_cast<double>(n);
    // Column names are turned on their side, so their width takes up height and one size serves
    // both margins.
    const double left = names + 12, top = names + 12;
    const double bar_h = std::max(side, 140.0);
    // The bottom margin absorbs whatever the colour bar has beyond the cells. Two names give side
    // = 88 and bar_h = 140, hence a margin of 16 + 52 = 68.
    Frame f(left + side + 100, top + bar_h + 16, left, 100, top, 16 + bar_h - side);
    std::string out = open_svg(f, c.kind, c.title);
    for (std::size_t i = 0; i < n; ++i) {
        const double y = top + cell * static_cast<double>(i);
        const double x = left + cell * static_cast<double>(i);
        text(out, left - 6, y + cell / 2 + 4, shorten(c.names[i], kMaxName), "end");
        out += "<text transform=\"translate(";
        coord(out, x + cell / 2 + 4);
        out += ' ';
        coord(out, top - 6);
        out += ") rotate(-90)\">" + escape(shorten(c.names[i], kMaxName)) + "</text>";
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            // A short or missing row reads as NaN and ends up as a grey cell.
            const double v = i < c.values.size() && j < c.values[i].size() ? c.values[i][j] : NAN;
            const double x = left + cell * static_cast<double>(j), y = top + cell * static_cast<double>(i);
            const bool have = std::isfinite(v);
            rect(out, "cell", x, y, cell, cell, have ? viridis(v) : "#f2f2f2",
                 c.names[i] + " & " + c.names[j] + ": " + (have ? number(v, 6) : "never together"),
                 " stroke=\"#fff\" stroke-width=\"1\"");
            // Cells are at least 30 wide for up to 14 names (440 / 14 is 31.4, 440 / 15 is 29.3).
            // The text is white on the darker low colours and black on the lighter high ones.
            if (have && cell >= 30)
                text(out, x + cell / 2, y + cell / 2 + 4, number(v, 2), "middle",
                     std::string(" font-size=\"10\" fill=\"") + (v < 0.6 ? "#fff" : "#000") + "\"");
        }
    // Colour bar: 0 at the bottom, 1 at the top.
    const double bx = left + side + 24;
    // The url reference further down finds the gradient by this id across the whole page, so c.id
    // must differ between heat maps that share one.
    out += "<defs><linearGradient id=\"" + c.id + "-scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
    // The steps of one eighth fall exactly on the stops in viridis, so the gradient blends between
    // the same colours as the cells.
    for (int k = 0; k <= 8; ++k) {
        out += "<stop offset=\"";
        coord(out, k / 8.0 * 100);
        out += "%\" stop-color=\"" + viridis(k / 8.0) + "\"/>";
    }
    out += "</linearGradient></defs>";
    rect(out, nullptr, bx, top, 14, bar_h, "url(#" + c.id + "-scale)", "", " stroke=\"#333\"");
    for (const double v : {0.0, 0.25, 0.5, 0.75, 1.0})
        text(out, bx + 20, top + bar_h * (1 - v) + 4, number(v), "start");
    out += "<text class=\"axis-label\" transform=\"translate(";
    coord(out, bx + 66);
    out += ' ';
    coord(out, top + bar_h / 2);
    out += ") rotate(-90)\" text-anchor=\"middle\">" + escape(c.value_label) + "</text>";
    return out + "</svg>";
}

}  // namespace tovik::svg

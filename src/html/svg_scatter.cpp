/*
 * Turns a list of points into one SVG string. A first pass over the points finds the data ranges,
 * which fix the ticks, the margins and the frame; two more passes then draw through that frame.
 * Whatever is appended later paints over what came before, so the grid goes first, then the plain
 * points, then the marked ones. A point with a non-finite x or y is skipped in every pass.
 */
#include "html/svg_scatter.hpp"

#include <algorithm>
#include <cmath>

namespace tovik::svg {

namespace {
// Only `tip` is escaped here; `cls` and `paint` go into the markup as they are, so they must
// already be valid there.
void circle(std::string& out, const char* cls, double x, double y, double r, const std::string& paint,
            const std::string& tip) {
    out += std::string("<circle class=\"") + cls + "\" cx=\"";
    coord(out, x);
    out += "\" cy=\"";
    coord(out, y);
    out += "\" r=\"";
    coord(out, r);
    out += "\" " + paint + "><title>" + escape(tip) + "</title></circle>";
}
}  // namespace

std::string scatter_chart(const ScatterChart& c) {
    double x0 = INFINITY, x1 = -INFINITY, top = 0;
    for (const ScatterPoint& p : c.points) {
        if (!std::isfinite(p.y) || !std::isfinite(p.x)) continue;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), top = std::max(top, p.y);
    }
    // Without a finite point x0 is still +inf and x1 -inf, so the test fails and the axis becomes
    // 0 to 1.
    if (!(x0 <= x1)) x0 = 0, x1 = 1;
    // Room on both sides, so that a point at an end is not on the axis.
    const double pad = x1 > x0 ? (x1 - x0) * 0.03 : 1;
    x0 -= pad, x1 += pad;
    // With no y_max, a highest y of 10 asks for an axis up to 11.5, leaving headroom for labels.
    const Ticks yt = nice_ticks(0, c.y_max ? *c.y_max : (top > 0 ? top * 1.15 : 1), 4);
    Ticks xt = nice_ticks(x0, x1, 6);
    const std::vector<LegendEntry> entries = {{c.point_name, colour(0)}, {c.marked_name, colour(5)}};
    const double left = left_margin(yt), right = 24;
    Frame f(1000, 240, left, right, 14 + legend_height(1000 - left - right, entries) + 16, 46);
    f.set_x(x0, x1);
    f.set_y(yt.lo, yt.hi);
    // The frame keeps the padded range while nice_ticks widens to its outer ticks: points from 0
    // to 100 give -3 to 103, so a tick at -20 or 120 would land outside the plot.
    std::erase_if(xt.at, [&](double v) { return v < x0 || v > x1; });
    std::string out = open_svg(f, c.kind, c.title);
    y_axis(out, f, yt);
    x_axis(out, f, xt, 10);
    const auto tip = [](const ScatterPoint& p) { return p.name + " at " + number(p.x, 12) + ": " + number(p.y, 4); };
    for (const ScatterPoint& p : c.points)
        if (std::isfinite(p.y) && std::isfinite(p.x) && !p.marked)
            circle(out, "point", f.px(p.x), f.py(p.y), 3, std::string("fill=\"") + colour(0) + "\" fill-opacity=\"0.7\"",
                   tip(p));
    // Marked points on top, each with its name above it, kept inside the picture.
    for (const ScatterPoint& p : c.points) {
        if (!p.marked || !std::isfinite(p.y) || !std::isfinite(p.x)) continue;
        const double x = f.px(p.x), y = f.py(p.y);
        circle(out, "point", x, y, 3, std::string("fill=\"") + colour(5) + "\"", tip(p));
        circle(out, "marked", x, y, 6, std::string("fill=\"none\" stroke=\"") + colour(5) + "\" stroke-width=\"1.5\"",
               tip(p));
        const std::string label = shorten(p.name, 24);
        const double half = text_width(label, 11) / 2 + 2;
        // The label is centred on lx, so its middle stays half a label width from either edge.
        const double lx = std::clamp(x, half, f.width - half);
        text(out, lx, std::max(y - 10, 12.0), label, "middle", "class=\"mark-label\" font-size=\"11\"");
    }
    axis_lines(out, f);
    axis_labels(out, f, c.labels);
    legend(out, f, entries);
    return out + "</svg>";
}

}  // namespace tovik::svg

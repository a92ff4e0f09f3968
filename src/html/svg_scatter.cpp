/*
 * Draws a scatter plot in layers: grid and axes, reference lines, unmarked points, marked points
 * with their rings, then labels, axis lines and legend. The data ranges and ticks come first,
 * because the margins and the Frame depend on them. While drawing, the code collects the boxes
 * that labels must avoid and hands them to place_labels at the end. Points with a non-finite
 * coordinate are skipped throughout.
 */
#include "html/svg_scatter.hpp"

#include <algorithm>
#include <cmath>

#include "html/svg_labels.hpp"

namespace tovik::svg {

namespace {
constexpr double kLabelFont = 11;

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

bool drawn(const ScatterPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The paint of a point: filled, or a ring of the colour on white.
std::string paint(const ScatterPoint& p, const char* c, const char* opacity) {
    return p.filled ? std::string("fill=\"") + c + "\" fill-opacity=\"" + opacity + "\""
                    : std::string("fill=\"#fff\" stroke=\"") + c + "\" stroke-width=\"1.2\"";
}
}  // namespace

std::string scatter_chart(const ScatterChart& c) {
    // lo and top start at 0, so the y range taken from the data includes zero.
    double x0 = INFINITY, x1 = -INFINITY, lo = 0, top = 0;
    for (const ScatterPoint& p : c.points) {
        if (!drawn(p)) continue;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), lo = std::min(lo, p.y), top = std::max(top, p.y);
    }
    for (const ReferenceLine& r : c.references) top = std::max(top, r.y);
    // Holds only when no point can be drawn.
    if (!(x0 <= x1)) x0 = 0, x1 = 1;
    // Room on both sides, so that a point at an end is not on the axis.
    const double pad = x1 > x0 ? (x1 - x0) * 0.03 : 1;
    x0 -= pad, x1 += pad;
    const double span = top - lo;
    // Leaves 15 % of headroom: data from 0 to 10 asks for 11.5, and the ticks widen that to 12.
    // Data that is zero throughout gets an axis from 0 to 1.
    const Ticks yt =
        nice_ticks(lo < 0 ? lo - 0.05 * span : 0, c.y_max ? *c.y_max : (span > 0 ? top + 0.15 * span : 1), 4);
    Ticks xt = nice_ticks(x0, x1, 6);
    std::vector<LegendEntry> entries = {{c.point_name, colour(0)}, {c.marked_name, colour(5)}};
    if (!c.filled_name.empty()) {
        entries[0].hollow = true;
        entries.insert(entries.begin() + 1, {c.filled_name, colour(0)});
    }
    const double left = left_margin(yt), right = 24;
    Frame f(1000, 240, left, right, 14 + legend_height(1000 - left - right, entries) + 16, 46);
    // The x axis spans the padded data and not the outer ticks, so ticks beyond it must go. Points
    // from 100 to 200 give a range of 97 to 203 and ticks from 80 to 220, of which 80 and 220 are
    // removed.
    f.set_x(x0, x1);
    f.set_y(yt.lo, yt.hi);
    std::erase_if(xt.at, [&](double v) { return v < x0 || v > x1; });
    std::string out = open_svg(f, c.kind, c.title);
    y_axis(out, f, yt);
    x_axis(out, f, xt, 10);
    // What labels must not cover: the reference lines' names, the points and
    // the rings of the labelled ones.
    std::vector<Box> taken;
    for (const ReferenceLine& r : c.references) {
        const double y = f.py(r.y);
        line(out, f.left, y, f.right, y,
             "class=\"reference\" stroke=\"#666\" stroke-width=\"1\" stroke-dasharray=\"5 3\"");
        text(out, f.right - 4, y - 4, r.name, "end", " class=\"reference-label\" font-size=\"11\" fill=\"#444\"");
        // kLabelFont must match the font-size written in the text's attributes, or the box does
        // not fit the drawn name.
        taken.push_back(text_box(f.right - 4, y - 4, r.name, kLabelFont, "end"));
    }
    const auto tip = [](const ScatterPoint& p) {
        return p.name + " at " + number(p.x, 12) + ": " + (p.tip.empty() ? number(p.y, 4) : p.tip);
    };
    for (const ScatterPoint& p : c.points) {
        if (!drawn(p)) continue;
        const double x = f.px(p.x), y = f.py(p.y);
        // Marked points are boxed here as well, though they are drawn in the next loop.
        taken.push_back({x - 3.5, y - 3.5, x + 3.5, y + 3.5});
        if (!p.marked) circle(out, "point", x, y, 3, paint(p, colour(0), "0.7"), tip(p));
    }
    // Marked points on top, circled.
    std::vector<const ScatterPoint*> named;
    for (const ScatterPoint& p : c.points) {
        if (!drawn(p)) continue;
        if (p.marked || p.labelled) named.push_back(&p);
        if (!p.marked) continue;
        const double x = f.px(p.x), y = f.py(p.y);
        circle(out, "point", x, y, 3, paint(p, colour(5), "1"), tip(p));
        circle(out, "marked", x, y, 6, std::string("fill=\"none\" stroke=\"") + colour(5) + "\" stroke-width=\"1.5\"",
               tip(p));
    }
    // Labels, the highest points first, where they fit.
    std::stable_sort(named.begin(), named.end(),
                     [](const ScatterPoint* a, const ScatterPoint* b) { return a->y > b->y; });
    // Wishes are built in the sorted order, so index i means the same label in wishes and in
    // placed.
    std::vector<LabelWish> wishes;
    for (const ScatterPoint* p : named) {
        const double x = f.px(p->x), y = f.py(p->y);
        wishes.push_back({x, y, shorten(p->name, 24)});
        // Covers the ring of radius 6 and its stroke. A label 10 above the point has its box end
        // 7.25 above it, just clear of this one.
        taken.push_back({x - 7, y - 7, x + 7, y + 7});
    }
    // Labels may reach into the side margins, but not below the x axis.
    const Box area{2, f.top - 6, f.width - 2, f.bottom - 2};
    const auto placed = place_labels(wishes, taken, area, kLabelFont, kMaxScatterLabels);
    for (std::size_t i = 0; i < wishes.size(); ++i)
        if (placed[i])
            text(out, placed[i]->x, placed[i]->y, wishes[i].text, placed[i]->anchor,
                 " class=\"mark-label\" font-size=\"11\"");
    axis_lines(out, f);
    axis_labels(out, f, c.labels);
    legend(out, f, entries);
    return out + "</svg>";
}

}  // namespace tovik::svg

// The report's kinds of plot, each returned as one inline <svg> element.
// Marks carry classes the tests and the page count: rect.bar, polyline.trace
// (data-series = the series' index), line.observed, rect.cell.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "html/svg_plot.hpp"
#include "html/svg_thin.hpp"

namespace tovik::svg {

struct BarSeries {
    std::string name;
    std::vector<double> values;  // one per category; NaN draws no bar
};

// Vertical bars in groups, one group per category, one bar per series.
struct BarChart {
    std::string kind, title;  // data-plot and the accessible title
    AxisLabels labels;
    std::vector<std::string> categories;
    std::vector<BarSeries> series;
    std::optional<double> y_max;  // the top of the y axis, else from the data
};
std::string bar_chart(const BarChart& chart);

// One horizontal bar per row, top to bottom in the order given; the value
// is written at the end of each bar. Values in [0, x_max].
struct HBarChart {
    std::string kind, title;
    std::string x_label;
    std::vector<std::string> names;
    std::vector<double> values;
    double x_max = 1;
};
std::string hbar_chart(const HBarChart& chart);

// Lines over a numeric x axis (traces), with an optional shaded x range.
struct LineSeries {
    std::string name;
    std::vector<Point> points;
};
struct LineChart {
    std::string kind, title;
    AxisLabels labels;
    std::vector<LineSeries> lines;
    std::optional<Point> x_range;  // the x axis spans at least .x to .y
    std::optional<Point> shade;    // x from .x to .y shaded
    std::string shade_name;        // its legend entry
    bool integer_y = false;        // ticks at whole numbers
    double min_left = 0;           // the least left margin, to align stacked plots
};
std::string line_chart(const LineChart& chart);

// Counts of values in `bins` equal bins over [lo, hi] (hi falls in the last
// bin), one bar series per value list, and vertical marks at given x.
struct Mark {
    std::string name;
    double x;
    int series;  // its colour: that of the series of the same index
};
struct Histogram {
    std::string kind, title;
    AxisLabels labels;
    double lo = 0, hi = 1;
    int bins = 20;
    std::vector<std::string> series_names;
    std::vector<std::vector<double>> values;
    std::vector<Mark> marks;
};
std::string histogram(const Histogram& chart);

// A symmetric matrix of values in [0, 1] drawn as coloured cells (viridis,
// with a colour bar); NaN cells are left grey. The value is written in each
// cell when there is room.
struct HeatMap {
    std::string kind, title;
    std::string id;           // unique on the page: names the colour scale
    std::string value_label;  // the colour bar's title
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;  // [row][column]
};
std::string heat_map(const HeatMap& chart);

// A viridis colour for t in [0, 1] (clamped), as "#rrggbb".
std::string viridis(double t);

// `text` cut to `max_chars` characters with an ellipsis, for labels; the full
// text goes in a tooltip.
std::string shorten(const std::string& text, std::size_t max_chars);

}  // namespace tovik::svg

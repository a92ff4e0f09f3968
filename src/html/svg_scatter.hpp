// Points over a numeric x axis (SNPs by position), some of them marked and
// labelled. Marks: circle.point (one per point with a finite y),
// circle.marked (one per marked point), text.mark-label (one per label
// placed: labels never overlap, so close points may lose theirs),
// line.reference and text.reference-label per reference line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "html/svg_charts.hpp"
#include "html/svg_plot.hpp"

namespace tovik::svg {

struct ScatterPoint {
    double x = 0, y = 0;
    std::string name;       // the label, and the tooltip's start
    bool marked = false;    // circled and labelled
    bool filled = true;     // false: drawn hollow
    bool labelled = false;  // labelled without being circled
    std::string tip;        // the tooltip after the name; "" for "at X: Y"
};

// A horizontal dashed line across the plot, named at its right end.
struct ReferenceLine {
    double y;
    std::string name;
};

// Labels drawn at most per chart, the highest points first.
inline constexpr std::size_t kMaxScatterLabels = 12;

struct ScatterChart {
    std::string kind, title;
    AxisLabels labels;
    std::vector<ScatterPoint> points;
    std::optional<double> y_max;            // the top of the y axis, else from the data
    std::vector<ReferenceLine> references;  // inside the y range
    // Legend entries; with `filled_name` the legend shows the hollow point as
    // `point_name` and the filled one as `filled_name`.
    std::string point_name, marked_name, filled_name;
};
std::string scatter_chart(const ScatterChart& chart);

}  // namespace tovik::svg

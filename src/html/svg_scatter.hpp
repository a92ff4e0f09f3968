// Points over a numeric x axis (SNPs by position), some of them marked and
// labelled. Marks: circle.point (one per point with a finite y),
// circle.marked and text.mark-label (one each per marked point).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "html/svg_charts.hpp"
#include "html/svg_plot.hpp"

namespace tovik::svg {

struct ScatterPoint {
    double x, y;
    std::string name;  // the tooltip and, when marked, the label
    bool marked = false;
};

struct ScatterChart {
    std::string kind, title;
    AxisLabels labels;
    std::vector<ScatterPoint> points;
    std::optional<double> y_max;  // the top of the y axis, else from the data
    std::string point_name, marked_name;  // legend entries
};
std::string scatter_chart(const ScatterChart& chart);

}  // namespace tovik::svg

// Building blocks of the report's SVG plots: escaping, number labels, tick
// positions, the plot frame with its axes, and the legend. Coordinates are
// in the SVG's own user units (its viewBox); the page scales the picture.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tovik::svg {

// The Okabe-Ito palette, safe for the common kinds of colour blindness; i
// wraps around. Black is last, for an eighth series.
const char* colour(int i);

// Text for HTML or SVG content or a quoted attribute: & < > " ' escaped.
std::string escape(std::string_view text);

// A number of the page: format_number with `digits` significant digits,
// no trailing zeros and narrow no-break spaces between thousands ("12 000",
// "0.04762", "1.2e-5"; NaN "NA", infinities "Inf" and "-Inf").
std::string number(double v, int digits = 4);

// Round axis ticks covering [lo, hi]: steps of 1, 2 or 5 times a power of
// ten, about `target` of them; `lo`/`hi` of the result are widened to the
// outer ticks. lo == hi is widened by one unit each way (half a unit when
// that would cross zero from a non-negative value).
struct Ticks {
    double lo, hi, step;
    std::vector<double> at;
};
Ticks nice_ticks(double lo, double hi, int target = 5);
// Ticks at whole numbers only (counts, numbers of risk sets).
Ticks integer_ticks(double lo, double hi, int target = 5);

// Estimated width of `text` in user units at font size `size`: the page's
// sans-serif averages about 0.6 em per character, so margins computed from
// it keep labels inside the picture.
double text_width(std::string_view text, double size);

inline constexpr double kFont = 13;  // labels and ticks

// Labels of the axes; the units belong in the label text ("sweep",
// "probability", "log-likelihood (nats)").
struct AxisLabels {
    std::string x, y;
};

// One legend entry: a swatch of `colour` drawn as a square (`line` false),
// filled or hollow, or a short line.
struct LegendEntry {
    std::string name;
    std::string colour;
    bool line = false;
    bool dashed = false;
    bool hollow = false;  // a square swatch outlined in the colour, white inside
};

// A rectangle of user space mapped to data coordinates; y grows upward in
// data and downward in SVG.
class Frame {
public:
    // `width` x `height` picture; the plotting area leaves `left`, `right`,
    // `top`, `bottom` free for labels.
    Frame(double width, double height, double left, double right, double top, double bottom);

    void set_x(double lo, double hi) { x0_ = lo, x1_ = hi; }
    void set_y(double lo, double hi) { y0_ = lo, y1_ = hi; }
    double px(double x) const;
    double py(double y) const;

    double width, height;
    double left, right, top, bottom;  // the plotting area in user units
    double plot_width() const { return right - left; }
    double plot_height() const { return bottom - top; }

private:
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;
};

// Left margin that fits the longest tick label of `ticks` and the rotated
// y-axis label.
double left_margin(const Ticks& ticks, int digits = 4);

// "<svg ...>" opening with a viewBox, role="img", the accessible `title` and
// data-plot="KIND" for tests and styling. The page draws it at most 15 %
// larger than its own size, so its text stays near the body's size.
std::string open_svg(const Frame& f, std::string_view kind, std::string_view title);
// Gridlines and labelled ticks on the y axis.
void y_axis(std::string& out, const Frame& f, const Ticks& ticks, int digits = 4);
// Labelled ticks on the x axis (numeric).
void x_axis(std::string& out, const Frame& f, const Ticks& ticks, int digits = 4);
// The axis titles: x centred below, y rotated on the left.
void axis_labels(std::string& out, const Frame& f, const AxisLabels& labels);
// The axis lines along the left and bottom edges of the plotting area.
void axis_lines(std::string& out, const Frame& f);
// Legend entries right-aligned above the plotting area, in as many rows as
// its width needs; the last row's baseline is `gap` above the plot. The
// caller leaves legend_height() free above it.
void legend(std::string& out, const Frame& f, const std::vector<LegendEntry>& entries, double gap = 10);
double legend_height(double plot_width, const std::vector<LegendEntry>& entries);

// Appends a number with at most one decimal, for coordinates.
void coord(std::string& out, double v);
// Appends <line x1 y1 x2 y2 ATTRS/>, with a tooltip when `tip` is not empty
// (escaped here).
void line(std::string& out, double x1, double y1, double x2, double y2, const std::string& attrs,
          const std::string& tip = {});
// Appends <text x y text-anchor=ANCHOR ATTRS>TEXT</text>, the text escaped.
void text(std::string& out, double x, double y, const std::string& s, const char* anchor,
          const std::string& attrs = {});

}  // namespace tovik::svg

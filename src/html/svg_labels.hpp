// Labels of points that do not overlap: each label, in order of priority,
// goes to the first of a few places around its point that meets no box
// already taken; a label with no free place is left out.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tovik::svg {

// A rectangle of user space, y downward.
struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The box of a text at baseline (x, y) of font size `size`, anchored at
// "start", "middle" or "end", by the estimated text_width.
Box text_box(double x, double y, const std::string& text, double size, const char* anchor);

struct LabelWish {
    double x, y;  // the point, in user units
    std::string text;
};

struct PlacedLabel {
    double x, y;  // the baseline
    const char* anchor;
    Box box;
};

// Places the labels of `wishes`, taken in their order (the most important
// first), each at the first free candidate offset (above, above right, above
// left, right, left, below, higher above) whose box lies inside `area` and
// meets neither `taken` nor a label already placed; at most `limit`
// labels. One result per wish: nullopt for a label left out.
std::vector<std::optional<PlacedLabel>> place_labels(const std::vector<LabelWish>& wishes, std::vector<Box> taken,
                                                     const Box& area, double size, std::size_t limit);

}  // namespace tovik::svg

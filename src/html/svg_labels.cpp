/*
 * Finds places for text labels with a greedy search, one label at a time in the caller's order.
 * text_box turns a baseline and an anchor into an estimated rectangle, and place_labels tests that
 * rectangle against the allowed area and a growing list of taken boxes. A label once placed is not
 * moved again, so earlier wishes win over later ones.
 */
#include "html/svg_labels.hpp"

#include <string_view>

#include "html/svg_plot.hpp"

namespace tovik::svg {

Box text_box(double x, double y, const std::string& text, double size, const char* anchor) {
    const double w = text_width(text, size);
    const std::string_view a = anchor;
    const double x0 = a == "start" ? x : a == "end" ? x - w : x - w / 2;
    // Ascenders reach about 0.8 em above the baseline, descenders 0.2 below.
    return {x0 - 1, y - 0.8 * size, x0 + w + 1, y + 0.25 * size};
}

std::vector<std::optional<PlacedLabel>> place_labels(const std::vector<LabelWish>& wishes, std::vector<Box> taken,
                                                     const Box& area, double size, std::size_t limit) {
    struct Offset {
        double dx, dy;
        const char* anchor;
    };
    // From the point to the baseline; the point's marker is about 6 units
    // in radius.
    const Offset offsets[] = {{0, -10, "middle"}, {6, -8, "start"},   {-6, -8, "end"},
                              {9, 4, "start"},    {-9, 4, "end"},     {0, 19, "middle"},
                              {0, -23, "middle"}, {10, -20, "start"}, {-10, -20, "end"}};
    std::vector<std::optional<PlacedLabel>> out(wishes.size());
    std::size_t placed = 0;
    // Stopping at the limit leaves the remaining results at nullopt, and out[i] keeps the index of
    // wishes[i].
    for (std::size_t i = 0; i < wishes.size() && placed < limit; ++i) {
        const LabelWish& w = wishes[i];
        for (const Offset& o : offsets) {
            const double x = w.x + o.dx, y = w.y + o.dy;
            const Box b = text_box(x, y, w.text, size, o.anchor);
            if (b.x0 < area.x0 || b.x1 > area.x1 || b.y0 < area.y0 || b.y1 > area.y1) continue;
            bool free = true;
            for (const Box& t : taken) free = free && !b.overlaps(t);
            if (!free) continue;
            out[i] = PlacedLabel{x, y, o.anchor, b};
            // The list is a by-value copy, so adding the new box keeps later labels off this one
            // without changing the caller's list.
            taken.push_back(b);
            ++placed;
            break;
        }
    }
    return out;
}

}  // namespace tovik::svg

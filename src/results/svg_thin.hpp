// Keeps a long series light enough to draw: the points are cut into runs of
// consecutive points of equal length (a power of two, doubled whenever more
// than `buckets` runs would be needed), and each run keeps only its lowest and
// its highest point, in their original order. At most 2 x `buckets` points
// remain, and every spike of the full series is still drawn. Memory is
// O(buckets) whatever the length, so a trace can be streamed through it.
#pragma once
#include <cstddef>
#include <vector>

namespace tovik::svg {

struct Point {
    double x, y;
};

class MinMaxThinner {
public:
    explicit MinMaxThinner(std::size_t buckets = 1000);

    // A point with a NaN y is skipped.
    void add(double x, double y);
    // The kept points in the order they were added.
    std::vector<Point> points() const;
    std::size_t added() const { return added_; }

private:
    struct Kept {
        Point p;
        std::size_t order;
    };
    struct Run {
        Kept lo, hi;
    };
    static Run merge(const Run& a, const Run& b);

    std::size_t buckets_;
    std::size_t run_length_ = 1;
    std::size_t added_ = 0;
    std::vector<Run> full_;
    Run open_{};
    std::size_t open_count_ = 0;
};

}  // namespace tovik::svg

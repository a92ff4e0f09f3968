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

// Draws a quantity that jumps between a few values (the number of risk sets)
// as its mean over blocks of consecutive points, where the extremes of
// MinMaxThinner would fill a band: blocks of equal length (a power of two,
// doubled whenever more than `blocks` would be needed), one point per block
// at the middle of its x range. Up to `blocks` points every point is kept.
class BlockMeans {
public:
    explicit BlockMeans(std::size_t blocks = 200);

    // A point with a NaN y is skipped.
    void add(double x, double y);
    std::vector<Point> points() const;
    std::size_t block_length() const { return length_; }

private:
    struct Block {
        double x0, x1, sum;
        std::size_t n;
    };

    std::size_t blocks_;
    std::size_t length_ = 1;
    std::vector<Block> full_;
    Block open_{};
};

}  // namespace tovik::svg

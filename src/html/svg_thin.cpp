/*
 * Reduces a stream of points to a bounded number of runs, held in full_ plus one open run that
 * takes new points. When full_ has no room for another run, neighbours are merged in pairs and the
 * run length doubles. points() can be called at any time, as it also emits the unfinished run.
 */
#include "html/svg_thin.hpp"

#include <cmath>

namespace tovik::svg {

// Rounded up to an even number of at least 2, so 5 becomes 6 and the runs pair off without a
// remainder.
MinMaxThinner::MinMaxThinner(std::size_t buckets) : buckets_(buckets < 2 ? 2 : buckets + buckets % 2) {
    full_.reserve(buckets_);
}

MinMaxThinner::Run MinMaxThinner::merge(const Run& a, const Run& b) {
    Run r;
    // Strict comparisons keep the earlier point on a tie.
    r.lo = b.lo.p.y < a.lo.p.y ? b.lo : a.lo;
    r.hi = b.hi.p.y > a.hi.p.y ? b.hi : a.hi;
    return r;
}

void MinMaxThinner::add(double x, double y) {
    if (std::isnan(y)) return;
    const Kept k{{x, y}, added_++};
    // Room is made only when a new run opens, so exactly buckets_ full runs stay unmerged until
    // the next point arrives.
    if (open_count_ == 0) {
        if (full_.size() == buckets_) {
            // Twice as long runs: merge neighbours in place (buckets_ is even).
            for (std::size_t i = 0; i < buckets_ / 2; ++i) full_[i] = merge(full_[2 * i], full_[2 * i + 1]);
            full_.resize(buckets_ / 2);
            run_length_ *= 2;
        }
        open_ = Run{k, k};
    } else {
        if (y < open_.lo.p.y) open_.lo = k;
        if (y > open_.hi.p.y) open_.hi = k;
    }
    if (++open_count_ < run_length_) return;
    full_.push_back(open_);
    open_count_ = 0;
}

std::vector<Point> MinMaxThinner::points() const {
    std::vector<Point> out;
    out.reserve(2 * (full_.size() + 1));
    const auto emit = [&out](const Run& r) {
        const bool lo_first = r.lo.order <= r.hi.order;
        const Kept& a = lo_first ? r.lo : r.hi;
        const Kept& b = lo_first ? r.hi : r.lo;
        out.push_back(a.p);
        // Equal order means one point is both lowest and highest, and it is emitted once.
        if (b.order != a.order) out.push_back(b.p);
    };
    for (const Run& r : full_) emit(r);
    if (open_count_ > 0) emit(open_);
    return out;
}

BlockMeans::BlockMeans(std::size_t blocks) : blocks_(blocks < 2 ? 2 : blocks + blocks % 2) { full_.reserve(blocks_); }

void BlockMeans::add(double x, double y) {
    if (std::isnan(y)) return;
    if (open_.n == 0) {
        if (full_.size() == blocks_) {
            for (std::size_t i = 0; i < blocks_ / 2; ++i) {
                const Block& a = full_[2 * i];
                const Block& b = full_[2 * i + 1];
                // Keeping sums and counts rather than means makes merging exact: sums 3 and 5 over
                // two points each become 8 over four, a mean of 2.
                full_[i] = Block{a.x0, b.x1, a.sum + b.sum, a.n + b.n};
            }
            full_.resize(blocks_ / 2);
            length_ *= 2;
        }
        open_ = Block{x, x, 0, 0};
    }
    open_.x1 = x;
    open_.sum += y;
    if (++open_.n < length_) return;
    full_.push_back(open_);
    // A count of zero is what marks that no block is open.
    open_.n = 0;
}

std::vector<Point> BlockMeans::points() const {
    std::vector<Point> out;
    out.reserve(full_.size() + 1);
    const auto emit = [&out](const Block& b) { out.push_back({(b.x0 + b.x1) / 2, b.sum / static_cast<double>(b.n)}); };
    for (const Block& b : full_) emit(b);
    if (open_.n > 0) emit(open_);
    return out;
}

}  // namespace tovik::svg

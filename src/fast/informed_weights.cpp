// The informed proposals' candidates and their weights.
#include "fast/informed_moves.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fast/bitset.hpp"
#include "fast/study.hpp"

namespace tovik::fast {

namespace {
// Log weight of a candidate that must not be drawn: exp makes it exactly 0, and draw() passes over
// it.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr int kQuantPlanes = 8;

// The genotype classes (bit c - 1: code c) of each mask in the order of
// InformedWeights::mask().
constexpr unsigned kMaskClasses[7] = {0b001, 0b010, 0b100, 0b011, 0b110, 0b101, 0b111};
}  // namespace

// Must run again when the trait or the study changes: it sizes the tables and drops the statistics
// kept for the old trait.
void InformedWeights::prepare(const Study& st, const std::vector<float>& trait) {
    const std::size_t words = words_for(st.n);
    binary_ = st.binary != 0;
    planes_ = binary_ ? 1 : kQuantPlanes;
    plane_.assign(static_cast<std::size_t>(planes_) * words, 0);
    float lo = trait.empty() ? 0.0f : trait[0], hi = lo;
    for (float v : trait) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    trait_ = trait;
    low_ = binary_ ? 0.0 : lo;
    // A constant trait takes step 1, which avoids dividing by zero. Values from 0 to 51 give a
    // step of 0.2, so 10 becomes level 50 (binary 110010), set in planes 1, 4 and 5, and reads
    // back as 0.2 * 50.
    step_ = binary_ || !(hi > lo) ? 1.0 : (static_cast<double>(hi) - lo) / ((1 << planes_) - 1);
    for (std::size_t i = 0; i < trait.size(); ++i) {
        const auto level = static_cast<unsigned>(std::lround((trait[i] - low_) / step_));
        for (int p = 0; p < planes_; ++p)
            if ((level >> p) & 1u) set_bit(plane_.data() + static_cast<std::size_t>(p) * words, static_cast<std::int64_t>(i));
    }
    const auto three = static_cast<std::size_t>(3 * st.nr_snp);
    all_.count.assign(three, 0.0);
    all_.sum.assign(three, 0.0);
    kept_.assign(kKept, Kept{});
    for (Kept& k : kept_) {
        k.stats = all_;
        k.members.assign(words, 0);
    }
    next_kept_ = 0;
    nm_ = nr_masks(st.allow_four);
    log_mask_prior_ = -std::log(static_cast<double>(nm_));
    nr_snp_cand_ = st.nr_snp * nm_;
    // Each factor's blocks: between neighbouring breakpoints (its range's
    // ends and the values inside it) every threshold keeps the same
    // individuals.
    blocks_.clear();
    factor_.assign(static_cast<std::size_t>(st.nr_env), -1);
    int next = nr_snp_cand_;
    for (int e = 0; e < st.nr_env; ++e) {
        const auto E = static_cast<std::size_t>(e);
        const float lo = st.env_min[E], hi = st.env_max[E];
        // The negations also catch a NaN end. A negative minimum is ruled out because a value's
        // sign carries the direction. factor_ then stays -1, and block_of() must not be called for
        // this factor.
        if (!(lo >= 0.0f) || !(hi > lo)) continue;
        Blocks b;
        b.factor = e;
        b.offset = next;
        // Uniform over both signs and the whole range: 0 to 4 gives a density of 1 / 8.
        b.log_density = -std::log(2.0 * (static_cast<double>(hi) - lo));
        const auto& v = st.factor_sorted[E];
        b.at.push_back(lo);
        // Relies on ascending values: equal ones are neighbours, so comparing with the last
        // breakpoint drops duplicates and no block has length zero.
        for (float x : v)
            if (x > lo && x < hi && x != b.at.back()) b.at.push_back(x);
        b.at.push_back(hi);
        for (float a : b.at) {
            // Ranks into the prefix sums: upto counts the values <= a, from those < a. Values 0,
            // 1, 1, 4 on the range 0 to 4 give at = {0, 1, 4}, upto = {1, 3, 4} and from = {0, 1,
            // 3}.
            b.upto.push_back(static_cast<int>(std::upper_bound(v.begin(), v.end(), a) - v.begin()));
            b.from.push_back(static_cast<int>(std::lower_bound(v.begin(), v.end(), a) - v.begin()));
        }
        next += 2 * (static_cast<int>(b.at.size()) - 1);
        factor_[E] = static_cast<int>(blocks_.size());
        blocks_.push_back(std::move(b));
    }
    // Entry 0 is the empty prefix; log_weights() writes from entry 1 on and relies on this zero.
    pc_.assign(static_cast<std::size_t>(st.n) + 1, 0.0);
    ps_ = pc_;
    w.lw.assign(static_cast<std::size_t>(next), 0.0);
    w.p = w.lw;
    all_ready_ = false;
}

// Works by counting bits, up to 64 individuals at a time. `out` must already hold 3 * nr_snp
// entries; code 0 belongs to no class and is not counted.
void InformedWeights::class_stats(const Study& st, const std::uint64_t* members, ClassStats& out) const {
    const std::size_t words = words_for(st.n);
    const std::int64_t stride = st.genotypes.words_per_snp();
    for (int q = 0; q < st.nr_snp; ++q) {
        const std::uint64_t* g = st.genotypes.snp_words(q);
        std::int64_t count[3] = {0, 0, 0}, level[3] = {0, 0, 0};
        for (std::size_t wd = 0; wd < words; ++wd) {
            const std::uint64_t m = members[wd];
            if (m == 0) continue;
            // The low and high bit of every individual's code, then the
            // classes 1 (01), 2 (10) and 3 (11).
            const auto j = static_cast<std::int64_t>(2 * wd);
            // A member word spans two genotype words of 32 codes each; with an odd stride the last
            // one has no second, and the zero reads as code 0.
            const std::uint64_t g1 = j + 1 < stride ? g[j + 1] : 0;
            const std::uint64_t lo = io::compress_even_bits(g[j]) | (io::compress_even_bits(g1) << 32);
            const std::uint64_t hi = io::compress_even_bits(g[j] >> 1) | (io::compress_even_bits(g1 >> 1) << 32);
            const std::uint64_t cls[3] = {lo & ~hi & m, ~lo & hi & m, lo & hi & m};
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t b = cls[c];
                if (b == 0) continue;
                count[c] += std::popcount(b);
                // Sums the levels plane by plane: levels 5 (101) and 3 (011) have 2, 1 and 1 bits
                // in planes 0 to 2, giving 2 + 2 + 4 = 8.
                for (int p = 0; p < planes_; ++p)
                    level[c] += static_cast<std::int64_t>(std::popcount(b & plane_[static_cast<std::size_t>(p) * words + wd])) << p;
            }
        }
        for (int c = 0; c < 3; ++c) {
            const auto k = static_cast<std::size_t>(3 * q + c);
            out.count[k] = static_cast<double>(count[c]);
            out.sum[k] = low_ * static_cast<double>(count[c]) + step_ * static_cast<double>(level[c]);
        }
    }
}

// Computed on first use, then reused until prepare() clears the flag.
const ClassStats& InformedWeights::all_individuals(const Study& st) {
    if (!all_ready_) {
        std::vector<std::uint64_t> every(words_for(st.n), ~std::uint64_t{0});
        if (!every.empty()) every.back() = last_word_mask(st.n);
        class_stats(st, every.data(), all_);
        all_ready_ = true;
    }
    return all_;
}

// Each weight compares the individuals a candidate selects under the mean `inside` with the same
// ones under `outside`, times the candidate's prior. `cs` must be the class statistics of the same
// `members`, and the table's lw and p must already have one entry per candidate. For the factors,
// null `members` means everyone.
void InformedWeights::log_weights(const Study& st, const ClassStats& cs, const std::uint64_t* members,
                                  double inside, double outside, double sd, const int* skip, int nr_skip,
                                  bool snps_only, WeightTable& table) {
    std::vector<double>& out = table.lw;
    const int nm = nr_masks(st.allow_four);
    double la = 0, lb = 0, l1a = 0, l1b = 0, scale = 0;
    if (binary_) {
        // A probability of 0 or 1 would give an infinite logarithm, and that times a count of zero
        // is NaN.
        const auto clamp = [](double x) { return std::clamp(x, 1e-6, 1.0 - 1e-6); };
        la = std::log(clamp(inside));
        lb = std::log(clamp(outside));
        l1a = std::log(1.0 - clamp(inside));
        l1b = std::log(1.0 - clamp(outside));
    } else {
        // Comes from summing ((y - outside)^2 - (y - inside)^2) / (2 sd^2). Inside 2, outside 0
        // and sd 1 give scale 1, so the values 1 and 2 gain 1 * (2 * 3 - 2 * 2) = 2.
        scale = (inside - outside) / (2.0 * sd * sd);
    }
    int next_skip = 0;
    for (int q = 0; q < st.nr_snp; ++q) {
        double* o = out.data() + static_cast<std::size_t>(q * nm);
        // SNPs in `skip` must ascend, as the index moves on only at a match: with {4, 2}, SNP 2
        // would still get weights.
        if (next_skip < nr_skip && skip[next_skip] == q) {
            ++next_skip;
            std::fill(o, o + nm, kMinusInfinity);
            continue;
        }
        for (int m = 0; m < nm; ++m) {
            double n = 0, s = 0;
            for (int c = 0; c < 3; ++c)
                if ((kMaskClasses[m] >> c) & 1u) {
                    n += cs.count[static_cast<std::size_t>(3 * q + c)];
                    s += cs.sum[static_cast<std::size_t>(3 * q + c)];
                }
            const double gain = binary_ ? s * (la - lb) + (n - s) * (l1a - l1b)
                                        : scale * (2.0 * s - n * (inside + outside));
            o[m] = 0.5 * (gain + log_mask_prior_);  // the square root: locally balanced
        }
    }
    for (const Blocks& b : blocks_) {
        const int K = static_cast<int>(b.at.size()) - 1;  // blocks per sign
        double* o = out.data() + b.offset;
        const int q = st.nr_snp + b.factor;
        bool skipped = snps_only;
        for (int k = 0; k < nr_skip && !skipped; ++k) skipped = skip[k] == q;
        if (skipped) {
            std::fill(o, o + 2 * K, kMinusInfinity);
            continue;
        }
        // Prefix counts and sums of the members along the factor's order.
        const auto& order = st.factor_order[static_cast<std::size_t>(b.factor)];
        // factor_order must follow the order of factor_sorted, since upto and from are ranks in
        // it. These sums use the exact trait, not its levels.
        double c = 0, t = 0;
        for (std::size_t r = 0; r < order.size(); ++r) {
            const std::int64_t i = order[r];
            if (members == nullptr || has_bit(members, i)) {
                c += 1;
                t += trait_[static_cast<std::size_t>(i)];
            }
            pc_[r + 1] = c;
            ps_[r + 1] = t;
        }
        for (int k = 0; k < K; ++k) {
            const auto K0 = static_cast<std::size_t>(k), K1 = K0 + 1;
            const double lw_len = std::log(static_cast<double>(b.at[K1]) - b.at[K0]) + b.log_density;
            // +: thresholds in (at[k], at[k+1]] keep the values >= at[k+1].
            const auto f = static_cast<std::size_t>(b.from[K1]);
            // Members from rank f on. In the example of values 0, 1, 1, 4 with everyone a member,
            // the first + block has f = 1 and keeps 4 - 1 = 3 values; the first - block has u = 1
            // and keeps one.
            const double n1 = c - pc_[f], s1 = t - ps_[f];
            // -: thresholds in [at[k], at[k+1]) keep the values <= at[k].
            const auto u = static_cast<std::size_t>(b.upto[K0]);
            const double n2 = pc_[u], s2 = ps_[u];
            const double g1 = binary_ ? s1 * (la - lb) + (n1 - s1) * (l1a - l1b) : scale * (2.0 * s1 - n1 * (inside + outside));
            const double g2 = binary_ ? s2 * (la - lb) + (n2 - s2) * (l1a - l1b) : scale * (2.0 * s2 - n2 * (inside + outside));
            o[k] = 0.5 * (g1 + lw_len);
            o[K + k] = 0.5 * (g2 + lw_len);
        }
    }
    table.top = kMinusInfinity;
    for (double v : out) table.top = std::max(table.top, v);
    table.sum = 0;
    // Scaling by the largest weight before exp keeps p at 1 or below, so large gains cannot
    // overflow. p[c] is assigned first, then added to the sum.
    for (std::size_t c = 0; c < out.size(); ++c) table.sum += table.p[c] = std::exp(out[c] - table.top);
}

// Both pointers are null on a miss and for a key longer than kKeyMax. On a hit the contents hold
// until keep() hands the same entry out again.
InformedWeights::KeptStats InformedWeights::cached(const std::uint64_t* key, int nr_key) const {
    if (nr_key > kKeyMax) return {nullptr, nullptr};
    for (const Kept& k : kept_)
        if (k.nr_key == nr_key && std::equal(key, key + nr_key, k.key)) return {&k.stats, k.members.data()};
    return {nullptr, nullptr};
}

// Hands out the entries in turn, overwriting the oldest, and returns its buffers for the caller to
// fill. The key is stored at once, so they must be filled before cached() is asked for it. An
// overlong key gets length -1 and is not found later, but its buffers can still be used.
std::pair<ClassStats*, std::uint64_t*> InformedWeights::keep(const std::uint64_t* key, int nr_key) {
    Kept& k = kept_[static_cast<std::size_t>(next_kept_)];
    next_kept_ = (next_kept_ + 1) % kKept;
    k.nr_key = nr_key <= kKeyMax ? nr_key : -1;
    if (nr_key <= kKeyMax) std::copy(key, key + nr_key, k.key);
    return {&k.stats, k.members.data()};
}

// The candidate whose block holds a signed value. With at = {0, 1, 4}, K is 2: +1 lies in (0, 1],
// block 0, and -1 in [1, 4), block K + 1 = 3. Zero counts as -, and the clamps put a value on an
// open end into the nearest block.
int InformedWeights::block_of(int e, float value) const {
    const Blocks& b = blocks_[static_cast<std::size_t>(factor_[static_cast<std::size_t>(e)])];
    const int K = static_cast<int>(b.at.size()) - 1;
    const float t = std::fabs(value);
    int k;
    if (value > 0.0f) {
        // (at[k], at[k+1]]: the first breakpoint >= t is at[k+1].
        k = static_cast<int>(std::lower_bound(b.at.begin(), b.at.end(), t) - b.at.begin()) - 1;
        return b.offset + std::clamp(k, 0, K - 1);
    }
    // [at[k], at[k+1]): the last breakpoint <= t is at[k].
    k = static_cast<int>(std::upper_bound(b.at.begin(), b.at.end(), t) - b.at.begin()) - 1;
    return b.offset + K + std::clamp(k, 0, K - 1);
}

namespace {
// Splits a factor's candidate number into block index and sign; c must not be an SNP's. With
// offset 20 and K = 2, c = 23 gives 3, past the + blocks, so it is - with k = 1.
template <class B>
const B& blocks_at(const std::vector<B>& all, int c, int& k, bool& plus) {
    std::size_t j = 0;
    while (j + 1 < all.size() && all[j + 1].offset <= c) ++j;
    const B& b = all[j];
    const int K = static_cast<int>(b.at.size()) - 1;
    k = c - b.offset;
    plus = k < K;
    if (!plus) k -= K;
    return b;
}
}  // namespace

int InformedWeights::parameter(int c, int nr_snp) const {
    if (c < nr_snp_cand_) return c / nm_;
    int k;
    bool plus;
    return nr_snp + blocks_at(blocks_, c, k, plus).factor;
}

// A mask is a single point and gets 1, so that log_prior() plus the log of this length is the log
// prior probability for both kinds of candidate.
double InformedWeights::length(int c) const {
    if (c < nr_snp_cand_) return 1.0;
    int k;
    bool plus;
    const Blocks& b = blocks_at(blocks_, c, k, plus);
    return static_cast<double>(b.at[static_cast<std::size_t>(k) + 1]) - b.at[static_cast<std::size_t>(k)];
}

double InformedWeights::log_prior(int c) const {
    if (c < nr_snp_cand_) return log_mask_prior_;
    int k;
    bool plus;
    return blocks_at(blocks_, c, k, plus).log_density;
}

// u in [0, 1) places the threshold uniformly within the block; a mask ignores it.
float InformedWeights::value(int c, double u) const {
    if (c < nr_snp_cand_) return static_cast<float>(mask(c % nm_));
    int k;
    bool plus;
    const Blocks& b = blocks_at(blocks_, c, k, plus);
    const double lo = b.at[static_cast<std::size_t>(k)], hi = b.at[static_cast<std::size_t>(k) + 1];
    const auto t = static_cast<float>(lo + u * (hi - lo));
    return plus ? t : -t;
}

double WeightTable::log_total_less(int c) const {
    // A negative c leaves nothing out. The difference loses digits when c dominates: with p = 1
    // for c and 1e-12 for the rest, only about four digits survive.
    const double rest = c < 0 ? sum : sum - p[static_cast<std::size_t>(c)];
    if (rest > 1e-9 * sum) return top + std::log(rest);
    // Nearly all the weight is c's: summed again without it.
    double t = kMinusInfinity, s = 0;
    for (std::size_t k = 0; k < lw.size(); ++k)
        if (static_cast<int>(k) != c) t = std::max(t, lw[k]);
    // No other candidate has weight; going on would subtract infinities and give NaN.
    if (t == kMinusInfinity) return t;
    for (std::size_t k = 0; k < lw.size(); ++k)
        if (static_cast<int>(k) != c) s += std::exp(lw[k] - t);
    return t + std::log(s);
}

// Walks the running sum until it passes u times the total without `self`. Weights 1, 0.5, 0.5 with
// self = 0 and u = 0.6 have the target 0.6; the sums 0.5 and 1 pass it at candidate 2. Returns -1
// if there is nothing to draw.
int WeightTable::draw(int self, double u) const {
    const double rest = self < 0 ? sum : sum - p[static_cast<std::size_t>(self)];
    const bool exact = !(rest > 1e-9 * sum);  // nearly all the weight is self's: by logarithms
    const double total = exact ? log_total_less(self) : 0.0, target = u * rest;
    double acc = 0;
    int last = -1;
    for (std::size_t c = 0; c < lw.size(); ++c) {
        if (static_cast<int>(c) == self || lw[c] == kMinusInfinity) continue;
        acc += exact ? std::exp(lw[c] - total) : p[c];
        last = static_cast<int>(c);
        if ((exact ? u : target) < acc) return last;
    }
    return last;  // rounding at the top end
}

}  // namespace tovik::fast

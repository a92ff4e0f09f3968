// The screen that chooses the pool of the weighted SNP draws when a study
// has more SNPs than the pool holds. The criterion: a SNP's largest
// between-group sum of squares, d² a (N - a) / N, over its masks, where a
// mask's a individuals (of the SNP's N called ones) differ in trait mean
// by d from the rest, with the trait quantised as the weights quantise it
// (8 bit planes; a 0/1 trait exact). It is made in two steps so that it
// need not sum 8 planes for every SNP: a coarse score of every SNP with the
// trait in 4 levels by rank (2 planes), then the criterion itself for the
// coarse score's best kWiden × pool SNPs, whose best make the pool. The
// classes' counts come from the study (shared by every run). The pool is a
// function of the trait alone, so the chain's law does not depend on how it
// is chosen.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "fast/bitset.hpp"
#include "fast/informed_moves.hpp"
#include "fast/study.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TOVIK_SCREEN_AVX2 1
#endif

namespace tovik::fast {

namespace {

constexpr std::uint64_t kEven = 0x5555555555555555ULL;
// The SNPs the criterion is computed for, per SNP of the pool.
constexpr std::size_t kWiden = 32;
// The coarse score's trait: 2^kCoarsePlanes levels by rank.
constexpr int kCoarsePlanes = 2;
// The most planes of the weights' levels (8; a 0/1 trait's 1).
constexpr int kExactPlanes = 8;

// The criterion of a SNP from its classes' counts and trait sums.
double marginal_score(const double* count, const double* sum, int nm) {
    const double N = count[0] + count[1] + count[2];
    const double T = sum[0] + sum[1] + sum[2];
    double best = 0;
    for (int m = 0; m < nm; ++m) {
        double a = 0, t = 0;
        for (int c = 0; c < 3; ++c)
            if ((InformedWeights::kMaskClasses[m] >> c) & 1u) {
                a += count[c];
                t += sum[c];
            }
        if (a <= 0 || N - a <= 0) continue;
        const double d = t / a - (T - t) / (N - a);
        best = std::max(best, d * d * a * (N - a) / N);
    }
    return best;
}

#ifdef TOVIK_SCREEN_AVX2
// The bits set of each byte of x (at most 8), by its two halves.
__attribute__((target("avx2"))) inline __m256i byte_counts(__m256i x) {
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                          2, 3, 2, 3, 3, 4);
    return _mm256_add_epi8(_mm256_shuffle_epi8(bits, _mm256_and_si256(x, nibble)),
                           _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
}

__attribute__((target("avx2"))) inline __m256i load4(const std::uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The coarse sums of the first 4 × (whole / 4) pairs of a SNP's words `g`
// over 2 planes (by pair, then plane), four pairs a step, on processors with
// AVX2: the same integers as the plain loop, which does the rest. Returns
// the pairs done.
__attribute__((target("avx2"))) std::size_t coarse_sums_avx2(const std::uint64_t* g, const std::uint64_t* plane,
                                                             std::size_t whole, std::int64_t* lo_n,
                                                             std::int64_t* hi_n) {
    const __m256i even = _mm256_set1_epi64x(static_cast<long long>(kEven));
    const __m256i odd = _mm256_set1_epi64x(static_cast<long long>(~kEven));
    const __m256i zero = _mm256_setzero_si256();
    __m256i total[4] = {zero, zero, zero, zero};  // low bits by plane 0, high bits, low by plane 1, high
    const std::size_t steps = whole / 4;
    for (std::size_t b = 0; b < steps;) {
        // Byte counters take 31 steps of at most 8 each.
        __m256i part[4] = {zero, zero, zero, zero};
        for (const std::size_t end = std::min(steps, b + 31); b < end; ++b) {
            // Pairs 4b .. 4b + 3 in the order 0, 2, 1, 3: first words, second
            // words, and the planes of each.
            const __m256i a = load4(g + 8 * b), c = load4(g + 8 * b + 4);
            const __m256i first = _mm256_unpacklo_epi64(a, c), second = _mm256_unpackhi_epi64(a, c);
            const __m256i lo =
                _mm256_or_si256(_mm256_and_si256(first, even), _mm256_slli_epi64(_mm256_and_si256(second, even), 1));
            const __m256i hi =
                _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(first, 1), even), _mm256_and_si256(second, odd));
            const __m256i ya = load4(plane + 8 * b), yb = load4(plane + 8 * b + 4);
            const __m256i y0 = _mm256_unpacklo_epi64(ya, yb), y1 = _mm256_unpackhi_epi64(ya, yb);
            part[0] = _mm256_add_epi8(part[0], byte_counts(_mm256_and_si256(lo, y0)));
            part[1] = _mm256_add_epi8(part[1], byte_counts(_mm256_and_si256(hi, y0)));
            part[2] = _mm256_add_epi8(part[2], byte_counts(_mm256_and_si256(lo, y1)));
            part[3] = _mm256_add_epi8(part[3], byte_counts(_mm256_and_si256(hi, y1)));
        }
        for (int k = 0; k < 4; ++k) total[k] = _mm256_add_epi64(total[k], _mm256_sad_epu8(part[k], zero));
    }
    std::int64_t out[4];
    for (int k = 0; k < 4; ++k) {
        alignas(32) std::int64_t lane[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane), total[k]);
        out[k] = lane[0] + lane[1] + lane[2] + lane[3];
    }
    lo_n[0] += out[0];
    hi_n[0] += out[1];
    lo_n[1] += out[2];
    hi_n[1] += out[3];
    return 4 * steps;
}
#endif

// A trait's integer levels (below 2^Planes) as bit planes in the order in
// which the screen reads a SNP's codes: of a pair of packed words (32
// individuals each), bit 2k stands for individual k of the first, bit
// 2k + 1 for individual k of the second; by pair, then plane.
template <int Planes>
struct Levels {
    std::vector<std::uint8_t> level;  // by individual
    std::vector<std::uint64_t> plane;
    std::int64_t total = 0;
    std::size_t pairs = 0;
    std::int64_t stride = 0;

    Levels(const Study& st, std::vector<std::uint8_t> levels) : level(std::move(levels)) {
        stride = st.genotypes().words_per_snp();
        pairs = static_cast<std::size_t>((stride + 1) / 2);
        plane.assign(Planes * pairs, 0);
        for (std::size_t i = 0; i < level.size(); ++i) {
            total += level[i];
            const std::size_t bit = 2 * (i % 32) + (i / 32) % 2;
            for (int pl = 0; pl < Planes; ++pl)
                if ((level[i] >> pl) & 1u)
                    plane[i / 64 * Planes + static_cast<std::size_t>(pl)] |= std::uint64_t{1} << bit;
        }
    }

    // SNP q's classes 1, 2, 3: their counts (from the study's) and their
    // sums of levels. The low bits of the codes are set for codes 1 and 3,
    // the high bits for 2 and 3; with the levels of the SNP's called
    // individuals that gives each class.
    // `wide`: AVX2 may be used.
    void classes(const Study& st, int q, const std::int32_t* count, std::int64_t* sum, bool wide = false) const {
        const std::uint64_t* g = st.genotypes().snp_words(q);
        std::int64_t lo_n[Planes] = {}, hi_n[Planes] = {};
        const auto add = [&](std::uint64_t g0, std::uint64_t g1, const std::uint64_t* y) {
            const std::uint64_t lo = (g0 & kEven) | ((g1 & kEven) << 1), hi = ((g0 >> 1) & kEven) | (g1 & ~kEven);
            for (int pl = 0; pl < Planes; ++pl) {
                lo_n[pl] += std::popcount(lo & y[pl]);
                hi_n[pl] += std::popcount(hi & y[pl]);
            }
        };
        const std::size_t whole = static_cast<std::size_t>(stride) / 2;
        std::size_t j = 0;
#ifdef TOVIK_SCREEN_AVX2
        if constexpr (Planes == 2)
            if (wide) j = coarse_sums_avx2(g, plane.data(), whole, lo_n, hi_n);
#else
        (void)wide;
#endif
        for (; j < whole; ++j) add(g[2 * j], g[2 * j + 1], plane.data() + j * Planes);
        if (whole < pairs) add(g[2 * whole], 0, plane.data() + whole * Planes);
        std::int64_t lo_sum = 0, hi_sum = 0;
        for (int pl = 0; pl < Planes; ++pl) {
            lo_sum += lo_n[pl] << pl;
            hi_sum += hi_n[pl] << pl;
        }
        // The called individuals' levels: all less those of the missing
        // cells (code 0), counted from the codes where the study's list does
        // not give them all.
        const std::int64_t called = std::int64_t{count[0]} + count[1] + count[2];
        const int k = st.missing_index(q);
        const std::int64_t from = k < 0 ? 0 : st.snp_cells[static_cast<std::size_t>(k)];
        const std::int64_t listed = k < 0 ? 0 : st.snp_cells[static_cast<std::size_t>(k) + 1] - from;
        std::int64_t called_sum = 0;
        if (listed == st.n - called) {
            called_sum = total;
            for (std::int64_t c = from; c < from + listed; ++c)
                called_sum -= level[static_cast<std::size_t>(st.cell_individual[static_cast<std::size_t>(c)])];
        } else {
            for (std::int64_t i = 0; i < st.n; ++i)
                if (st.genotypes().get(i, q) != 0) called_sum += level[static_cast<std::size_t>(i)];
        }
        sum[2] = lo_sum + hi_sum - called_sum;
        sum[0] = lo_sum - sum[2];
        sum[1] = hi_sum - sum[2];
    }
};

}  // namespace

void InformedWeights::screen(const Study& st, const std::vector<float>& trait) {
    const int nm = nr_masks(st.allow_four);
    const auto P = static_cast<std::size_t>(st.nr_snp);
    const std::vector<std::int32_t>& counts = st.class_counts();
    const auto as_doubles = [](const std::int32_t* c, double* out) {
        for (int k = 0; k < 3; ++k) out[k] = static_cast<double>(c[k]);
    };

    // The coarse score of every SNP: the trait's level is the number of its
    // quartiles (the 1st, 2nd and 3rd, as sorted values) at or below it; a
    // 0/1 trait's is itself.
    std::vector<std::uint8_t> rank(trait.size(), 0);
    std::vector<float> cuts = {0.5f};
    if (!binary_ && !trait.empty()) {
        std::vector<float> sorted = trait;
        std::sort(sorted.begin(), sorted.end());
        cuts.clear();
        for (std::size_t k = 1; k < (std::size_t{1} << kCoarsePlanes); ++k)
            cuts.push_back(sorted[sorted.size() * k >> kCoarsePlanes]);
    }
    for (std::size_t i = 0; i < trait.size(); ++i)
        rank[i] = static_cast<std::uint8_t>(std::upper_bound(cuts.begin(), cuts.end(), trait[i]) - cuts.begin());
    std::vector<double> coarse(P, 0.0);
#ifdef TOVIK_SCREEN_AVX2
    const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    {
        const Levels<kCoarsePlanes> by_rank(st, std::move(rank));
        for (std::size_t q = 0; q < P; ++q) {
            std::int64_t s[3];
            by_rank.classes(st, static_cast<int>(q), counts.data() + 3 * q, s, avx2);
            double count[3], sum[3];
            as_doubles(counts.data() + 3 * q, count);
            for (int k = 0; k < 3; ++k) sum[k] = static_cast<double>(s[k]);
            coarse[q] = marginal_score(count, sum, nm);
        }
    }

    // The best of them (ties to the lower SNP), in SNP order.
    const std::size_t wide = std::min(P, kWiden * static_cast<std::size_t>(std::max(pool_limit_, 0)));
    if (wide == 0) {
        pool_.clear();
        return;
    }
    std::vector<int> best(P);
    std::iota(best.begin(), best.end(), 0);
    std::nth_element(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(wide) - 1, best.end(),
                     [&coarse](int x, int y) {
                         const double a = coarse[static_cast<std::size_t>(x)], b = coarse[static_cast<std::size_t>(y)];
                         return a > b || (a == b && x < y);
                     });
    best.resize(wide);
    std::sort(best.begin(), best.end());

    // The criterion for those, on the weights' levels (the sums as the
    // weights' class statistics give them), and the pool: the best (ties to
    // the lower SNP).
    std::vector<std::uint8_t> exact(trait.size(), 0);
    for (std::size_t i = 0; i < trait.size(); ++i)
        exact[i] = static_cast<std::uint8_t>(std::lround((trait[i] - low_) / step_));
    const Levels<kExactPlanes> by_level(st, std::move(exact));
    std::vector<double> score(wide, 0.0);
    for (std::size_t p = 0; p < wide; ++p) {
        const auto q = static_cast<std::size_t>(best[p]);
        std::int64_t s[3];
        by_level.classes(st, best[p], counts.data() + 3 * q, s);
        double count[3], sum[3];
        as_doubles(counts.data() + 3 * q, count);
        for (int k = 0; k < 3; ++k) sum[k] = low_ * count[k] + step_ * static_cast<double>(s[k]);
        score[p] = marginal_score(count, sum, nm);
    }
    std::vector<std::size_t> order(wide);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&score](std::size_t x, std::size_t y) { return score[x] > score[y]; });
    pool_.resize(static_cast<std::size_t>(pool_limit_));
    for (std::size_t p = 0; p < pool_.size(); ++p) pool_[p] = best[order[p]];
    std::sort(pool_.begin(), pool_.end());
}

}  // namespace tovik::fast

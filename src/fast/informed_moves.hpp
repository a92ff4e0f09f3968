// Proposals of the fast chain that look at the data. They only weight what
// is proposed: every one is a Metropolis-Hastings step whose ratio holds the
// exact likelihood and the probabilities of the move and of its reverse, so
// the law the chain samples is the one of the written moves.
//
// A candidate is a SNP condition (SNP, genotype mask) or a block of factor
// thresholds (factor, sign, the interval between two neighbouring values of
// the factor, in which every threshold keeps the same individuals). Its
// weight comes from the count and trait sum of the individuals it keeps
// among those the set's other conditions keep: per genotype class by
// popcounts of the packed genotypes against bit planes of the trait
// (quantised to 8 bits for a quantitative trait, exact for a 0/1 trait), and
// by prefix sums along a factor's order; the gain in log-likelihood of moving
// them from the baseline's mean to the set's, ignoring the other sets. The
// weights are the square root of the prior mass times that ratio (locally
// balanced), mixed with a uniform share so that every candidate stays
// proposable. Factors whose range reaches below 0 are left to the written
// moves (their two signs' thresholds overlap).
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tovik::fast {

struct Study;

// Each candidate's counts and sums, per SNP and genotype class (codes 1..3).
struct ClassStats {
    std::vector<double> count, sum;  // 3 per SNP
};

// Log-weights of every (SNP, mask) candidate, SNP-major in the order of
// InformedWeights::mask(), with exp(lw - top) and its sum.
struct WeightTable {
    std::vector<double> lw, p;
    double top = 0, sum = 0;
    // log Σ exp(lw) less candidate c's (-1: none).
    double log_total_less(int c) const;
    // A candidate by weight, `self` excluded, from u uniform in [0, 1).
    int draw(int self, double u) const;
};

class InformedWeights {
public:
    InformedWeights() = default;
    // The trait's bit planes for the study (allocates; not in a sweep).
    void prepare(const Study& st, const std::vector<float>& trait);

    // Per-class statistics of every SNP among `members` (words_for(n) words).
    void class_stats(const Study& st, const std::uint64_t* members, ClassStats& out) const;
    // Those among every individual, cached until the next prepare().
    const ClassStats& all_individuals(const Study& st);

    // The weights of a set of mean `inside` against the baseline's
    // `outside` with SD `sd`, among `members` (null: every individual; `cs`
    // their class statistics); parameters in `skip` (sorted ascending, may
    // be empty) get weight 0, and so do factors with `snps_only`.
    void log_weights(const Study& st, const ClassStats& cs, const std::uint64_t* members, double inside,
                     double outside, double sd, const int* skip, int nr_skip, bool snps_only, WeightTable& out);

    // --- candidates: SNP conditions first (SNP-major, masks in mask()
    // order), then each eligible factor's blocks (its + blocks, then its -)
    int nr_snp_candidates() const { return nr_snp_cand_; }
    bool eligible_factor(int e) const { return factor_[static_cast<std::size_t>(e)] >= 0; }
    int nr_eligible_factors() const { return static_cast<int>(blocks_.size()); }
    // The candidate of a factor condition's value, and the parameter, the
    // length (1 for a SNP condition) and log prior (mass or density) of a
    // candidate's values.
    int block_of(int e, float value) const;
    int parameter(int c, int nr_snp) const;
    double length(int c) const;
    double log_prior(int c) const;
    // A value of candidate c: the mask, or a threshold uniform in the block
    // from u in [0, 1).
    float value(int c, double u) const;

    // Class statistics among the members of a set's other conditions, kept
    // for the last few such sets: `key` their conditions (sorted codes);
    // null when not kept (fill it with class_stats, then it is).
    struct KeptStats {
        const ClassStats* stats;
        const std::uint64_t* members;
    };
    KeptStats cached(const std::uint64_t* key, int nr_key) const;
    // A place for new ones: fill its members, then class_stats into stats.
    std::pair<ClassStats*, std::uint64_t*> keep(const std::uint64_t* key, int nr_key);
    // Imputed genotypes changed: the kept statistics are no longer those of
    // the members.
    void forget() {
        for (Kept& k : kept_) k.nr_key = -1;
    }

    // The genotype masks a SNP condition takes (1,2,3,5,6,7 and 4 with allow_four).
    static int nr_masks(bool allow_four) { return allow_four ? 7 : 6; }
    static int mask(int m) { static constexpr int v[7] = {1, 2, 3, 5, 6, 7, 4}; return v[m]; }
    static int mask_index(int value) { return value == 4 ? 6 : value < 4 ? value - 1 : value - 2; }

    WeightTable w;  // for the moves

private:
    int planes_ = 0;
    double low_ = 0, step_ = 1;
    std::vector<std::uint64_t> plane_;  // planes_ × words
    std::vector<float> trait_;
    bool binary_ = false;
    ClassStats all_;
    bool all_ready_ = false;
    int nr_snp_cand_ = 0, nm_ = 6;
    double log_mask_prior_ = 0;
    struct Blocks {
        int factor = 0, offset = 0;            // its first candidate
        double log_density = 0;                // of a threshold: 1 / (2 (max - min))
        std::vector<float> at;                 // breakpoints: min, the values inside, max
        std::vector<int> upto, from;           // sorted positions: values <= at[k], first value >= at[k]
    };
    std::vector<Blocks> blocks_;
    std::vector<int> factor_;                  // factor -> its Blocks, or -1
    std::vector<double> pc_, ps_;              // prefix counts and sums along a factor's order
    static constexpr int kKept = 8;
    static constexpr int kKeyMax = 16;
    struct Kept {
        std::uint64_t key[kKeyMax] = {};
        int nr_key = -1;  // -1: empty
        ClassStats stats;
        std::vector<std::uint64_t> members;
    };
    std::vector<Kept> kept_;
    int next_kept_ = 0;
};

}  // namespace tovik::fast

// Proposals of the fast chain that look at the data. They only weight what
// is proposed: every one is a Metropolis-Hastings step whose ratio holds the
// exact likelihood and the probabilities of the move and of its reverse, so
// the law the chain samples is the one of the written moves.
//
// A candidate is a SNP condition (SNP, genotype mask). Its weight comes from
// the counts and trait sums of each genotype class among the individuals the
// set's other conditions keep, by popcounts of the packed genotypes against
// bit planes of the trait (quantised to 8 bits for a quantitative trait,
// exact for a 0/1 trait): the gain in log-likelihood of moving those
// individuals from the baseline's mean to the set's, ignoring the other
// sets. The weights are the square root of that ratio (locally balanced),
// mixed with a uniform share so that every candidate stays proposable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik::fast {

struct Study;

// The gain in log-likelihood of moving n individuals of trait sum s from
// the baseline's mean `outside` to a set's mean `inside` (SD `sd`; a 0/1
// trait's means clamped off 0 and 1), the other sets ignored.
struct Gain {
    Gain(bool binary, double inside, double outside, double sd);
    // The gain of a new set whose mean is not yet drawn: the log of the
    // likelihood ratio integrated over a normal prior of the set's mean
    // (centre `centre`, SD `prior_sd`), in closed form for a quantitative
    // trait and by the normal approximation of a share for a 0/1 trait; the
    // mean kept within [lo, hi].
    static Gain marginal(bool binary, double outside, double sd, double centre, double prior_sd, double lo, double hi);
    // A 0/1 trait's integrated gain is a part of n and s alone and one that
    // holds the baseline's mean: fixed_part + moving_part.
    bool splits() const { return marginal_ && binary_; }
    double fixed_part(double n, double s) const;
    double moving_part(double n, double s) const { return n > 0 ? -s * lb_ - (n - s) * l1b_ : 0.0; }
    double operator()(double n, double s) const {
        if (marginal_) return integrated(n, s);
        return binary_ ? s * (la_ - lb_) + (n - s) * (l1a_ - l1b_) : scale_ * (2.0 * s - n * sum_);
    }

private:
    Gain() = default;
    double integrated(double n, double s) const;
    bool binary_ = false, marginal_ = false;
    double la_ = 0, lb_ = 0, l1a_ = 0, l1b_ = 0, scale_ = 0, sum_ = 0;
    double outside_ = 0, var_ = 0, centre_ = 0, prior_var_ = 0, lo_ = 0, hi_ = 0;
};

// Each candidate's counts and sums, per SNP and genotype class (codes 1..3).
struct ClassStats {
    std::vector<double> count, sum;  // 3 per SNP
};

// Log-weights of every (SNP, mask) candidate, SNP-major in the order of
// InformedWeights::mask(), with exp(lw - top) and its sum. A draw and
// the chance the ratio of its move holds read the same weights.
struct WeightTable {
    std::vector<double> lw, p;
    double top = 0, sum = 0;
    // The weights with candidate `self` excluded (-1: none): p[] and sum less
    // self's, or, where nearly all the weight is self's (again), the others'
    // exp(lw - top) from the largest of their lw; total 0: no
    // candidate.
    struct Without {
        bool again = false;
        double top = 0, total = 0;
    };
    Without without(int self) const;
    double weight(int c, const Without& x) const;
    // A candidate by weight, `self` excluded, from u uniform in [0, 1).
    int draw(int self, double u) const;
    // The chance draw(self, u) gives c (c -1: not a candidate: 0).
    double chance(int c, int self) const;
    // log of the chance of c when drawn by weight (self excluded; c -1: not
    // a candidate) with a uniform share `uniform` over `nr` candidates.
    double log_proposal(int c, int self, double uniform, int nr) const;
};

class InformedWeights {
public:
    InformedWeights() = default;
    // The trait's bit planes for the study (allocates; not in a sweep).
    // `pool`: the most SNPs of the weighted draws (kPool but in tests).
    void prepare(const Study& st, const std::vector<float>& trait, int pool = kPool);

    // Per-class statistics of every SNP among `members` (words_for(n) words).
    void class_stats(const Study& st, const std::uint64_t* members, ClassStats& out) const;
    // Those among every individual, cached until the next prepare().
    const ClassStats& all_individuals(const Study& st);

    // The weights of a set by `gain` (of a mean against the baseline's, or
    // integrated over the mean); SNPs in `skip` (sorted ascending, may be
    // empty) get weight 0.
    void log_weights(const Study& st, const ClassStats& cs, const Gain& gain, const int* skip, int nr_skip,
                     WeightTable& out) const;

    // Class statistics among the members of a set's other conditions, kept
    // for the last few such sets: `key` their conditions (sorted codes);
    // null when not kept (fill it with class_stats, then it is).
    const ClassStats* cached(const std::uint64_t* key, int nr_key) const;
    ClassStats& keep(const std::uint64_t* key, int nr_key);
    // Those kept for the same members under other conditions (a factor's
    // threshold moved between the same two values), taking the key `key`;
    // null when none is kept.
    const ClassStats* cached_members(const std::uint64_t* members, std::size_t words, const std::uint64_t* key,
                                     int nr_key);
    // keep() for `members` too.
    ClassStats& keep(const std::uint64_t* key, int nr_key, const std::uint64_t* members, std::size_t words);
    // Imputed genotypes changed: the kept statistics are no longer those of
    // the members.
    void forget() {
        for (Kept& k : kept_) {
            k.nr_key = -1;
            k.members.clear();
        }
    }

    // The genotype masks a SNP condition takes (1,2,3,5,6,7 and 4 with allow_four).
    static int nr_masks(bool allow_four) { return allow_four ? 7 : 6; }
    static int mask(int m) {
        static constexpr int v[7] = {1, 2, 3, 5, 6, 7, 4};
        return v[m];
    }
    static int mask_index(int value) { return value == 4 ? 6 : value < 4 ? value - 1 : value - 2; }
    // The genotype classes (bit c - 1: code c) of each mask in the order of
    // mask().
    static constexpr unsigned kMaskClasses[7] = {0b001, 0b010, 0b100, 0b011, 0b110, 0b101, 0b111};

    // The SNPs that are candidates of the weighted draws: all of them up to
    // kPool, else the kPool with the largest marginal difference of means
    // between a mask's genotypes and the others (a screen of the data, made
    // once per trait, informed_screen.cpp; the uniform share still draws from
    // every SNP). Candidate c is pool SNP c / nr_masks, mask c % nr_masks.
    static constexpr int kPool = 256;
    int pool_snp(int p) const { return pool_[static_cast<std::size_t>(p)]; }
    int position(int q) const { return pos_[static_cast<std::size_t>(q)]; }

    WeightTable w;  // for the moves

private:
    int planes_ = 0;
    double low_ = 0, step_ = 1;
    std::vector<std::uint64_t> plane_;  // planes_ × words
    std::vector<std::uint8_t> levels_;  // the planes' value of each individual
    std::vector<int> pool_, pos_;
    // The low and high bits of the pool SNPs' codes (2 × words per SNP;
    // empty past 2^21 words each, when the packed codes are read instead), and
    // the statistics from the bits `codes(p, word, lo, hi)` gives of pool
    // SNP p.
    std::vector<std::uint64_t> bits_;
    // The pool of a study of more SNPs than its limit, for `trait`.
    void screen(const Study& st, const std::vector<float>& trait);
    void class_bits(const Study& st);
    template <class Codes>
    void tally(const Study& st, std::size_t words, const std::uint64_t* members, ClassStats& out, Codes codes) const;
    int pool_limit_ = kPool;
    bool binary_ = false;
    ClassStats all_;
    bool all_ready_ = false;
    // Gain::fixed_part of every candidate among every individual, for the
    // chain's prior of the means (the births' weights of a 0/1 trait).
    mutable std::vector<double> fixed_;
    mutable bool fixed_ready_ = false;
    static constexpr int kKept = 8;
    static constexpr int kKeyMax = 16;
    struct Kept {
        std::uint64_t key[kKeyMax] = {};
        int nr_key = -1;  // -1: empty
        ClassStats stats;
        std::vector<std::uint64_t> members;  // empty: not known
    };
    std::vector<Kept> kept_;
    int next_kept_ = 0;
};

}  // namespace tovik::fast

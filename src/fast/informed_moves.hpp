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

// Each candidate's counts and sums, per SNP and genotype class (codes 1..3).
struct ClassStats {
    std::vector<double> count, sum;  // 3 per SNP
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

    // Log-weights of every (SNP, mask) candidate, SNP-major in the order of
    // masks(), for a set of mean `inside` against the baseline's `outside`
    // with SD `sd`; SNPs in `skip` (sorted ascending, may be empty) get -inf.
    void log_weights(const Study& st, const ClassStats& cs, double inside, double outside, double sd,
                     const int* skip, int nr_skip, std::vector<double>& out) const;

    // The genotype masks a SNP condition takes (1,2,3,5,6,7 and 4 with allow_four).
    static int nr_masks(bool allow_four) { return allow_four ? 7 : 6; }
    static int mask(int m) { static constexpr int v[7] = {1, 2, 3, 5, 6, 7, 4}; return v[m]; }
    static int mask_index(int value) { return value == 4 ? 6 : value < 4 ? value - 1 : value - 2; }

    ClassStats scratch;               // for the moves
    std::vector<double> w, w_back;    // log-weights, forward and reverse

private:
    int planes_ = 0;
    double low_ = 0, step_ = 1;
    std::vector<std::uint64_t> plane_;  // planes_ × words
    bool binary_ = false;
    ClassStats all_;
    bool all_ready_ = false;
};

// The probability (a log) of proposing candidate c when the weights are
// `lw` (log, some -inf), the current candidate `self` excluded (-1: none),
// with a uniform share `uniform` over the `nr` proposable candidates.
double log_proposal(const std::vector<double>& lw, double log_total_less_self, int c, double uniform, int nr);

// log Σ exp(lw) less the current candidate's (self -1: none).
double log_total(const std::vector<double>& lw, int self);

// A candidate drawn by weight (self excluded) from uniform u in [0, 1).
int draw_by_weight(const std::vector<double>& lw, double log_total_less_self, int self, double u);

}  // namespace tovik::fast

// The logistic model's log-likelihood with covariates, one term per
// individual:
//   t_i = y_i eta_i - log(1 + e^eta_i),  eta_i = alpha_slot(i) + sum_j beta_j c_ij,
// c the centred covariates (covariate-major). The committed state's terms
// are kept, so that a proposal computes afresh only the individuals whose
// intercept or coefficients it changes (a structure move: those whose slot
// changed; an intercept step: its slot's members; a coefficient step:
// everyone). The sum itself still runs over every individual in the order
// of a sum from scratch (slot by slot, each slot's members by index), and
// every term is computed as from scratch, so the likelihood is the same
// double to the last bit.
//
// A proposal the test would refuse whatever the rest of the sum (its
// log-ratio below -20) stops early: each term is concave in eta, so it lies
// below its tangent at the committed eta, t_i + (y_i - p_i) (eta' - eta);
// the new terms replace those bounds one by one, and once the bound of the
// whole sum falls below the caller's limit (with a margin far above its
// rounding) the rest is not computed. A prior draw of the baseline's
// intercept, far from its posterior, stops after a few hundred individuals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tovik::fast {

class LogisticTerms {
public:
    LogisticTerms() = default;
    // `centred`: A columns of n values each.
    LogisticTerms(std::vector<double> centred, std::size_t n, int A);

    // One state: the intercepts of `count` slots, whose members are
    // `placed` (`words` words a slot, every individual in one slot), and the
    // coefficients.
    struct State {
        const float* alpha;
        int count;
        const std::uint64_t* placed;
        const float* beta;
    };

    // Every term of `s` afresh; `s` becomes the committed state.
    void reset(const State& s, std::size_t words, const double* y);
    // The log-likelihood of the committed state `s`, from the kept terms.
    double sum(const State& s, std::size_t words) const;
    // The log-likelihood of `proposed`, given the committed state `now`: the
    // terms that differ are computed into a scratch copy. -infinity (and
    // nothing to commit) when it is certainly below `reject_below`.
    double propose(const State& proposed, const State& now, std::size_t words, const double* y,
                   double reject_below = -std::numeric_limits<double>::infinity());
    // The last proposal's terms become the committed ones (accepted), or are
    // forgotten (rejected).
    void commit();
    void discard() { pending_ = false; }

    // The centred value of covariate j for individual i.
    double centred(std::size_t j, std::size_t i) const { return centred_[j * n_ + i]; }

private:
    double eta(double a, const float* beta, std::size_t i) const;

    std::vector<double> centred_;
    std::size_t n_ = 0, A_ = 0;
    // The committed state's eta, term and y - p of every individual, and
    // those the last proposal computed.
    std::vector<double> eta_, term_, grad_, f_eta_, f_term_, f_grad_;
    std::vector<std::uint64_t> fresh_;  // the individuals whose term the last proposal computes
    double total_ = 0, last_ = 0;       // the committed and the proposed sums
    bool all_fresh_ = false, pending_ = false;
};

}  // namespace tovik::fast

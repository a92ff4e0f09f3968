/*
 * Proposes changes to the conditions of one risk set, drawn uniformly from slots 1 up, and hands
 * each to the site's test with the log ratio that the proposal needs. New values come from their
 * prior, so value densities cancel and only the choice of parameter and the number of conditions
 * can leave a term. A move that cannot be made returns before anything is proposed.
 */
#include "fast/condition_proposals.hpp"

#include <cmath>

namespace tovik::fast {

void ConditionRedraw::propose(ProposalSite& site) {
    if (site.sets() == 1) return;
    Rng& rg = site.rng();
    const int nr_snp = site.study().nr_snp;
    const int s = rg.IRandom(1, site.sets() - 1);
    const int k = site.conditions(s);
    // Uniform among the set's conditions of the kind, as the record's visit
    // in a random order finds one.
    auto of_kind = [&](int q) { return (q < nr_snp) == snp_; };
    int found = 0;
    for (int j = 0; j < k; ++j) found += of_kind(site.condition(s, j).q) ? 1 : 0;
    if (found == 0) return;
    int pick = found == 1 ? 0 : rg.IRandom(0, found - 1);
    for (int j = 0; j < k; ++j) {
        const Condition c = site.condition(s, j);
        // The countdown runs only for conditions of the right kind, so pick = 1 stops at the
        // second of them, wherever it stands in the set.
        if (!of_kind(c.q) || pick-- != 0) continue;
        site.propose(s, j, Condition{c.q, site.prior_value(c.q)});
        break;
    }
    site.test_set(s, 0.0, snp_ ? MoveKind::snp : MoveKind::factor);
}

void ConditionCount::propose(ProposalSite& site) {
    const Study& st = site.study();
    if (site.sets() == 1 || st.max_active == 1) return;
    Rng& rg = site.rng();
    const int s = rg.IRandom(1, site.sets() - 1);
    const int direction = rg.IRandom(0, 1);
    const int k = site.conditions(s);
    const int P = st.P;
    // A blocked direction ends the move instead of switching to the other one: each direction
    // keeps probability 1/2, which therefore cancels in r.
    if ((k >= st.max_active || k >= P) && direction == 1) return;
    if (k == 1 && direction == 0) return;
    const auto& lp = st.log_prior_conditions;
    const auto K = static_cast<std::size_t>(k);
    double r;
    if (direction == 0) {
        // One of the k conditions; the reverse picks one of P - k + 1.
        const int j = rg.IRandom(0, k - 1);
        // Close the gap so that the conditions stay packed: with k = 4 and j = 1, places 1 and 2
        // take those of 2 and 3.
        for (int i = j; i + 1 < k; ++i) site.propose(s, i, site.condition(s, i + 1));
        site.propose_count(s, k - 1);
        r = std::log(static_cast<double>(k)) - std::log(static_cast<double>(P - k + 1)) +
            (st.log_choose(k) - st.log_choose(k - 1)) + (lp[K - 1] - lp[K]);
    } else {
        int q;
        // Ends because k < P here, so some parameter is still outside the set.
        do q = rg.IRandom(0, P - 1);
        while (site.holds(s, q));
        site.propose(s, k, Condition{q, site.prior_value(q)});
        site.propose_count(s, k + 1);
        // Adding picks one of P - k unused parameters and the reverse picks one of k + 1
        // conditions; the other terms are the prior's change from k to k + 1.
        r = std::log(static_cast<double>(P - k)) - std::log(static_cast<double>(k + 1)) +
            (st.log_choose(k) - st.log_choose(k + 1)) + (lp[K + 1] - lp[K]);
    }
    site.test_set(s, r, MoveKind::activation);
}

void ConditionSwap::propose(ProposalSite& site) {
    if (site.sets() == 1) return;
    Rng& rg = site.rng();
    const int P = site.study().P;
    const int s = rg.IRandom(1, site.sets() - 1);
    const int k = site.conditions(s);
    if (k >= P - 1) return;
    const int j = rg.IRandom(0, k - 1);
    int q;
    do q = rg.IRandom(0, P - 1);
    while (site.holds(s, q));
    site.propose(s, j, Condition{q, site.prior_value(q)});
    // The number of conditions stays the same, and either direction picks one of k conditions and
    // one of P - k unused parameters, so the log ratio is 0.
    site.test_set(s, 0.0, MoveKind::swap);
}

}  // namespace tovik::fast

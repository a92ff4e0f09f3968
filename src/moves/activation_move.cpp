// Activating or deactivating one condition of one risk set.
#include <cmath>

#include "model/matrix.hpp"

namespace tovik {

namespace {
// log of a ratio formed in extended precision, taken in double, stored as float.
float log_ratio(long double x) { return static_cast<float>(std::log(static_cast<double>(x))); }
}  // namespace

// Proposes switching one condition on or off in a risk set other than number 0, and hands the log
// of the prior and proposal ratio to test. Only the entries that change are written to the p_
// arrays, so these must match the current state on entry. Flags, list and count have to change
// together.
void Matrix::update_active_risk_parameters() {
    // With a single risk set the draw of s below would have an empty range.
    if (nr_riskset == 1) return;
    for (int i = 0; i < nr_individuals; ++i)
        if (p_riskset[static_cast<std::size_t>(i)] > nr_riskset) con.pause("fejl in update active ");
    if (max_active == 1) return;
    const int s = rg.IRandom(1, nr_riskset - 1);
    const int direction = rg.IRandom(0, 1);
    const int k = nr_active[static_cast<std::size_t>(s)];
    const int P = nr_parameters;
    if (k <= 0 || k > max_active) {
        con.out << "fejl in active. current number active " << k << '\n';
        con.pause();
    }
    // k > max_active also leaves no list position to append to.
    if ((k >= max_active || k >= P) && direction == 1) return;
    // The last condition is never removed. A blocked direction ends the move instead of turning
    // into the other one, so each direction keeps its chance of one half and needs no term in the
    // ratio.
    if (k == 1 && direction == 0) return;

    if (direction == 0) {
        for (int t = 0;;) {
            const int j = rg.IRandom(0, k - 1);
            const int q = active_risk_parameters[static_cast<std::size_t>(lk(j, s))];
            if (active[static_cast<std::size_t>(pq(q, s))] == 1) {
                p_active[static_cast<std::size_t>(pq(q, s))] = 0;
                p_nr_active[static_cast<std::size_t>(s)] = k - 1;
                // Closes the gap so that the list stays dense: dropping position 1 from 4, 7, 9
                // gives 4, 9. The old last position lies beyond the new count.
                for (int i = j; i <= k - 2; ++i)
                    p_active_risk_parameters[static_cast<std::size_t>(lk(i, s))] =
                        active_risk_parameters[static_cast<std::size_t>(lk(i + 1, s))];
                // One of k listed conditions is removed, and the reverse move would pick one of P
                // - (k - 1) inactive ones. With P = 10 and k = 3 the factor beside the prior ratio
                // is 3/8, the inverse of the 8/3 used when activating from k = 2.
                float r = log_ratio(static_cast<long double>(k) * prior_nr_active_ratio(k, k - 1) / (P - (k - 1)));
                if (std::fabs(static_cast<double>(r)) < 0.000001) r = 0.0f;
                // A zero prior makes the log infinite, which this catches as well.
                if (std::fabs(r) > 10000.0f) {
                    print_active_risk_parameters(0);
                    con.pause("error in deactivate ratio");
                }
                generate_p_riskset();
                test(r);
                return;
            }
            if (++t == 1001) {
                print_active_risk_parameters(0);
                con.out << "stuck in update active 1" << '\n';
                con.out << "old_active" << q << " nr active " << k << '\n';
                con.out << "riskset " << s << " tal2 " << j << '\n';
                con.out << "active ";
                // Positions beyond the list's capacity do not exist and are left out.
                for (int c = 0; c < 4 && c < list_stride; ++c)
                    con.out << active_risk_parameters[static_cast<std::size_t>(lk(c, s))] << " ";
                con.out << '\n';
            }
        }
    }

    for (int t = 0;;) {
        // Drawing from all P and retrying on active ones makes the choice uniform over the
        // inactive ones. One exists because k < P was checked above.
        const int q = rg.IRandom(0, P - 1);
        if (active[static_cast<std::size_t>(pq(q, s))] == 0) {
            p_active[static_cast<std::size_t>(pq(q, s))] = 1;
            p_nr_active[static_cast<std::size_t>(s)] = k + 1;
            if (q < nr_snp) new_snp(s, q);
            else update_env_one(s, q);
            // Position k is the first free one, so appending keeps the list dense.
            p_active_risk_parameters[static_cast<std::size_t>(lk(k, s))] = q;
            const float r = log_ratio(static_cast<long double>(P - k) * prior_nr_active_ratio(k, k + 1) / (k + 1));
            if (std::fabs(r) > 10000.0f) con.pause("error in activate ratio");
            generate_p_riskset();
            test(r);
            return;
        }
        if (++t == 1001) con.out << "stuck in update active 2" << '\n';
    }
}

}  // namespace tovik

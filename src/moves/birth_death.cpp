// Birth of a risk set in a new last slot, and death of any risk set.
#include <cmath>

#include "model/matrix.hpp"

namespace tovik {

// Adds or removes a risk set, each tried with probability one half. Both moves build the proposal
// in the p_ arrays, form a log ratio from the same two helper functions, call generate_p_riskset
// and let test decide. The death ratio is the inverse of the birth ratio, so a change to a term in
// one must be made in the other. Slot 0 is neither created nor removed.
void Matrix::update_riskset_nr() {
    if (rg.IRandom(0, 1) == 1) create_riskset();
    else delete_riskset();
}

float Matrix::riskset_prior_ratio(int from, int to) const {
    // Below the minimum the prior is not defined; such a birth is steered by
    // the likelihood and the condition priors alone.
    if (from < set.min_riskset || to < set.min_riskset) return 1.0f;
    return prior_nr_riskset[static_cast<std::size_t>(to)] / prior_nr_riskset[static_cast<std::size_t>(from)];
}

// The chance that a birth draws the size k, 1 / max_active, times the chance of one particular
// choice of k conditions. With max_active 4 and a count of 45 this is 0.25 / 45, about 0.0056.
float Matrix::reverse_birth_probability(int k) const {
    float g = 1.0f / static_cast<float>(max_active);
    return static_cast<float>(g / static_cast<long double>(binom_count[static_cast<std::size_t>(k)]));
}

void Matrix::create_riskset() {
    move_kind = MoveKind::birth;
    if (check_env() != 0) con.fatal(kRecordSource, 1172, "Error in create - env First");
    const int n = nr_riskset;
    // Returns before any proposal array is touched.
    if (n == max_riskset) return;
    p_nr_riskset = n + 1;
    const int s = n;
    const int P = nr_parameters;
    // The slot may still hold flags from an earlier risk set, since a death does not clear the
    // slot it vacates. Left in place, they would disagree with the new list.
    for (int q = 0; q < P; ++q) p_active[static_cast<std::size_t>(pq(q, s))] = 0;
    const int k = rg.IRandom(1, max_active);
    p_nr_active[static_cast<std::size_t>(s)] = k;
    // The first k entries are distinct and count from 1, hence the subtraction below. This needs
    // max_active to be no larger than P.
    const int* order = permutation(P, P == 1);
    const float g = reverse_birth_probability(k);
    if (check_env() != 0) con.fatal(kRecordSource, 1198, "Error in create - env 11");
    for (int j = 0; j < k; ++j) {
        const int q = order[j] - 1;
        p_active_risk_parameters[static_cast<std::size_t>(lk(j, s))] = q;
        p_active[static_cast<std::size_t>(pq(q, s))] = 1;
        if (q < nr_snp) new_snp(s, q);
        else update_env_one(s, q);
    }
    const float c = riskset_prior_ratio(n, n + 1);
    // Dividing by g weighs the priors against the chance of proposing this very set. With c = 1,
    // both priors 0.1 and g = 0.005, x is 2 and r about 0.69.
    const long double x = static_cast<long double>(prior_nr_active_dist[static_cast<std::size_t>(k)]) * c *
                          prior_nr_active[static_cast<std::size_t>(k)] / g;
    const float r = static_cast<float>(std::log(static_cast<double>(x)));
    // The new slot needs its mean before the check below and before generate_p_riskset.
    update_mean_normal(s);

    // Reads p_mean when called, so the second use sees the values as they stand after test.
    auto mean_not_admissible = [&] {
        const float m = p_mean[static_cast<std::size_t>(s)];
        return m < trait_min || m > trait_max || (higher_mean && p_mean[0] > m);
    };
    auto print_means = [&] {
        con.out << "p mean0 " << p_mean[0] << " pmean" << s << " " << p_mean[static_cast<std::size_t>(s)] << '\n';
        con.out << "  mean0 " << mean[0] << "  mean" << s << " " << mean[static_cast<std::size_t>(s)] << '\n';
    };
    if (mean_not_admissible()) {
        con.out << "wrong mean in create f\xF8r" << '\n';
        print_means();
    }
    generate_p_riskset();
    const bool accept = test(r);
    if (check_env() != 0) con.out << "error in riskset 52" << '\n';
    // nr_riskset rises only on acceptance, after test has run. A rejection puts the proposed count
    // and means back, so the next move starts from the current ones.
    if (!accept) {
        p_nr_riskset = n;
        p_mean[0] = mean[0];
        p_mean[static_cast<std::size_t>(s)] = mean[static_cast<std::size_t>(s)];
    } else {
        mean[static_cast<std::size_t>(s)] = p_mean[static_cast<std::size_t>(s)];
        nr_riskset = p_nr_riskset;
    }
    if (check_env() != 0) con.out << "error in riskset 6" << '\n';
    if (accept && mean_not_admissible()) {
        con.out << "test " << 1 << '\n';
        con.out << "wrong mean in create" << '\n';
        print_means();
    }
    if (check_env() != 0) con.fatal(kRecordSource, 1262, "env error in create risk sets last");
}

void Matrix::delete_riskset() {
    move_kind = MoveKind::death;
    const int n = nr_riskset;
    // Refused at the minimum, and below it when there is no risk set to remove.
    if (n <= set.min_riskset || n <= 1) return;
    p_nr_riskset = n - 1;
    // Drawn from 1 upwards, which keeps slot 0 out of reach.
    const int d = rg.IRandom(1, n - 1);
    int m = 0;
    for (int i = 0; i < nr_individuals; ++i)
        if (riskset[static_cast<std::size_t>(i)] == d) ++m;
    // Size and probability belong to the doomed risk set, so k is read from the current state, not
    // from the slots shifted below.
    const int k = nr_active[static_cast<std::size_t>(d)];
    const float g = reverse_birth_probability(k);
    const int P = nr_parameters;
    // Moves the later slots down by one. With n = 5 and d = 2, slot 3 goes to 2 and slot 4 to 3,
    // in rising order so that no slot is overwritten before it is copied. When d is the last slot
    // nothing moves.
    for (int j = d; j <= n - 2; ++j) {
        for (int q = 0; q < P; ++q) {
            p_active[static_cast<std::size_t>(pq(q, j))] = p_active[static_cast<std::size_t>(pq(q, j + 1))];
            p_risk_parameters[static_cast<std::size_t>(pq(q, j))] =
                p_risk_parameters[static_cast<std::size_t>(pq(q, j + 1))];
        }
        // The count is copied first because it bounds the list copy that follows.
        p_nr_active[static_cast<std::size_t>(j)] = p_nr_active[static_cast<std::size_t>(j + 1)];
        for (int c = 0; c < p_nr_active[static_cast<std::size_t>(j)]; ++c)
            p_active_risk_parameters[static_cast<std::size_t>(lk(c, j))] =
                p_active_risk_parameters[static_cast<std::size_t>(lk(c, j + 1))];
        p_mean[static_cast<std::size_t>(j)] = p_mean[static_cast<std::size_t>(j + 1)];
    }
    // Asked for in the birth direction, n - 1 to n, because c is a divisor below. The numbers of
    // the birth example give x = 0.5 and r about -0.69.
    const float c = riskset_prior_ratio(n - 1, n);
    const long double x = g / (static_cast<long double>(prior_nr_active_dist[static_cast<std::size_t>(k)]) *
                               prior_nr_active[static_cast<std::size_t>(k)] * c);
    const float r = static_cast<float>(std::log(static_cast<double>(x)));
    generate_p_riskset();
    const bool accept = test(r);
    if (!accept) {
        p_mean[0] = mean[0];
        // Reports a rejected death of a risk set that held no individuals although the ratio did
        // not speak against it.
        if (m == 0 && r >= 0.0f) {
            con.out << "del " << d << "nr " << m << " of " << n << " "
                    << "like " << like << '\n';
            con.pause();
        }
    } else {
        mean[0] = p_mean[0];
    }
    if (check_env() != 0) con.fatal(kRecordSource, 1164, "env error in delete risk sets");
}

}  // namespace tovik

// The Metropolis-Hastings decision and the commit or roll-back of the
// proposed half.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/matrix.hpp"

namespace tovik {

bool Matrix::test(float r) {
    if (std::fabs(r) > 10000.0f) {
        con.out << r << '\n';
        con.pause("error in test ratio");
    }
    const auto kind = static_cast<std::size_t>(move_kind);
    ++proposed[kind];
    long double d;
    if (set.prior_only) {
        // A constant likelihood on its domain: a standard deviation of 0 or
        // below has no normal density and is refused.
        p_like = like;
        d = !binary_trait && !(p_sd > 0.0f) ? std::numeric_limits<long double>::quiet_NaN() : r;
    } else {
        calc_p_likelihood();
        d = static_cast<long double>(p_like) + r - like;
    }
    if (d >= 0) {
        ++accepted[kind];
        accept();
        return true;
    }
    // A difference that is not a number (a proposed likelihood of NaN, or
    // -inf proposed from a state of -inf) is rejected without a draw.
    if (d < -20 || std::isnan(d)) {
        reject();
        return false;
    }
    const float e = std::exp(static_cast<float>(d));
    const float u = static_cast<float>(rg.Random());
    const bool taken = e < 1.0f ? e > u : u < 1.0f;
    if (taken) {
        ++accepted[kind];
        accept();
    } else {
        reject();
    }
    return taken;
}

void Matrix::accept() {
    const std::size_t P = static_cast<std::size_t>(nr_parameters);
    const std::size_t slots = static_cast<std::size_t>(std::max(p_nr_riskset - 1, 0));
    if (check_env() != 0) con.out << "error in accept 1" << '\n';
    std::copy_n(p_risk_parameters.begin() + static_cast<std::ptrdiff_t>(P), P * slots,
                risk_parameters.begin() + static_cast<std::ptrdiff_t>(P));
    std::copy_n(p_active.begin() + static_cast<std::ptrdiff_t>(P), P * slots,
                active.begin() + static_cast<std::ptrdiff_t>(P));
    if (check_env() != 0) con.out << "error in accept 12" << '\n';
    std::memcpy(riskset.data(), p_riskset.data(), riskset.size());
    like = p_like;
    for (int s = 0; s < p_nr_riskset; ++s) mean[static_cast<std::size_t>(s)] = p_mean[static_cast<std::size_t>(s)];
    for (int s = 1; s < p_nr_riskset; ++s)
        nr_active[static_cast<std::size_t>(s)] = p_nr_active[static_cast<std::size_t>(s)];
    if (check_env() != 0) con.out << "error in accept 14" << '\n';
    for (int s = 1; s < p_nr_riskset; ++s)
        for (int c = 0; c < p_nr_active[static_cast<std::size_t>(s)]; ++c)
            active_risk_parameters[static_cast<std::size_t>(lk(c, s))] =
                p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
    if (check_env() != 0) con.out << "error in accept 15" << '\n';
    nr_riskset = p_nr_riskset;
    if (check_env() != 0) con.out << "error in accept 2" << '\n';
    // The sum just computed is now the committed state's.
    if (sums_pending_ >= 0) sums_current_ = sums_pending_;
    sums_pending_ = -1;
}

void Matrix::reject() {
    const std::size_t P = static_cast<std::size_t>(nr_parameters);
    const std::size_t slots = static_cast<std::size_t>(std::max(nr_riskset - 1, 0));
    std::copy_n(risk_parameters.begin() + static_cast<std::ptrdiff_t>(P), P * slots,
                p_risk_parameters.begin() + static_cast<std::ptrdiff_t>(P));
    std::copy_n(active.begin() + static_cast<std::ptrdiff_t>(P), P * slots,
                p_active.begin() + static_cast<std::ptrdiff_t>(P));
    // The scan for slots beyond the count, one vectorised pass for the
    // common case that there is none.
    const std::uint8_t* cur = riskset.data();
    std::uint8_t top = 0;
    for (int i = 0; i < nr_individuals; ++i) top = std::max(top, cur[i]);
    if (top > nr_riskset)
        for (int i = 0; i < nr_individuals; ++i)
            if (cur[i] > nr_riskset) con.pause("fejl i reject");
    std::memcpy(p_riskset.data(), riskset.data(), riskset.size());
    p_like = like;
    for (int s = 0; s < nr_riskset; ++s) p_mean[static_cast<std::size_t>(s)] = mean[static_cast<std::size_t>(s)];
    for (int s = 1; s < nr_riskset; ++s)
        p_nr_active[static_cast<std::size_t>(s)] = nr_active[static_cast<std::size_t>(s)];
    for (int s = 1; s < nr_riskset; ++s)
        for (int c = 0; c < nr_active[static_cast<std::size_t>(s)]; ++c)
            p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))] =
                active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
    p_nr_riskset = nr_riskset;
    sums_pending_ = -1;
}

}  // namespace tovik

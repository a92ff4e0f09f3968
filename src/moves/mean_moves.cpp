// Moves of the slot means, the residual standard deviation and the
// adjustment coefficients.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "model/matrix.hpp"
#include "model/mean_order.hpp"
#include "util/sampling.hpp"

namespace tovik {

namespace {
// Draws of one mean move after which the prior is taken to miss the
// admissible region (well past the "stuck" report at 10000902), or, above
// the baseline's mean, the region to be too narrow for drawing at random.
constexpr int kMeanDrawLimit = 20000000;
}  // namespace

void Matrix::update_mean_normal(int chosen) {
    const float s = 1.0f / kappa;
    const float c = set.use_midrange ? midrange : average_mean;
    float r = 0.0f;
    int n = 0;
    int k;
    if (chosen == -1) {
        k = rg.IRandom(0, nr_riskset - 1);
        if (nr_riskset != p_nr_riskset) con.pause("error in update mean");
    } else {
        k = chosen;
    }
    auto& pm = p_mean;
    const auto K = static_cast<std::size_t>(k);

    if (k != 0) {
        // An empty admissible region would keep this loop drawing for ever.
        const float lowest = higher_mean ? std::max(trait_min, pm[0]) : trait_min;
        if (!(lowest <= trait_max)) {
            std::ostringstream msg;
            msg << set.the_filename << ": no admissible mean for risk set " << k << ": the trait range is " << trait_min
                << " - " << trait_max;
            if (higher_mean) msg << " and the baseline mean " << pm[0] << " lies above it";
            msg << " (options lines 22, 24-26 of " << set.the_optionfile << ")";
            throw UserError{msg.str()};
        }
        for (;;) {
            pm[K] = static_cast<float>(random_normal(rg, c, s));
            ++n;
            if (n == 10 && chosen == -1) {
                const float x = FRandom(rg, pm[0], trait_max);
                pm[K] = x;
                r = intNormal(mean[K], x, c, s);
            }
            if (n == 10000902) {
                con.out << " stuck in update mean normal" << '\n';
                con.out << "mean0 " << pm[0] << '\n';
                con.out << "risk set nr " << k << '\n';
                con.out << "chosen=" << chosen << '\n';
            }
            if (pm[K] < trait_min || pm[K] > trait_max || (higher_mean && pm[0] > pm[K])) {
                // The last draw is checked like every other. A region cut
                // short by a baseline mean near the top is a state of the
                // chain, not of the settings: the mean comes from the prior
                // cut to it.
                if (n < kMeanDrawLimit) continue;
                if (lowest > trait_min) pm[K] = cut_normal(rg, c, s, lowest, trait_max);
                if (!(lowest > trait_min) || std::isnan(pm[K])) mean_prior_misses(k, c, s);
            }
            break;
        }
    } else {
        for (;;) {
            pm[0] = static_cast<float>(random_normal(rg, c, s));
            bool bad = false;
            if (higher_mean)
                for (int j = 1; j < p_nr_riskset; ++j)
                    if (pm[0] > pm[static_cast<std::size_t>(j)]) bad = true;
            if (pm[0] < trait_min || pm[0] > trait_max) bad = true;
            ++n;
            if (n == 10 && chosen == -1) {
                float u = trait_max;
                if (higher_mean)
                    for (int j = 1; j < p_nr_riskset; ++j) u = std::min(u, pm[static_cast<std::size_t>(j)]);
                const float x = FRandom(rg, trait_min, u);
                pm[0] = x;
                r = intNormal(mean[0], x, c, s);
                break;
            }
            if (n == 11) {
                con.out << " stuck in update mean normal2" << '\n';
                for (int j = 0; j < p_nr_riskset; ++j)
                    con.out << " mean" << j << " " << pm[static_cast<std::size_t>(j)];
                con.out << '\n';
            }
            if (!bad) break;
            if (n == kMeanDrawLimit) mean_prior_misses(k, c, s);
        }
    }

    if (higher_mean && (pm[K] < trait_min || pm[K] > trait_max || pm[0] > pm[K])) {
        con.out << "wrong mean" << '\n';
        con.out << "p mean0 " << pm[0] << "p mean" << k << " " << pm[K] << '\n';
        con.out << "  mean0 " << mean[0] << "  mean" << k << " " << mean[K] << '\n';
    }
    if (chosen != -1) return;
    const int changed = order(k);
    if (p_nr_riskset > 2 && changed == 1) generate_p_riskset();
    test(r);
}

void Matrix::mean_prior_misses(int k, float centre, float prior_sd) const {
    std::ostringstream msg;
    msg << set.the_filename << ": no admissible mean for " << (k == 0 ? "the baseline set" : "risk set ")
        << (k == 0 ? "" : std::to_string(k)) << " in " << kMeanDrawLimit << " draws: the prior of the means (centre "
        << centre << ", sd " << prior_sd << ") puts almost no mass on the trait range " << trait_min << " - "
        << trait_max;
    if (higher_mean) msg << " above the baseline mean " << p_mean[0];
    msg << " (options lines 12, 13, 22 and 24-26 of " << set.the_optionfile << ")";
    throw UserError{msg.str()};
}

int Matrix::order(int k) const {
    return mean_order_changed(p_mean.data(), mean.data(), p_nr_riskset, k, higher_mean != 0);
}

void Matrix::update_varians(float step) {
    // The nesting of the text (a proposal above the maximum is replaced by a
    // complete move with step 0.2) written as a loop: the nested move is
    // tested first, then every enclosing level tests the settled state.
    int depth = 0;
    p_sd = FRandom(rg, sd - step, sd + step);
    if (sd < 0.0f) p_sd = -sd;
    while (p_sd > set.the_max_varians) {
        ++depth;
        p_sd = FRandom(rg, sd - 0.2f, sd + 0.2f);
        if (sd < 0.0f) p_sd = -sd;
    }
    for (int level = 0; level <= depth; ++level) {
        if (test(0.0f)) sd = p_sd;
        else p_sd = sd;
    }
}

void Matrix::update_adjust(float step) {
    if (nr_adjust == 0) return;
    const int j = rg.IRandom(0, nr_adjust - 1);
    const auto J = static_cast<std::size_t>(j);
    p_adjust[J] = FRandom(rg, adjust[J] - step, adjust[J] + step);
    if (test(0.0f)) adjust[J] = p_adjust[J];
    else p_adjust[J] = adjust[J];
}

}  // namespace tovik

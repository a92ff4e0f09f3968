// The state a run starts from: the baseline set alone.
#include <algorithm>
#include <cstdio>

#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

void Matrix::generate_parameters(int /*unused*/) {
    calc_maf();
    for (int i = 0; i < nr_individuals; ++i) trait[static_cast<std::size_t>(i)] = data(i, trait_column);
    nr_riskset = 1;
    p_nr_riskset = 1;
    for (int j = 0; j < nr_adjust; ++j) {
        adjust[static_cast<std::size_t>(j)] = 0.0f;
        p_adjust[static_cast<std::size_t>(j)] = 0.0f;
    }
    mean[0] = p_mean[0] = average_mean;
    generate_p_riskset();
    riskset = p_riskset;
    float start = set.start_varians;
    if (!(start != 0.0f)) start = FRandom(rg, 0.5f, 10.0f);
    // A start above the maximum would leave the deviation move no admissible
    // value to reach: the chain starts at the maximum instead.
    if (start > set.the_max_varians) start = set.the_max_varians;
    sd = p_sd = start;
    calc_p_likelihood();
    like = p_like;
}

}  // namespace tovik

// The state a run starts from: the baseline set alone.
#include <stdexcept>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

namespace {

// Why the start state of `m` has a log-likelihood that is not a number.
std::string start_not_a_number(const Matrix& m) {
    std::ostringstream msg;
    msg << m.set.the_filename << ": the log-likelihood of the start state is not a number";
    if (!m.binary_trait) {
        msg << " (start sd " << m.sd << ", trait mean " << m.average_mean << ")";
        return msg.str();
    }
    const char* sep = ": ";
    if (!(m.average_mean >= 0.0f && m.average_mean <= 1.0f)) {
        msg << sep << "the trait mean " << m.average_mean << ", the start probability of a 1, lies outside 0 .. 1";
        sep = "; ";
    }
    for (int i = 0; i < m.nr_individuals; ++i) {
        const float y = m.trait[static_cast<std::size_t>(i)];
        if (y != 0.0f && y != 1.0f) {
            msg << sep << "line " << i + 1 << " holds the trait value " << y << ", not 0 or 1";
            break;
        }
    }
    msg << " (options line 20 makes the trait binary)";
    return msg.str();
}

}  // namespace

void Matrix::generate_parameters(int /*unused*/) {
    if (!holds_genotypes()) throw std::logic_error("the classic chain on a record without its SNP columns");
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
    // A chain that starts from a likelihood that is not a number rejects
    // every proposal: say why instead of reporting a frozen run.
    if (std::isnan(like)) throw UserError{start_not_a_number(*this)};
}

}  // namespace tovik

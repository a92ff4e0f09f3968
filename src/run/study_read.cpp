/*
 * Fits the null model that permutation runs draw from and prints the header lines that follow the
 * settings. fit_study picks least squares or logistic regression and returns both in the same
 * NullFit form, so its callers need not know which was used. Beyond the streams line, a header
 * line appears only when its setting or argument calls for it.
 */
#include "run/study_read.hpp"

#include <string>
#include <utility>
#include <vector>

#include "fast/logistic_model.hpp"
#include "fast/tempering.hpp"
#include "run/task.hpp"
#include "util/logistic_fit.hpp"

namespace tovik {

// Permuting the trait itself needs no fit, and with a single run there is only the unpermuted run
// 0.
bool needs_null_fit(const TaskContext& cx) {
    return cx.job.permute != PermutationScheme::Trait && !cx.shape.no_run && cx.shape.runs > 1;
}

NullFit fit_study(const Matrix& m, PermutationScheme scheme) {
    const std::vector<float> y = m.trait_values();
    const std::vector<std::vector<float>> x = m.covariate_columns();
    const std::vector<std::string> names = m.covariate_names();
    try {
        // Logistic regression is used only when a 0/1 trait is to be drawn from the null model.
        // Permuting residuals uses least squares even for a 0/1 trait.
        if (scheme != PermutationScheme::NullModel || m.binary_trait == 0) return fit_null_model(y, x, names);
        LogisticFit logistic = fit_logistic(y, x, names);
        NullFit fit;
        fit.fitted = std::move(logistic.probabilities);
        fit.residuals.resize(y.size());
        // The residual is the trait less its fitted probability: a trait of 1 with a probability
        // of 0.3 leaves 0.7.
        for (std::size_t i = 0; i < y.size(); ++i) fit.residuals[i] = y[i] - fit.fitted[i];
        fit.coefficients = std::move(logistic.coefficients);
        fit.rank = m.nr_adjust + 1;
        return fit;
    } catch (const UserError& e) {
        // Adds the data file and the step that failed to the message of a failed fit. Other
        // exceptions pass through unchanged.
        throw UserError{m.set.the_filename + ": cannot " +
                        (scheme == PermutationScheme::NullModel ? "draw from the null model" : "permute residuals") +
                        ": " + e.message};
    }
}

// The leading "; " lets the note be appended inside the brackets of the sampler line.
std::string sampler_note(const JobSettings& job) { return job.sampler_note.empty() ? "" : "; " + job.sampler_note; }

void print_stream_lines(const JobSettings& job, const Settings& set, Console& con, const std::string& sampler_line,
                        float start_sd) {
    con.out << "# streams: one per run and chain, from the seed (" << job.chains
            << (job.chains == 1 ? " chain" : " chains") << " per run)" << '\n';
    if (!sampler_line.empty()) con.out << sampler_line << '\n';
    if (job.tempering > 1) {
        con.out << "# tempering: " << job.tempering << " replicas per chain at likelihood powers";
        for (double b : fast::tempering_ladder(job.tempering)) con.out << ' ' << b;
        con.out << " (neighbours swapped every sweep, even and odd pairs in turn; only power 1 is read)" << '\n';
    }
    if (job.permute == PermutationScheme::NullModel)
        con.out << "# permutations: every permutation run's trait is drawn from the trait's "
                << (set.binary_trait != 0 ? "logistic" : "least-squares") << " fit on the covariates (null-model)"
                << '\n';
    // Without covariates there is nothing to adjust for, so the line is left out then, as it is
    // for a 0/1 trait.
    if (set.range_basis == RangeBasis::Adjusted && set.nr_adjust > 0 && set.binary_trait == 0)
        con.out << "# range basis: adjusted (the trait less the covariates' least-squares fit sets the range, "
                   "midrange, kappa and mean)"
                << '\n';
    if (set.logistic)
        con.out << "# model: logistic (logit P(case) = the risk set's intercept + the covariates' terms, centred; "
                   "intercepts normal around the logit of the trait mean, SD "
                << fast::LogisticModel::kInterceptSd << "; coefficients normal around 0, SD "
                << fast::LogisticModel::kCoefficientScale << " / the covariate's SD)" << '\n';
    if (set.prior_only)
        con.out << "# prior only: the likelihood is held constant, so the chain samples the prior" << '\n';
    // The caller must have generated the start values already, or start_sd is not yet the chain's.
    if (set.print != 0) con.out << "# start SD " << start_sd << '\n';
}

}  // namespace tovik

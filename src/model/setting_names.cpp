/*
 * Keeps one constant table that ties each options-file line number to a name, a default and a
 * description, and finds a line number from a name. The lookup walks the same table that the
 * accessor hands out, so a renamed row changes both at once. Defaults are kept as text; nothing
 * here parses them or checks their range. There is no state that changes, so calls may come in any
 * order.
 */
#include "model/setting_names.hpp"

namespace tovik {

const std::array<SettingName, kOptionLines>& setting_names() {
    // The defaults of a real study: 20,000 sweeps of which the first 5,000
    // are burn-in, a sample every 10 sweeps (1,500 counted samples), 100
    // permutation runs; the counts come from the inputs.
    static constexpr std::array<SettingName, kOptionLines> names{{
        {1, "individuals", "0", "number of individuals (from the inputs)"},
        {2, "snps", "0", "number of SNPs (from the inputs)"},
        {3, "factors", "0", "number of environmental factors (from the inputs)"},
        {4, "unused", "0", "not used"},
        {5, "max_risk_sets", "3", "maximum number of risk sets besides the baseline set (0 .. 14)"},
        {6, "min_risk_sets", "0", "minimum number of risk sets besides the baseline set"},
        {7, "max_conditions", "2", "maximum number of conditions in one risk set"},
        {8, "min_conditions", "1", "minimum number of conditions (printed in the header only)"},
        {9, "condition_prior", "0.5", "prior parameter of the number of conditions, below 1 (larger favours fewer)"},
        {10, "risk_set_prior", "0.5", "prior parameter of the number of risk sets, below 1 (larger favours fewer)"},
        {11, "max_sd", "10", "maximum residual standard deviation"},
        {12, "kappa_multiplier", "1", "precision scale of the prior of the means"},
        {13, "use_midrange", "0", "nonzero: centre the prior of the means on the trait midrange, else on the mean"},
        {14, "start_sd", "0", "start standard deviation (0: drawn from 0.5 .. 10 at every run)"},
        {15, "print", "0", "print level: 0 none, 1 samples of run 0, 2 ranges only, 3 also every run's blocks"},
        {16, "run_time", "20000", "last sweep of a run"},
        {17, "burn_in", "5000", "samples after this sweep are counted"},
        {18, "sample_rate", "10", "sweeps between samples"},
        {19, "mean_update_ratio", "2", "standard-deviation-and-mean update pairs per sweep"},
        {20, "binary_trait", "0", "nonzero: the trait is 0/1 (Bernoulli likelihood)"},
        {21, "permutations", "100", "permutation runs after the unpermuted run (negative: header only)"},
        {22, "higher_mean", "1", "nonzero: risk sets have means at or above the baseline mean"},
        {23, "covariates", "0", "number of adjustment covariates (from the inputs)"},
        {24, "trait_range_low", "0", "fixed trait range, low end (both ends 0: not fixed)"},
        {25, "trait_range_high", "0", "fixed trait range, high end"},
        {26, "trait_range_coverage", "1", "central fraction of the trait values that sets the trait range"},
        {27, "use_genotype_probabilities", "0", "nonzero: use genotype probabilities for missing genotypes"},
        {28, "genotype_threshold", "0.9", "a genotype probability above this fixes the genotype"},
    }};
    return names;
}

// The comparison is of the text, exact and case-sensitive: "burn_in" gives 17, "Burn_in" gives
// nothing. The result counts from 1, so subtract one before indexing the table.
std::optional<int> setting_line(std::string_view name) {
    for (const SettingName& s : setting_names())
        if (name == s.name) return s.line;
    return std::nullopt;
}

}  // namespace tovik

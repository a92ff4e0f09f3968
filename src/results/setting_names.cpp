/*
 * Names the options-file lines and turns the settings in force back into text. The table of names
 * and the switch in setting_value are tied by line number alone: a lookup by name yields an entry
 * whose line then selects the value. Settings outside the options file have parallel functions,
 * whose reading and writing work on range_basis.
 */
#include "results/setting_names.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::array<SettingName, 28> kNames{{
    {1, "individuals", "data lines per data file"},
    {2, "snps", "SNP columns"},
    {3, "factors", "environmental-factor columns"},
    {4, "unused", "no effect"},
    {5, "max_risk_sets", "maximum number of risk sets besides the baseline set"},
    {6, "min_risk_sets", "minimum number of risk sets besides the baseline set"},
    {7, "max_conditions", "maximum number of conditions in one risk set"},
    {8, "min_conditions", "minimum number of conditions (header only)"},
    {9, "conditions_prior", "prior parameter of the number of conditions"},
    {10, "risk_sets_prior", "prior parameter of the number of risk sets"},
    {11, "max_sd", "maximum residual standard deviation"},
    {12, "kappa_multiplier", "multiplier of the prior precision of the means"},
    {13, "use_midrange", "prior of the means centred on the trait midrange (1) or mean (0)"},
    {14, "start_sd", "starting standard deviation (0: drawn per run)"},
    {15, "print_level", "optional standard-output lines"},
    {16, "run_time", "last sweep of a run"},
    {17, "burn_in", "samples after this sweep are counted"},
    {18, "sample_rate", "sweeps between samples"},
    {19, "mean_update_ratio", "SD-and-mean update pairs per sweep"},
    {20, "binary_trait", "0/1 trait with a Bernoulli likelihood"},
    {21, "permutations", "permutation runs after the unpermuted run"},
    {22, "higher_mean", "risk-set means at or above the baseline mean"},
    {23, "covariates", "adjustment covariates (last columns)"},
    {24, "range_low", "fixed trait range, low end"},
    {25, "range_high", "fixed trait range, high end"},
    {26, "range_coverage", "central fraction of trait values that sets the range"},
    {27, "use_missing_file", "read the missing-genotype file"},
    {28, "missing_threshold", "probability above which the file fixes a genotype"},
}};

constexpr std::array<ChoiceSetting, 1> kChoices{{
    {"range_basis", "trait|adjusted",
     "priors of the means scaled to the trait, or to the trait less the covariates' fit (quantitative)"},
}};

// The position carries the meaning: index 0 is Trait and 1 is Adjusted, both when the value is
// written and when a word is set.
constexpr const char* kRangeBasisWords[2] = {"trait", "adjusted"};

std::string chars(int v) { return std::to_string(v); }

std::string chars(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::span<const SettingName> setting_names() { return kNames; }

const SettingName* find_setting(std::string_view name) {
    for (const SettingName& s : kNames)
        if (name == s.name) return &s;
    return nullptr;
}

const SettingName& setting_of_line(int line) {
    if (line < 1 || line > static_cast<int>(kNames.size())) throw std::out_of_range("options line");
    return kNames[static_cast<std::size_t>(line - 1)];
}

std::string setting_value(const Settings& s, int line) {
    switch (line) {
        case 1: return chars(s.nr_individuals);
        case 2: return chars(s.nr_snp);
        case 3: return chars(s.nr_env);
        case 4: return chars(s.line4_plus_one - 1);
        // The stored limits count the baseline set, so a max_riskset of 7 is reported as 6.
        case 5: return chars(s.max_riskset - 1);
        case 6: return chars(s.min_riskset - 1);
        case 7: return chars(s.the_max_active);
        case 8: return chars(s.the_min_active);
        case 9: return chars(s.active_prior_p);
        case 10: return chars(s.riskset_prior_p);
        case 11: return chars(s.the_max_varians);
        case 12: return chars(s.kappa_multi);
        case 13: return s.use_midrange ? "1" : "0";
        case 14: return chars(s.start_varians);
        case 15: return chars(s.print);
        case 16: return chars(s.runtime);
        case 17: return chars(s.das_burnin);
        case 18: return chars(s.sample_rate);
        case 19: return chars(s.mean_update_ratio);
        case 20: return chars(s.binary_trait);
        case 21: return chars(s.nr_permutations);
        case 22: return chars(s.higher_mean);
        case 23: return chars(s.nr_adjust);
        case 24: return chars(s.range_low);
        case 25: return chars(s.range_high);
        case 26: return chars(s.range_coverage);
        case 27: return chars(s.use_missing_file);
        case 28: return chars(s.missing_threshold);
        default: throw std::out_of_range("options line");
    }
}

std::span<const ChoiceSetting> choice_settings() { return kChoices; }

const ChoiceSetting* find_choice(std::string_view name) {
    for (const ChoiceSetting& c : kChoices)
        if (name == c.name) return &c;
    return nullptr;
}

// The ChoiceSetting goes unused because range_basis is the one choice; with a second entry in
// kChoices, this function and the two below would have to tell them apart.
std::string choice_value(const Settings& set, const ChoiceSetting&) {
    return kRangeBasisWords[set.range_basis == RangeBasis::Adjusted ? 1 : 0];
}

// The reference points into set and must not outlive it.
const std::string& choice_from(const Settings& set, const ChoiceSetting&) { return set.range_basis_from; }

// The whole word must match, in lower case. Value and source change together, and an unknown word
// leaves both as they were.
bool set_choice(Settings& set, const ChoiceSetting&, std::string_view word, const std::string& from) {
    for (int k = 0; k < 2; ++k)
        if (word == kRangeBasisWords[k]) {
            set.range_basis = k == 1 ? RangeBasis::Adjusted : RangeBasis::Trait;
            set.range_basis_from = from;
            return true;
        }
    return false;
}

}  // namespace tovik

#include "app/settings_in_force.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "app/empty_runs.hpp"
#include "app/settings_by_name.hpp"
#include "app/study_inputs.hpp"
#include "app/trait_choice.hpp"
#include "results/setting_names.hpp"
#include "run/chain.hpp"

namespace tovik {

namespace {

// The limits a run of the chosen sampler relies on.
Limits run_limits(const CommandLine& cl) {
    return choose_sampler(cl).value != SamplerKind::Classic ? Limits::AnyBinomial : Limits::Check;
}

// How the study inputs reach options line `line` (its row's `inputs`).
FromInputs rule_of(int line) { return setting_row(line).inputs; }

// Sets count line `line` from the inputs; an options file that says
// another nonzero value is told of.
void count_from_inputs(OptionLines& lines, int line, int value, std::ostream& err) {
    const auto k = static_cast<std::size_t>(line - 1);
    float& v = lines.value[k];
    if (lines.origin[k] != LineOrigin::Default && v != 0.0f && v != static_cast<float>(value))
        err << "tovik: warning: " << line_origin(lines, line) << ": " << setting_of_line(line).name << " is " << v
            << " here but " << value << " in the inputs; the inputs' count is used" << '\n';
    v = static_cast<float>(value);
    lines.origin[k] = LineOrigin::Inputs;
}

// An options file (or --set) whose binary_trait says otherwise than the
// reading is told of.
void check_binary_line(const OptionLines& lines, const io::TraitReading& r, const TraitLayer& by, std::ostream& err) {
    const bool said_binary = lines.value[19] != 0.0f, binary = r.coding != io::TraitCoding::Quantitative;
    if (lines.origin[19] == LineOrigin::Default || said_binary == binary) return;
    err << "tovik: warning: " << line_origin(lines, 20) << ": binary_trait is " << lines.value[19] << " ("
        << (said_binary ? "binary" : "quantitative") << "), but " << r.path << " is read as "
        << (binary ? "binary" : "quantitative") << " (" << (by.kind == TraitKind::Auto ? "by its values" : by.source)
        << "); the reading is used" << '\n';
}

// The count of a Count line that the inputs hold.
int count_in_inputs(int line, const io::StudyInput& study, int individuals) {
    switch (line) {
        case 1: return individuals;
        case 2: return study.nr_snp;
        case 3: return study.nr_env;
        case 23: return study.nr_adjust;
        default: throw std::logic_error("options line " + std::to_string(line) + " is no count of the inputs");
    }
}

// The inputs' layer, line by line as the rows' `inputs` say.
void inputs_layer(OptionLines& lines, const io::StudyInput& study, int individuals, const TraitLayer& by,
                  std::ostream& err) {
    check_binary_line(lines, study.trait, by, err);
    for (int line = 1; line <= kOptionLines; ++line) {
        const auto k = static_cast<std::size_t>(line - 1);
        switch (rule_of(line)) {
            case FromInputs::No: break;
            case FromInputs::Count:
                count_from_inputs(lines, line, count_in_inputs(line, study, individuals), err);
                break;
            case FromInputs::Trait:
                // The reading decides (a nonzero value that asked for binary is kept).
                if (!study.binary) lines.value[k] = 0.0f;
                else if (lines.value[k] == 0.0f) lines.value[k] = 1.0f;
                break;
            case FromInputs::Unset:
                // Genotype probabilities of the inputs take the place of the
                // missing-genotype file; an options file may still turn them off.
                if (study.missing.empty()) break;
                if (lines.origin[k] == LineOrigin::Default) {
                    lines.value[k] = 1.0f;
                    lines.origin[k] = LineOrigin::Inputs;
                }
                if (lines.value[k] == 0.0f)
                    err << "tovik: warning: " << line_origin(lines, line) << ": the inputs give probabilities for "
                        << study.missing.size()
                        << " missing genotypes, but use_missing_file is 0: they are drawn from the allele "
                           "frequencies instead"
                        << '\n';
                break;
        }
    }
}

// Warnings about a run that cannot mean what it prints.
// `covariates_way`: the options that would use the covariates (covariates_way).
void warn_before_runs(const Settings& set, const OptionLines& lines, const LegacyArguments& la,
                      const std::string& covariates_way, std::ostream& err) {
    for (const std::string& name : la.data_files)
        if (name == "-o" || name == "-m")
            err << "tovik: warning: '" << name << "' is read as a data-file name: " << name << " is an option only "
                << (name == "-o" ? "as the first argument" : "first or right after the -o pair") << '\n';
    if (la.missingfile && set.use_missing_file == 0.0f)
        err << "tovik: warning: " << line_origin(lines, 27) << ": the missing-genotype file " << *la.missingfile
            << " is given with -m but options line 27 is 0, so it is not read" << '\n';
    if (!covariates_way.empty())
        err << "tovik: warning: " << line_origin(lines, 23) << ": the trait is binary (line 20), and the binary model "
            << "does not use the " << set.nr_adjust << " covariate" << (set.nr_adjust == 1 ? "" : "s")
            << ": their coefficients are sampled but never enter the likelihood (the logistic model uses them: use "
            << covariates_way << ")" << '\n';
    if (set.nr_permutations >= 0 && counted_samples(set) == 0 && set.das_burnin >= set.runtime)
        err << "tovik: warning: " << line_origin(lines, 17) << ": the burn-in (" << set.das_burnin
            << ") leaves no counted sample before the run time (" << set.runtime
            << "): the posterior and p-values printed mean nothing" << '\n';
    else if (set.nr_permutations >= 0 && counted_samples(set) == 0)
        err << "tovik: warning: " << line_origin(lines, 18) << ": the sample rate (" << set.sample_rate
            << ") leaves no counted sample after the burn-in (" << set.das_burnin << ") up to the run time ("
            << set.runtime << "): the posterior and p-values printed mean nothing" << '\n';
}

// Classic arguments given with study inputs: only a leading "-o FILE" is
// taken (as the options file).
void check_legacy_with_inputs(const CommandLine& cl, const LegacyArguments& la) {
    const auto o = std::find(la.data_files.begin(), la.data_files.end(), "-o");
    const bool late_o = o != la.data_files.end();
    if ((la.optionfile && (!la.data_files.empty() || la.missingfile)) || late_o) {
        // The first word that was not taken: a long option after "-o FILE",
        // or a late "-o".
        const std::string word = late_o && !la.optionfile ? "-o" : la.missingfile ? "-m" : la.data_files.front();
        const std::string after = la.optionfile ? "-o " + *la.optionfile : cl.legacy.front();
        throw UsageError{"'" + word + "' after '" + after +
                         "' is not read as an option: -o is recognised only as "
                         "the first classic argument (the long options end at the first word without --); "
                         "--options FILE works anywhere among the long options"};
    }
    if (!la.data_files.empty() || la.missingfile)
        throw UsageError{
            "data files and -m cannot be given with --bfile or --vcf (the options file is "
            "--options FILE or -o FILE)"};
}

// Study inputs: defaults or the options file, the inputs, --set.
void resolve_with_inputs(const CommandLine& cl, const SetLayer& given, Console& con, ErrorStream& notes,
                         SettingsInForce& in) {
    check_legacy_with_inputs(cl, in.la);
    const std::optional<std::string> options = cl.options ? cl.options : in.la.optionfile;
    in.set.the_optionfile = options.value_or("default settings");
    in.lines = options ? read_option_lines(*options, con, Reading::Strict) : default_option_lines();
    // --set is applied here, before the inputs, for the lines the reading
    // takes (binary_trait, missing_threshold); on a count it is refused, and
    // the inputs' layer leaves the other lines --set gives as they are.
    apply_lines(given, in.lines);
    check_strictly(in.lines);
    const TraitLayer by = chosen_layer(trait_layers(cl, in.lines));
    in.trait_origin = by.kind == TraitKind::Auto ? "the trait read by its values" : by.source;
    in.study = load_study_inputs(cl, in.lines, by, in.set, con.err, notes);
    const auto& columns = in.set.prepared->columns;
    inputs_layer(in.lines, *in.study, columns.empty() ? 0 : static_cast<int>(columns[0].size()), by, con.err);
    // --prior-only alone samples the prior: no permutation run unless asked
    // (--set permutations, or an options file's count).
    if (cl.prior_only && !options && in.lines.origin[20] == LineOrigin::Default) in.lines.value[20] = 0;
    apply_option_lines(in.lines, in.set, con.err, run_limits(cl));
    // A run that counts no sample gives no answer: refused before any sweep.
    refuse_empty_runs(in.set, in.lines);
    in.la.data_files = {in.set.the_filename};
    for (int line = 1; line <= kOptionLines; ++line)
        in.set.line_from[static_cast<std::size_t>(line - 1)] =
            rule_of(line) == FromInputs::Trait ? by.from : setting_from(in.lines, line);
}

// Data files: the options file, then --set.
void resolve_with_data_files(const CommandLine& cl, const SetLayer& given, Console& con, Resolving purpose,
                             SettingsInForce& in) {
    Settings& set = in.set;
    const LegacyArguments& la = in.la;
    const bool listed_alone = purpose == Resolving::List && !cl.options && cl.legacy.empty();
    // --options reads the file strictly; -o as it always was read.
    if (cl.options) set.the_optionfile = *cl.options;
    else if (la.optionfile) set.the_optionfile = *la.optionfile;
    if (la.missingfile) set.the_missingfile = *la.missingfile;
    if (listed_alone) {
        in.lines = default_option_lines();
    } else {
        in.lines = read_option_lines(set.the_optionfile, con, cl.options ? Reading::Strict : Reading::Written);
    }
    const bool study = !la.data_files.empty();
    // The limits guard a run: where none follows, the file is only read.
    if (!study && purpose == Resolving::Run) {
        in.run = false;
        return;
    }
    apply_lines(given, in.lines);
    if (cl.options) check_strictly(in.lines);
    apply_option_lines(in.lines, set, con.err, study ? run_limits(cl) : Limits::Skip);
    for (int line = 1; line <= kOptionLines; ++line)
        set.line_from[static_cast<std::size_t>(line - 1)] = setting_from(in.lines, line);
}

// range_basis: adjusted by default for a quantitative trait with covariates
// read from study inputs, trait otherwise; then --set. A 0/1 trait's means
// are probabilities and keep the trait's range.
void choose_range_basis(const CommandLine& cl, const SetLayer& given, Settings& set) {
    if (cl.study_inputs() && set.nr_adjust > 0 && set.binary_trait == 0) {
        set.range_basis = RangeBasis::Adjusted;
        set.range_basis_from = "inputs";
    }
    apply_choices(given, set);
    if (set.range_basis == RangeBasis::Adjusted && set.binary_trait != 0)
        throw UsageError{
            "--set range_basis=adjusted needs a quantitative trait: a 0/1 trait's means are "
            "probabilities and keep the trait's range (binary_trait is " +
            std::to_string(set.binary_trait) + ")"};
}

}  // namespace

SettingsInForce resolve_settings(const CommandLine& cl, Console& con, ErrorStream& notes, Resolving purpose) {
    SettingsInForce in;
    in.la = parse_legacy(cl.legacy);
    if (in.la.optionfile && cl.options)
        throw UsageError{"the options file is given twice, with --options and with -o: give it once"};
    const SetLayer given = read_set_layer(cl.sets, cl.study_inputs());
    if (cl.study_inputs()) resolve_with_inputs(cl, given, con, notes, in);
    else resolve_with_data_files(cl, given, con, purpose, in);
    in.set.prior_only = cl.prior_only;
    InputFacts facts;
    facts.binary_trait = in.set.binary_trait != 0;
    facts.covariates = in.set.nr_adjust > 0;
    if (!cl.study_inputs()) in.trait_origin = line_origin(in.lines, 20);
    facts.trait_origin = in.trait_origin;
    in.choice = choose_run(cl, facts);
    in.set.logistic = in.choice.model.value == BinaryModel::Logistic;
    if (purpose == Resolving::Run) {
        const std::string chosen = study_default_note(in.choice);
        if (!chosen.empty()) notes.note("tovik: " + chosen);
        if (cl.study_inputs() && in.set.nr_permutations < 0)
            notes.note("tovik: " + line_origin(in.lines, 21) + ": permutations is " +
                       std::to_string(in.set.nr_permutations) +
                       ": no run is made (the inputs are read and checked and the header printed)");
    }
    choose_range_basis(cl, given, in.set);
    // Where a run follows.
    if (!in.la.data_files.empty())
        warn_before_runs(in.set, in.lines, in.la, covariates_way(cl, in.choice, facts), con.err);
    return in;
}

void list_settings(std::ostream& out, const Settings& set) {
    std::size_t wide = 4;
    for (const std::string& f : set.line_from) wide = std::max(wide, f.size());
    for (const ChoiceSetting& c : choice_settings()) wide = std::max(wide, choice_from(set, c).size());
    const int w = static_cast<int>(wide);
    char row[512];
    std::snprintf(row, sizeof row, "%-20s %4s  %-10s %-*s  %s\n", "name", "line", "value", w, "from", "meaning");
    out << row;
    for (const SettingRow& s : setting_names()) {
        const std::string& from = set.line_from[static_cast<std::size_t>(s.line - 1)];
        std::snprintf(row, sizeof row, "%-20s %4d  %-10s %-*s  %s\n", s.name, s.line,
                      setting_value(set, s.line).c_str(), w, from.c_str(), s.meaning);
        out << row;
    }
    // The settings that are not options lines, with "-" for their line.
    for (const ChoiceSetting& c : choice_settings()) {
        std::snprintf(row, sizeof row, "%-20s %4s  %-10s %-*s  %s\n", c.name, "-", choice_value(set, c).c_str(), w,
                      choice_from(set, c).c_str(), c.meaning);
        out << row;
    }
}

}  // namespace tovik

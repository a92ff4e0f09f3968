#include "app/study_inputs.hpp"

#include <memory>

#include "app/trait_choice.hpp"
#include "results/setting_names.hpp"

namespace tovik {

namespace {
// Sets options line `line` from the inputs; a value given otherwise (an
// options file, --set) that is nonzero and differs is told of.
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
}  // namespace

io::StudyInput load_study_inputs(const CommandLine& cl, OptionLines& lines, Settings& set, std::ostream& err,
                                 ErrorStream& notes) {
    if (!cl.bfile.empty() && !cl.vcf.empty()) throw UsageError{"--bfile and --vcf cannot be given together"};
    io::InputOptions in;
    in.bfile = cl.bfile;
    in.vcf = cl.vcf;
    in.pheno = cl.pheno;
    in.pheno_name = cl.pheno_name;
    in.env = cl.env;
    in.covar = cl.covar;
    in.extract = cl.extract;
    in.env_names = io::split_list(cl.env_names);
    in.covar_names = io::split_list(cl.covar_names);
    in.snps = io::split_list(cl.snps);
    in.gp = cl.gp;
    in.id_delim = cl.id_delim;
    const std::vector<TraitLayer> layers = trait_layers(cl, lines);
    const TraitLayer by = chosen_layer(layers);
    in.binary = forced_coding(*by.kind);
    in.threshold = lines.value[27];
    io::StudyInput study = io::load_study(in);
    for (const std::string& w : study.warnings) err << w << '\n';
    notes.note("tovik: " + trait_note(study.trait, by));
    check_binary_line(lines, study.trait, by, err);

    const int n = study.columns.empty() ? 0 : static_cast<int>(study.columns[0].size());
    count_from_inputs(lines, 1, n, err);
    count_from_inputs(lines, 2, study.nr_snp, err);
    count_from_inputs(lines, 3, study.nr_env, err);
    count_from_inputs(lines, 23, study.nr_adjust, err);
    // The reading decides line 20 (a nonzero value of the file is kept).
    if (!study.binary) lines.value[19] = 0.0f;
    else if (lines.value[19] == 0.0f) lines.value[19] = 1.0f;
    // Genotype probabilities of the inputs take the place of the
    // missing-genotype file; an options file may still turn them off.
    if (!study.missing.empty() && lines.origin[26] == LineOrigin::Default) lines.value[26] = 1.0f;
    if (!study.missing.empty() && lines.value[26] == 0.0f)
        err << "tovik: warning: " << line_origin(lines, 27) << ": the inputs give probabilities for "
            << study.missing.size()
            << " missing genotypes, but use_missing_file is 0: they are drawn from the allele "
               "frequencies instead" << '\n';

    auto prepared = std::make_shared<PreparedStudy>();
    prepared->columns = std::move(study.columns);
    prepared->source = study.label;
    prepared->individual_ids = study.individual_ids;
    prepared->snp_names = study.snp_names;
    prepared->missing.reserve(study.missing.size());
    for (const io::MissingCell& c : study.missing)
        prepared->missing.push_back({c.individual, c.snp, c.p[0], c.p[1], c.p[2]});
    study.columns.clear();
    set.prepared = std::move(prepared);
    set.the_filename = study.label;
    return study;
}

}  // namespace tovik

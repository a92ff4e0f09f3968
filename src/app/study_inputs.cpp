/*
 * Turns the study inputs named on the command line into the study a run works from.
 * load_study_inputs gathers the options into one io::InputOptions, then the sampler choice picks
 * the reader: a packed one for the fast sampler, or io::load_study with its table of floats for
 * the classic one. On both paths the reader's notes and warnings are passed on, the data columns
 * go to set.prepared, and the returned study describes them without holding columns itself.
 */
#include "app/study_inputs.hpp"

#include <memory>

#include "app/run_choice.hpp"
#include "io/packed_study.hpp"

namespace tovik {

namespace {

// The inputs with their genotypes read packed: a light record's columns
// (the trait, the factors, the covariates) and the packed genotypes with
// their missing cells in set.prepared; what the rest reads of the study
// (names, sites, counts, the trait's reading) returned as load_study gives
// it, without columns.
io::StudyInput load_packed_inputs(const io::InputOptions& in, const TraitLayer& by, Settings& set, std::ostream& err,
                                  ErrorStream& notes) {
    auto packed = std::make_shared<io::PackedStudy>(io::load_packed_study(in));
    io::PackedStudy& p = *packed;
    for (const std::string& line : p.filter_notes) notes.note(line);
    for (const std::string& w : p.warnings) err << w << '\n';
    notes.note("tovik: " + trait_note(p.reading, by));

    io::StudyInput study;
    // Names that both the returned study and set.prepared need are copied here, since the packed
    // record's own strings are moved away further down. What only the study needs is moved at
    // once; the warnings may go because they were printed above.
    study.label = p.label;
    study.nr_snp = static_cast<int>(p.snps());
    study.nr_env = static_cast<int>(p.factors.size());
    study.nr_adjust = static_cast<int>(p.covariates.size());
    study.missing = p.missing;
    study.cells_called = p.cells_called;
    study.cells_fixed_by_gp = p.cells_fixed_by_gp;
    study.individual_ids = p.individual_ids;
    study.snp_names = p.snp_names;
    study.env_names = std::move(p.env_names);
    study.covar_names = p.covar_names;
    study.snp_sites = std::move(p.snp_sites);
    study.warnings = std::move(p.warnings);
    study.binary = p.binary;
    study.trait = p.reading;
    study.dropped_individuals = p.dropped_individuals;

    auto prepared = std::make_shared<PreparedStudy>();
    // The column order is trait, factors, covariates: with 2 factors and 3 covariates, column 0 is
    // the trait, 1 and 2 the factors, 3 to 5 the covariates.
    prepared->columns.push_back(std::move(p.trait));
    for (auto& f : p.factors) prepared->columns.push_back(std::move(f));
    for (auto& c : p.covariates) prepared->columns.push_back(std::move(c));
    // The fast study sorts the factors from the record itself.
    std::vector<std::vector<float>>().swap(p.factors);
    // Swapping with an empty vector gives the memory back, which clear() need not do; the record
    // lives on inside set.prepared, so its leftovers would too.
    std::vector<std::vector<float>>().swap(p.covariates);
    std::vector<std::vector<int>>().swap(p.factor_order);
    prepared->source = p.label;
    prepared->individual_ids = std::move(p.individual_ids);
    prepared->snp_names = std::move(p.snp_names);
    prepared->covariate_names = std::move(p.covar_names);
    // The record itself stays where it is and only its ownership passes on, so this comes after
    // the last move out of p.
    prepared->packed = std::move(packed);
    set.prepared = std::move(prepared);
    set.the_filename = study.label;
    return study;
}

}  // namespace

io::StudyInput load_study_inputs(const CommandLine& cl, const OptionLines& lines, const TraitLayer& by, Settings& set,
                                 std::ostream& err, ErrorStream& notes) {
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
    // `by` must hold a kind, as the layer from chosen_layer does.
    in.binary = forced_coding(*by.kind);
    in.threshold = lines.value[27];
    in.filters = cl.filters;
    // The fast sampler reads the genotypes packed: no table of floats.
    if (choose_sampler(cl).value != SamplerKind::Classic) return load_packed_inputs(in, by, set, err, notes);
    io::StudyInput study = io::load_study(in);
    for (const std::string& line : study.filter_notes) notes.note(line);
    for (const std::string& w : study.warnings) err << w << '\n';
    notes.note("tovik: " + trait_note(study.trait, by));

    auto prepared = std::make_shared<PreparedStudy>();
    prepared->columns = std::move(study.columns);
    prepared->source = study.label;
    prepared->individual_ids = study.individual_ids;
    prepared->snp_names = study.snp_names;
    prepared->covariate_names = study.covar_names;
    prepared->missing.reserve(study.missing.size());
    for (const io::MissingCell& c : study.missing)
        prepared->missing.push_back({c.individual, c.snp, c.p[0], c.p[1], c.p[2]});
    // A moved-from vector has no promised contents; clearing it makes the returned study surely
    // empty of columns.
    study.columns.clear();
    set.prepared = std::move(prepared);
    set.the_filename = study.label;
    return study;
}

}  // namespace tovik

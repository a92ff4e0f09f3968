#include "app/study_inputs.hpp"

#include <memory>

#include "results/setting_names.hpp"

namespace tovik {

namespace {
// Sets options line `line` from the inputs; an options file that gave
// another nonzero value is told of it.
void count_from_inputs(OptionLines& lines, bool from_file, const std::string& file, int line, int value,
                       std::ostream& err) {
    float& v = lines.value[static_cast<std::size_t>(line - 1)];
    if (from_file && v != 0.0f && v != static_cast<float>(value))
        err << "tovik: warning: " << file << ":" << line << ": " << setting_of_line(line).name
            << " is " << v << " here but " << value << " in the inputs; the inputs' count is used" << '\n';
    v = static_cast<float>(value);
}
}  // namespace

io::StudyInput load_study_inputs(const CommandLine& cl, OptionLines& lines, Settings& set, std::ostream& err) {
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
    in.binary = cl.binary || lines.value[19] != 0.0f ? 1 : -1;
    in.threshold = lines.value[27];
    io::StudyInput study = io::load_study(in);
    for (const std::string& w : study.warnings) err << w << '\n';

    const bool from_file = set.the_optionfile != "default settings";
    const std::string& file = set.the_optionfile;
    const int n = study.columns.empty() ? 0 : static_cast<int>(study.columns[0].size());
    count_from_inputs(lines, from_file, file, 1, n, err);
    count_from_inputs(lines, from_file, file, 2, study.nr_snp, err);
    count_from_inputs(lines, from_file, file, 3, study.nr_env, err);
    count_from_inputs(lines, from_file, file, 23, study.nr_adjust, err);
    if (study.binary) lines.value[19] = 1.0f;
    // Genotype probabilities of the inputs take the place of the
    // missing-genotype file; an options file may still turn them off.
    if (!study.missing.empty() && !from_file) lines.value[26] = 1.0f;
    if (!study.missing.empty() && lines.value[26] == 0.0f)
        err << "tovik: warning: " << file << ":27: the inputs give probabilities for " << study.missing.size()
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

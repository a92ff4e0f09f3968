#include "app/study_inputs.hpp"

#include <memory>

namespace tovik {

io::StudyInput load_study_inputs(const CommandLine& cl, const OptionLines& lines, const TraitLayer& by,
                                 Settings& set, std::ostream& err, ErrorStream& notes) {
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
    in.binary = forced_coding(*by.kind);
    in.threshold = lines.value[27];
    io::StudyInput study = io::load_study(in);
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
    study.columns.clear();
    set.prepared = std::move(prepared);
    set.the_filename = study.label;
    return study;
}

}  // namespace tovik

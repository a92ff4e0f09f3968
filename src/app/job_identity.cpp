/*
 * Builds the list of named values that identifies a job to its checkpoint. Sampler, options and
 * settings go in as text, input files as hashes of their contents. Study inputs and plain data
 * files then take separate branches, so the entries depend on the kind of input. What is added
 * here decides which changes make a different job, so an option that alters the results belongs in
 * it.
 */
#include "app/job_identity.hpp"

#include "results/setting_names.hpp"

namespace tovik {

JobIdentity job_identity(const CommandLine& cl, const SettingsInForce& in, const JobSettings& job) {
    JobIdentity id;
    // The classic sampler is tested first: informed tells two jobs apart only when the sampler is
    // another one.
    id.add("the sampler", job.sampler == JobSettings::Sampler::classic ? "classic"
                          : job.informed                               ? "informed"
                                                                       : "fast");
    // Added only above 1, so a job without tempering has no such entry at all.
    if (job.tempering > 1) id.add("--tempering", std::to_string(job.tempering));
    id.add("--model", in.set.logistic ? "logistic" : "bernoulli");
    id.add("--chains", std::to_string(job.chains));
    id.add("--permute", scheme_name(job.permute));
    id.add("--prior-only", in.set.prior_only ? "yes" : "no");
    id.add("setting range_basis", in.set.range_basis == RangeBasis::Adjusted ? "adjusted" : "trait");
    for (const SettingRow& s : setting_names())
        id.add(std::string("setting ") + s.name + " (line " + std::to_string(s.line) + ")",
               setting_value(in.set, s.line));
    const auto contents = [&](const std::string& what, const std::string& path) {
        id.add("the contents of " + what, file_hash(path));
    };
    // The names of columns and SNPs below go in even when empty, unlike the files, which are
    // hashed only where a path was given.
    if (cl.study_inputs()) {
        // The option holds a prefix; the three files it stands for are hashed one by one, so a
        // change in any of them shows.
        if (!cl.bfile.empty())
            for (const char* ext : {".bed", ".bim", ".fam"}) contents(std::string("--bfile ") + ext, cl.bfile + ext);
        if (!cl.vcf.empty()) contents("--vcf", cl.vcf);
        for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--pheno", cl.pheno},
                                           {"--env", cl.env},
                                           {"--covar", cl.covar},
                                           {"--extract", cl.extract}})
            if (!path.empty()) contents(option, path);
        id.add("--pheno-name", cl.pheno_name);
        id.add("--env-name", cl.env_names);
        id.add("--covar-name", cl.covar_names);
        id.add("--snps", cl.snps);
        // binary wins over a given trait type; with neither, the entry is kept with an empty
        // value.
        id.add("--trait", cl.binary ? "binary" : cl.trait ? option_word("--trait", static_cast<int>(*cl.trait)) : "");
        id.add("--gp", cl.gp ? "yes" : "no");
        // The count form of the string constructor gives an empty text for a zero delimiter and
        // one character otherwise, so no NUL gets into the identity.
        id.add("--id-delim", std::string(cl.id_delim ? 1 : 0, cl.id_delim));
        // The filters, where given (a job without them keeps its identity).
        const io::StudyFilters& f = cl.filters;
        if (!f.keep.empty()) contents("--keep", f.keep);
        if (!f.remove.empty()) contents("--remove", f.remove);
        if (f.region()) id.add("--chr", f.region_text());
        for (const auto& [option, t] : {std::pair<const char*, const io::Threshold&>{"--mind", f.mind},
                                        {"--geno", f.geno},
                                        {"--hwe", f.hwe},
                                        {"--maf", f.maf}})
            if (t.given()) id.add(option, t.text);
    } else {
        id.add("the number of data files", std::to_string(in.la.data_files.size()));
        // Files are labelled by position and hashed by content: a renamed file leaves the identity
        // as it was, while two different files in swapped order change it.
        for (std::size_t f = 0; f < in.la.data_files.size(); ++f)
            contents("data file " + std::to_string(f + 1), in.la.data_files[f]);
        if (in.set.use_missing_file != 0.0f) contents("the missing-genotype file", in.set.the_missingfile);
    }
    return id;
}

}  // namespace tovik

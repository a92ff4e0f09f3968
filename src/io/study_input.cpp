/*
 * Joins one genotype file with its trait, factor and covariate tables into columns that hold one
 * value per individual. read_matched_study does the shared work: it reads the genotypes, then the
 * tables, applies the filters, looks the remaining samples up in the tables and keeps those with
 * complete values. The genotype block is not cut down to the individuals kept; `kept` translates
 * its sample numbers into rows of the study, and load_study, kept_missing_cells and
 * kept_cells_fixed_by_gp go through it. load_study then puts the genotype columns between the
 * trait and the factors.
 */
#include "io/study_input.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>

#include "io/genotype_block.hpp"
#include "io/plink.hpp"
#include "io/snp_choice.hpp"
#include "io/study_filters.hpp"
#include "io/study_matching.hpp"
#include "io/table.hpp"
#include "io/trait_coding.hpp"
#include "util/console.hpp"
#ifdef TOVIK_HAVE_HTSLIB
#include "io/vcf/vcf_reader.hpp"
#endif

namespace tovik::io {

namespace {

// Runs before any file is opened. The first two tests leave exactly one of bfile and vcf set,
// which read_genotypes relies on when it looks at bfile alone; the third ensures that a trait
// comes either from --pheno or from the .fam file.
void check_options(const InputOptions& o) {
    if (!o.bfile.empty() && !o.vcf.empty()) throw UserError{"give the genotypes either with --bfile or with --vcf"};
    if (o.bfile.empty() && o.vcf.empty()) throw UserError{"no genotypes: give --bfile PREFIX or --vcf FILE"};
    if (!o.vcf.empty() && o.pheno.empty())
        throw UserError{o.vcf + ": a VCF holds no trait: give the trait table with --pheno FILE"};
    if (o.gp && o.vcf.empty()) throw UserError{"--gp reads genotype probabilities of a VCF and needs --vcf"};
    if (o.id_delim != 0 && o.vcf.empty()) throw UserError{"--id-delim splits VCF sample names and needs --vcf"};
    if (!o.pheno_name.empty() && o.pheno.empty()) throw UserError{"--pheno-name needs --pheno FILE"};
    if (!o.env_names.empty() && o.env.empty()) throw UserError{"--env-name needs --env FILE"};
    if (!o.covar_names.empty() && o.covar.empty()) throw UserError{"--covar-name needs --covar FILE"};
}

// fam_trait is set only for PLINK files without --pheno; left empty, it tells read_matched_study
// to read the trait from the --pheno table.
GenotypeBlock read_genotypes(const InputOptions& o, const SnpChoice& choice, std::optional<Table>& fam_trait,
                             GenotypeLayout layout) {
    if (!o.bfile.empty()) {
        PlinkStudy p = read_plink(o.bfile, choice, o.pheno.empty(), layout);
        if (o.pheno.empty()) fam_trait = std::move(p.fam_trait);
        // A plain return does not move a member of a local object, so without std::move the whole
        // block would be copied.
        return std::move(p.block);
    }
#ifdef TOVIK_HAVE_HTSLIB
    return read_vcf(o.vcf, choice, o.gp, o.threshold, layout);
#else
    throw UserError{o.vcf +
                    ": tovik was built without VCF support (htslib was not found at build time); install "
                    "libhts-dev and rebuild, or convert the file with plink --make-bed"};
#endif
}

// A table in use and the row of each genotype sample in it (-1: absent).
struct Source {
    // Not owned: the tables are locals of read_matched_study and must outlive its sources.
    const Table* table;
    std::vector<int> rows;
    int absent = 0;
};

// The rows run parallel to block.samples, so a Source no longer fits once a filter has removed
// samples; match after the filters.
Source match(const Table& t, const GenotypeBlock& block) {
    Source s{&t, std::vector<int>(block.samples.size(), -1)};
    for (std::size_t i = 0; i < block.samples.size(); ++i) {
        s.rows[i] = t.row(block.samples[i]);
        s.absent += s.rows[i] < 0;
    }
    return s;
}

// --id-delim C: the sample name FID<C>IID as the key "FID IID".
void split_sample_names(GenotypeBlock& block, char delim) {
    for (std::string& name : block.samples) {
        // Only the first delimiter counts: with '_', "F1_I_2" becomes "F1 I_2". A first delimiter
        // at either end would leave an empty FID or IID and is refused like a missing one.
        const std::size_t at = name.find(delim);
        if (at == std::string::npos || at == 0 || at + 1 == name.size())
            throw UserError{block.label + ": the sample name '" + name + "' does not split at its first '" + delim +
                            "' into an FID and an IID (--id-delim " + delim + ")"};
        // FID, one blank, IID is the form key_of in table.cpp builds, so the names can be looked
        // up as they stand.
        name[at] = ' ';
    }
}

// A table that holds none of the genotype file's individuals: most often
// the IDs are written differently, so show a few of either side.
[[noreturn]] void fail_no_match(const Table& t, const GenotypeBlock& block, const InputOptions& o) {
    // `all` is the full count, so 2 IDs shown of 500 end in ", ..."; a table with a header and no
    // rows reads "no individual".
    auto quoted = [](const std::vector<std::string>& ids, std::size_t all) {
        std::string s;
        for (const std::string& id : ids) s += (s.empty() ? "'" : ", '") + id + "'";
        return ids.empty() ? std::string("no individual") : all > ids.size() ? s + ", ..." : s;
    };
    const std::size_t few = 2;
    std::vector<std::string> samples(block.samples.begin(),
                                     block.samples.begin() +
                                         static_cast<std::ptrdiff_t>(std::min(few, block.samples.size())));
    std::ostringstream msg;
    msg << block.label << ": no individual of the genotype file is in " << t.path << ": the genotype file has "
        << quoted(samples, block.samples.size()) << ", the table " << quoted(first_keys(t, few), t.lines.size());
    if (!o.bfile.empty()) msg << " (matched by FID and IID)";
    else if (o.id_delim != 0)
        msg << " (matched by FID and IID, the sample names split at their first '" << o.id_delim << "' by --id-delim)";
    else
        msg << " (VCF samples are matched to the IID alone; --id-delim C splits names such as FID_IID at the "
               "first C into FID and IID)";
    throw UserError{msg.str()};
}

// PLINK's exact test counts the controls of a case/control trait (as the
// trait is read), and every individual of any other trait.
HweSamples hwe_samples(const Table& trait, const GenotypeBlock& block, const std::vector<char>& alive,
                       const InputOptions& o) {
    // Samples already filtered out keep row -1, as do those the trait table lacks, so their values
    // have no part in choosing the coding. alive must run parallel to block.samples.
    std::vector<int> rows(alive.size(), -1);
    for (std::size_t i = 0; i < alive.size(); ++i)
        if (alive[i]) rows[i] = trait.row(block.samples[i]);
    const TraitCoding coding = trait_coding(trait, rows, o.binary);
    HweSamples out{alive, ""};
    std::int64_t count = 0;
    if (coding == TraitCoding::Quantitative) {
        count = std::count(alive.begin(), alive.end(), 1);
        out.which = "the " + with_thousands(count) + " individuals";
        return out;
    }
    for (std::size_t i = 0; i < alive.size(); ++i) {
        const int r = rows[i];
        // A missing trait is NaN, which equals nothing, so it is not counted as a control. The
        // test of r comes first because r is used as an index.
        out.samples[i] = r >= 0 && coded_trait(trait.values[0][static_cast<std::size_t>(r)], coding) == 0.0f;
        count += out.samples[i];
    }
    out.which = "the " + with_thousands(count) + " controls";
    return out;
}

}  // namespace

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Empty pieces are dropped by the test end > pos. For "a,b,,c" the pieces start at 0, 2, 4 and
    // 5; the one at 4 is empty, and after "c" pos is 7, past the size of 6, which ends the loop.
    // An empty text gives an empty list.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

bool vcf_supported() {
#ifdef TOVIK_HAVE_HTSLIB
    return true;
#else
    return false;
#endif
}

// The steps depend on their order. Sample names are split before anything is matched by them; the
// tables are read before the filters, because the --hwe choice needs the trait; and rows are
// looked up after the filters, because those remove samples from the block.
MatchedStudy read_matched_study(const InputOptions& o, GenotypeLayout layout) {
    check_options(o);
    SnpChoice choice = read_snp_choice(o.extract, o.snps);
    // Points into the caller's options, so choice must not outlive this call.
    if (o.filters.any()) choice.filters = &o.filters;
    std::optional<Table> fam_trait;
    const Key key = o.bfile.empty() && o.id_delim == 0 ? Key::Iid : Key::FidIid;
    MatchedStudy m;
    m.block = read_genotypes(o, choice, fam_trait, layout);
    GenotypeBlock& block = m.block;
    if (o.id_delim != 0) split_sample_names(block, o.id_delim);
    StudyInput& in = m.in;
    in.label = block.label;
    in.warnings = block.warnings;
    check_snp_choice(choice, block, in.warnings, o.filters.any());
    note_region(block, o.filters, in.filter_notes);
    // Without this test an empty genotype file would fail further down as a mismatch of IDs, since
    // 0 absent of 0 samples equals n.
    if (block.samples.empty()) throw UserError{block.label + ": the genotype file holds no individual"};

    // At most one column name is passed, and first_only takes the first column when there is none,
    // so the trait is values[0] from here on.
    const Table trait = fam_trait ? std::move(*fam_trait)
                                  : read_table(o.pheno, kPhenotypeTable,
                                               o.pheno_name.empty() ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{o.pheno_name},
                                               true, key);
    std::optional<Table> env, covar;
    if (!o.env.empty()) env = read_table(o.env, kFactorTable, o.env_names, false, key);
    if (!o.covar.empty()) covar = read_table(o.covar, kCovariateTable, o.covar_names, false, key);
    if (o.filters.any()) {
        filter_sample_lists(block, o.filters, key, in.filter_notes);
        const auto tested = [&](const std::vector<char>& alive) { return hwe_samples(trait, block, alive, o); };
        filter_by_genotypes(block, o.filters, tested, in.filter_notes);
        warn_many_snps(choice, block, in.warnings);
    }
    // Taken after the filters: the rows of the sources and `kept` have this length.
    const std::size_t n = block.samples.size();

    // The trait must stay first: sources[0] is the table that gets coded, and the order trait,
    // factors, covariates becomes the order of the columns.
    std::vector<Source> sources{match(trait, block)};
    if (env) sources.push_back(match(*env, block));
    if (covar) sources.push_back(match(*covar, block));
    // A table that misses every sample stops the run here; one that misses only some leads to the
    // warning below.
    for (const Source& s : sources)
        if (s.absent == static_cast<int>(n)) fail_no_match(*s.table, block, o);
    const TraitCoding coding = trait_coding(trait, sources[0].rows, o.binary);
    in.binary = coding != TraitCoding::Quantitative;
    in.trait.path = trait.path;
    if (!o.pheno.empty()) in.trait.column = trait.names[0];
    in.trait.coding = coding;
    // Also true when the quantitative reading was forced on values that detection would code.
    // Values 1 and 2 with binary = 0 are quantitative here but coded with -1, so codable is true;
    // 1.5 and 3 are quantitative both times, so it is false.
    in.trait.codable = coding != TraitCoding::Quantitative || trait_coding(trait, sources[0].rows, -1) != coding;
    for (const int r : sources[0].rows)
        in.trait.missing +=
            r >= 0 && Table::is_missing(coded_trait(trait.values[0][static_cast<std::size_t>(r)], coding));

    in.nr_snp = static_cast<int>(block.snp_names.size());
    in.nr_env = env ? static_cast<int>(env->names.size()) : 0;
    in.nr_adjust = covar ? static_cast<int>(covar->names.size()) : 0;
    in.snp_names = block.snp_names;
    in.snp_sites = block.snp_sites;
    if (env) in.env_names = env->names;
    if (covar) in.covar_names = covar->names;
    // No room for the SNPs yet: load_study inserts their columns after the trait.
    in.columns.resize(static_cast<std::size_t>(1 + in.nr_env + in.nr_adjust));
    for (auto& col : in.columns) col.reserve(n);

    // Individuals in genotype-file order; `kept` maps a sample to its row.
    std::vector<int>& kept = m.kept;
    kept.assign(n, -1);
    int with_missing = 0;
    const std::string* first_left_out = nullptr;
    std::vector<float> row;
    for (std::size_t i = 0; i < n; ++i) {
        row.clear();
        bool absent = false, missing = false;
        for (const Source& s : sources) {
            const int r = s.rows[i];
            absent |= r < 0;
            // An individual absent from one table is dropped whatever the others hold, so the row
            // may stay incomplete.
            if (absent) continue;
            for (const auto& values : s.table->values) {
                float v = values[static_cast<std::size_t>(r)];
                // Only the trait is coded. The comparison is by address, so s has to be a
                // reference into sources, not a copy. Coding comes before the missing test because
                // it can turn a written value into a missing one.
                if (&s == &sources[0]) v = coded_trait(v, coding);
                missing |= Table::is_missing(v);
                row.push_back(v);
            }
        }
        if (absent || missing) {
            // Counts only individuals that were found in all tables; the absent ones are already
            // in the counts of their sources.
            with_missing += !absent;
            if (!first_left_out) first_left_out = &block.samples[i];
            continue;
        }
        // The size before the push is the new row number, so kept rises in sample order: with the
        // second of three samples dropped it is 0, -1, 1.
        kept[i] = static_cast<int>(in.individual_ids.size());
        in.individual_ids.push_back(block.samples[i]);
        in.columns[0].push_back(row[0]);
        for (std::size_t c = 1; c < row.size(); ++c) in.columns[c].push_back(row[c]);
    }
    in.dropped_individuals = static_cast<int>(n - in.individual_ids.size());
    for (const float y : in.columns[0]) {
        in.trait.cases += in.binary && y == 1.0f;
        in.trait.controls += in.binary && y == 0.0f;
        // values is still 0 at the first individual, which then sets both ends of the range. For
        // 3, 1, 5 low goes 3, 1, 1 and high 3, 3, 5.
        in.trait.low = in.trait.values == 0 ? y : std::min(in.trait.low, y);
        in.trait.high = in.trait.values == 0 ? y : std::max(in.trait.high, y);
        ++in.trait.values;
    }

    if (in.dropped_individuals > 0) {
        std::ostringstream why;
        const char* sep = "";
        // The reasons can add up to more than the individuals dropped: one absent from two tables
        // is counted under both.
        for (const Source& s : sources) {
            if (s.absent == 0) continue;
            why << sep << s.absent << " not in " << s.table->path;
            sep = ", ";
        }
        if (with_missing > 0) why << sep << with_missing << " with a missing trait, factor or covariate value";
        std::ostringstream msg;
        if (in.individual_ids.empty()) {
            msg << block.label << ": no individual is left: " << why.str();
            throw UserError{msg.str()};
        }
        msg << "tovik: warning: " << block.label << ": " << in.dropped_individuals << " of the " << n
            << " individuals are left out (" << why.str() << "; the first: " << *first_left_out << ")";
        in.warnings.push_back(msg.str());
    }
    // Comes last because the counts cover only the individuals kept: if every case lacks a
    // covariate, cases is 0 here although the trait table names some.
    check_both_classes(in.trait);
    return m;
}

std::vector<MissingCell> kept_missing_cells(const MatchedStudy& m) {
    std::vector<MissingCell> out;
    for (MissingCell cell : m.block.missing) {
        // Only the individual is renumbered; SNP numbers are the same in block and study. With
        // kept 0, -1, 1 a cell of sample 2 moves to individual 1, and one of sample 1 is left out.
        cell.individual = m.kept[static_cast<std::size_t>(cell.individual)];
        if (cell.individual >= 0) out.push_back(cell);
    }
    // In the order of the missing-genotype file: by individual, then SNP.
    std::sort(out.begin(), out.end(), [](const MissingCell& a, const MissingCell& b) {
        return a.individual != b.individual ? a.individual < b.individual : a.snp < b.snp;
    });
    return out;
}

std::int64_t kept_cells_fixed_by_gp(const MatchedStudy& m) {
    std::int64_t fixed = 0;
    // Bounded by fixed_by_gp itself, so an empty one gives 0.
    for (std::size_t i = 0; i < m.block.fixed_by_gp.size(); ++i)
        if (m.kept[i] >= 0) fixed += m.block.fixed_by_gp[i];
    return fixed;
}

StudyInput load_study(const InputOptions& o) {
    MatchedStudy m = read_matched_study(o, GenotypeLayout::Codes);
    StudyInput& in = m.in;
    const std::size_t n = m.kept.size();
    std::vector<std::vector<float>> genotypes(static_cast<std::size_t>(in.nr_snp));
    for (int s = 0; s < in.nr_snp; ++s) {
        const auto& codes = m.block.codes[static_cast<std::size_t>(s)];
        auto& col = genotypes[static_cast<std::size_t>(s)];
        col.reserve(in.individual_ids.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (m.kept[i] < 0) continue;
            col.push_back(static_cast<float>(codes[i]));
            // Code 0 is missing. Cells fixed by GP are counted here too and taken off again below:
            // 1,000 codes other than 0 with 40 fixed leave 960 called.
            in.cells_called += codes[i] != 0;
        }
    }
    // Position 1 is right after the trait, so factors and covariates shift back by nr_snp. The
    // move iterators hand over the columns without copying their values.
    in.columns.insert(in.columns.begin() + 1, std::make_move_iterator(genotypes.begin()),
                      std::make_move_iterator(genotypes.end()));
    in.cells_fixed_by_gp = kept_cells_fixed_by_gp(m);
    in.cells_called -= in.cells_fixed_by_gp;
    in.missing = kept_missing_cells(m);
    // `in` is a reference into m, so a plain return would copy all columns.
    return std::move(in);
}

}  // namespace tovik::io

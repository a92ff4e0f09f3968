/*
 * Turns what the runs of a job report into result tables. The chains of run 0 stream their samples
 * into recorders of their own; finish_run0() merges these, appends their traces and writes the
 * rows that need no permutation run. Later runs add posterior rows and are compared with run 0's
 * shares, so run 0 of a file has to be reported before them. close() writes what depends on the
 * whole job, and commit() then renames the tables together. The recorders' map and the warnings
 * are shared between threads under mutex_; the per-file summaries have no lock.
 */
#include "results/collector.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>

#include "results/answer_line.hpp"
#include "results/credible_sets.hpp"
#include "results/model_tables.hpp"
#include "results/run_log.hpp"
#include "results/trace_rows.hpp"
#include "results/tsv.hpp"
#include "run/streams.hpp"
#include "stats/permutation_p.hpp"
#include "util/console.hpp"

namespace tovik {

namespace {

// A row of posterior.tsv: one number of risk sets in one run.
struct PosteriorRow {
    int file_index;
    // The references here and below borrow from the caller, so a row must not outlive the call
    // that prints it.
    const StudyInfo& study;
    int run;
    const RiskSetTally& tally;
    // Also the index into the tally's `with` and `without`, so it has to be below their size.
    std::size_t sets;
    float with, without;  // the shares, as standard output prints them
};
// The header line and the rows are both made from this table, so a column added or moved here
// changes in both together.
constexpr TsvColumn<PosteriorRow> kPosteriorColumns[] = {
    {"file_index", [](TsvLine& l, const PosteriorRow& r) { l.integer(r.file_index); }},
    {"file", [](TsvLine& l, const PosteriorRow& r) { l.text(r.study.name); }},
    {"run", [](TsvLine& l, const PosteriorRow& r) { l.integer(r.run); }},
    {"risk_sets", [](TsvLine& l, const PosteriorRow& r) { l.integer(static_cast<std::int64_t>(r.sets)); }},
    {"samples", [](TsvLine& l, const PosteriorRow& r) { l.integer(r.tally.counted); }},
    {"count", [](TsvLine& l, const PosteriorRow& r) { l.integer(r.tally.with[r.sets]); }},
    {"count_nonempty", [](TsvLine& l, const PosteriorRow& r) { l.integer(r.tally.without[r.sets]); }},
    // No counted sample: no share to give.
    {"p",
     [](TsvLine& l, const PosteriorRow& r) {
         if (r.tally.counted > 0) l.printed(r.with);
         else l.na();
     }},
    {"p_nonempty",
     [](TsvLine& l, const PosteriorRow& r) {
         if (r.tally.counted > 0) l.printed(r.without);
         else l.na();
     }},
};

// A row of individuals.tsv: one individual's share of samples in a risk set.
struct IndividualRow {
    int file_index;
    const StudyInfo& study;
    // Counted from 0; the table prints i + 1.
    std::size_t i;
    // Summed over the chains of run 0: `in_set` of `samples` counted samples have the individual
    // in a risk set.
    std::int64_t in_set, samples;
};
constexpr TsvColumn<IndividualRow> kIndividualColumns[] = {
    {"file_index", [](TsvLine& l, const IndividualRow& r) { l.integer(r.file_index); }},
    {"file", [](TsvLine& l, const IndividualRow& r) { l.text(r.study.name); }},
    {"individual", [](TsvLine& l, const IndividualRow& r) { l.integer(static_cast<std::int64_t>(r.i + 1)); }},
    {"FID",
     [](TsvLine& l, const IndividualRow& r) {
         // The list of IDs may be shorter than the number of individuals, or empty; the row is
         // still written, with NA for FID and IID.
         if (r.i < r.study.individual_ids.size()) l.text(r.study.individual_ids[r.i].fid);
         else l.na();
     }},
    {"IID",
     [](TsvLine& l, const IndividualRow& r) {
         if (r.i < r.study.individual_ids.size()) l.text(r.study.individual_ids[r.i].iid);
         else l.na();
     }},
    {"in_risk_set",
     [](TsvLine& l, const IndividualRow& r) {
         // With 80 of 200 samples the share is 0.4; with no counted sample the division would be 0
         // / 0, hence NA.
         if (r.samples > 0) l.number(static_cast<double>(r.in_set) / static_cast<double>(r.samples));
         else l.na();
     }},
};

}  // namespace

// The observer of one chain of a run 0: its trace rows and its tally.
class ResultsCollector::ChainRecorder : public SampleObserver {
public:
    // `adjust_columns` is the job's widest covariate count rather than this study's, since the
    // spools of different studies end up in one trace table under one header.
    ChainRecorder(AtomicFile spool, int file_index, int chain, int adjust_columns, const ResultsLimits& limits,
                  std::uint64_t seed, std::int64_t nr_samples)
        : trace(std::move(spool), file_index, chain, adjust_columns), tally(limits, seed), batches(nr_samples) {}

    // The trace takes each sample, counted or not, while the tallies below take only the counted
    // ones. The members are counted once and shared by the trace and the tallies.
    void sample(const ChainSample& m, int t, bool counted) override {
        const SlotCounts members = count_members(m);
        trace.add(m, t, counted, members);
        if (!counted) return;
        tally.add(m, members);
        batches.add(m, members);
        credible.add(m, members);
        // Each individual's count of samples in a risk set (which then
        // holds it, so is not empty).
        if (in_set.empty()) in_set.assign(static_cast<std::size_t>(m.nr_individuals), 0);
        // A positive entry is the number of a risk set and 0 means none, so risksets 0, 2, 1 for
        // three individuals add 0, 1, 1: which set it is makes no difference.
        for (std::size_t i = 0; i < in_set.size(); ++i) in_set[i] += m.riskset[i] > 0 ? 1 : 0;
        ++samples;
    }

    // The fields go out in the order load() reads them back; a change to one needs the same change
    // in the other.
    void save(ByteWriter& w) {
        trace.save(w);
        tally.save(w);
        batches.save(w);
        credible.save(w);
        w.put_vector(in_set);
        w.put(samples);
    }
    void load(ByteReader& r) {
        trace.load(r);
        tally.load(r);
        batches.load(r);
        credible.load(r);
        // A state saved before the first counted sample holds an empty vector; it stays empty
        // here, and sample() sizes it when a counted sample comes.
        in_set = r.get_vector<std::int64_t>();
        samples = r.get<std::int64_t>();
    }

    TraceRows trace;
    ModelTally tally;
    InclusionBatches batches;
    CredibleTally credible;
    // Empty until the first counted sample, so readers must check its size before indexing by
    // individual.
    std::vector<std::int64_t> in_set;
    std::int64_t samples = 0;
};

// files_ takes its size from studies_, not from the parameter, which has been moved from by then;
// this relies on studies_ being declared before files_.
ResultsCollector::ResultsCollector(std::string prefix, const Settings& set, RunInfo run, std::vector<StudyInfo> studies,
                                   ResultsLimits limits, TempFiles* temps)
    : prefix_(std::move(prefix)), set_(set), run_(std::move(run)), studies_(std::move(studies)), limits_(limits),
      temps_(temps), files_(studies_.size()) {
    // The trace table has one set of columns for the whole job: studies with 2 and 5 covariates
    // give 5.
    for (const StudyInfo& s : studies_) trace_adjust_columns_ = std::max(trace_adjust_columns_, s.covariates);
    // With an error code an unreadable working directory gives NA in the log instead of an
    // exception that would stop the job.
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    working_directory_ = ec ? "NA" : cwd.string();
}

ResultsCollector::~ResultsCollector() {
    // The spools first; every AtomicFile removes its own temporary.
    chains_.clear();
}

// May be called again without effect, as close() does. started_ is set only at the end, so a start
// that threw does not count as done.
void ResultsCollector::start() {
    if (started_) return;
    // A prefix such as "results/" would leave bare names like "results/.log", so it is refused
    // before a file is created.
    if (prefix_.empty() || prefix_.back() == '/')
        throw UserError{"--out '" + prefix_ + "': give a prefix for the file names, such as results/run1"};
    // Two clocks: the system clock gives the log its start time, the steady clock the elapsed
    // seconds, which a change of the system time must not distort.
    start_time_ = std::chrono::system_clock::now();
    start_steady_ = std::chrono::steady_clock::now();
    const auto open = [&](const char* suffix) { return AtomicFile(path(suffix), "", temps_); };
    summary_ = open(".summary.tsv");
    posterior_ = open(".posterior.tsv");
    inclusion_ = open(".inclusion.tsv");
    pairs_ = open(".pairs.tsv");
    risksets_ = open(".risksets.tsv");
    trace_ = open(".trace.tsv");
    individuals_ = open(".individuals.tsv");
    log_ = open(".log");
    credible_ = open(".credible.tsv");
    credible_.write(credible_header());
    individuals_.write(columns_header(kIndividualColumns));
    posterior_.write(columns_header(kPosteriorColumns));
    inclusion_.write(inclusion_header());
    pairs_.write(pairs_header());
    risksets_.write(risksets_header());
    std::vector<std::string> covariates;
    // A column shared by several studies takes its name from the first study that has it. With 1
    // covariate in the first study and 3 in the second, the first names column 1 and the second
    // names columns 2 and 3.
    for (int j = 0; j < trace_adjust_columns_; ++j) {
        std::string name = "cov" + std::to_string(j + 1);
        for (const StudyInfo& s : studies_)
            if (j < s.covariates) {
                name = s.covariate_name(j);
                break;
            }
        covariates.push_back(name);
    }
    trace_.write(trace_header(covariates));
    // On disk now, so that a full disk shows before the first sweep.
    for (AtomicFile* f : files()) f->flush();
    started_ = true;
}

// The pointer returned is borrowed: chains_ owns the recorder until finish_run0() takes it out and
// destroys it, or close() clears the map. The chain must have stopped sampling by then.
SampleObserver* ResultsCollector::chain_observer(const StreamKey& key) {
    if (key.run != 0) return nullptr;
    // Keeps the spools of different chains apart, as they share the trace table's path: file index
    // 0 and chain 2 give ".1.2".
    std::string suffix(1, '.');
    suffix += std::to_string(key.file + 1);
    suffix += '.';
    suffix += std::to_string(key.chain);
    // Depends on the file and the chain alone, not on which thread runs the chain or when it
    // starts.
    const std::uint64_t seed = chain_tally_seed(key.file, key.chain);
    auto rec = std::make_unique<ChainRecorder>(AtomicFile(path(".trace.tsv"), suffix, temps_), key.file + 1, key.chain,
                                               trace_adjust_columns_, limits_, seed, counted_samples(set_));
    SampleObserver* observer = rec.get();
    // Taken only for the insertion, so opening the spool above does not hold up other chains.
    std::lock_guard lock(mutex_);
    chains_[{key.file, key.chain}] = std::move(rec);
    return observer;
}

// Writes nothing when the chain has no recorder or the run is a permutation run.
void ResultsCollector::save_chain(const StreamKey& key, ByteWriter& w) {
    ChainRecorder* rec = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = chains_.find({key.file, key.chain});
        // The map's key leaves out the run, so without this test a permutation run would save the
        // recorder of run 0.
        if (it != chains_.end() && key.run == 0) rec = it->second.get();
    }
    // Only the chain's own thread adds to its recorder.
    if (rec) rec->save(w);
}

// Restores a chain from the bytes of save_chain(), making its recorder first if the chain has none
// yet.
void ResultsCollector::load_chain(const StreamKey& key, ByteReader& r) {
    if (key.run != 0) return;
    ChainRecorder* rec = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = chains_.find({key.file, key.chain});
        if (it != chains_.end()) rec = it->second.get();
    }
    // Must come after the lock above is released, because chain_observer() locks the same
    // non-recursive mutex. The cast holds since that method makes only ChainRecorders, and the
    // result is not null because the run is 0.
    if (!rec) rec = static_cast<ChainRecorder*>(chain_observer(key));
    rec->load(r);
}

void ResultsCollector::write_posterior_rows(int file, int run, const RiskSetTally& tally) {
    const StudyInfo& study = studies_[static_cast<std::size_t>(file)];
    TsvLine line;
    // One row for each number of risk sets from 0 up to the end of the tally, including those with
    // no sample.
    for (std::size_t i = 0; i < tally.with.size(); ++i) {
        const auto [a, b] = tally.fractions(i);
        add_fields(line, kPosteriorColumns, PosteriorRow{file + 1, study, run, tally, i, a, b});
        posterior_.write(line.end());
    }
}

// Relies on the runs of a file arriving in order, starting at 0: run 0 sets the shares that later
// runs are compared with, and the vectors below are indexed by run.
void ResultsCollector::run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    write_posterior_rows(file, run, tally);
    FileSummary& s = files_[static_cast<std::size_t>(file)];
    MoveCounts moves;
    moves.proposed = tally.proposed;
    moves.accepted = tally.accepted;
    s.moves.push_back(moves);
    // Appended for run 0 as well, so entry 0 is run 0's and entry k that of permutation run k.
    s.inclusion.push_back({tally.counted, tally.included});
    if (run == 0) {
        s.run0 = true;
        s.samples = tally.counted;
        s.P0 = post.P;
        s.Q0 = post.Q;
        // Uses up the file's recorders. The return that follows keeps run 0 from being counted as
        // a permutation of itself.
        finish_run0(file);
        return;
    }
    ++s.permutations;
    // Ties separate the two kinds of count: `above` leaves them out, `at_least` takes them in.
    // With P0 = 0.90 and permutation runs of 0.95, 0.90 and 0.80, `above` is 1 and `at_least` is 2
    // of 3.
    if (post.P > s.P0) ++s.above;
    if (post.Q > s.Q0) ++s.above_q;
    if (post.P >= s.P0) ++s.at_least;
    if (post.Q >= s.Q0) ++s.at_least_q;
}

// Takes the file's recorders out of the shared map and works on them without the lock. They are
// destroyed on return, after their traces have been copied and their counts added up.
void ResultsCollector::finish_run0(int file) {
    std::vector<std::unique_ptr<ChainRecorder>> chains;
    {
        std::lock_guard lock(mutex_);
        // The map is sorted by file and then chain, so a file's recorders lie next to each other
        // from here on and come out in chain order. That fixes the order of merging and of the
        // trace, whichever chain finished first.
        auto it = chains_.lower_bound({file, 0});
        while (it != chains_.end() && it->first.first == file) {
            chains.push_back(std::move(it->second));
            it = chains_.erase(it);
        }
    }
    const StudyInfo& study = studies_[static_cast<std::size_t>(file)];
    ModelTally merged(limits_, 0);
    for (auto& c : chains) {
        merged.merge(c->tally);
        files_[static_cast<std::size_t>(file)].posterior_batches.merge(c->batches);
        files_[static_cast<std::size_t>(file)].credible.merge(c->credible);
    }
    // If the merged tally still has no parameters, it takes its shape from the study: 10 SNPs and
    // 2 factors give 10 and 12, the second being the end of the factors and not their number.
    if (merged.nr_parameters() == 0) merged.shape(study.snps, study.snps + study.factors, 1);
    // Held back as text, since the p-value columns wait for the permutation runs; the pairs and
    // risk-set rows below can be written at once.
    files_[static_cast<std::size_t>(file)].inclusion_rows = inclusion_rows(file + 1, study, merged);
    write_pairs_rows(pairs_, file + 1, study, merged);
    write_risksets_rows(risksets_, file + 1, study, merged, limits_.top_definitions);
    FileSummary& s = files_[static_cast<std::size_t>(file)];
    s.definitions = static_cast<std::int64_t>(merged.definitions().size());
    s.top_words = top_riskset_words(study, merged);
    s.untracked = merged.untracked();
    for (auto& c : chains) trace_.append(c->trace.file());
    write_individual_rows(file, chains);
}

void ResultsCollector::write_individual_rows(int file, const std::vector<std::unique_ptr<ChainRecorder>>& chains) {
    const StudyInfo& study = studies_[static_cast<std::size_t>(file)];
    // Sized from the study and not from the chains, so that individuals get their rows even when
    // no chain counted a sample.
    std::vector<std::int64_t> in_set(static_cast<std::size_t>(study.individuals), 0);
    std::int64_t samples = 0;
    for (const auto& c : chains) {
        samples += c->samples;
        // Both bounds are needed: a chain without a counted sample has an empty vector. Counts and
        // samples are added before dividing, so 30 of 100 and 50 of 100 give 80 of 200.
        for (std::size_t i = 0; i < c->in_set.size() && i < in_set.size(); ++i) in_set[i] += c->in_set[i];
    }
    TsvLine line;
    for (std::size_t i = 0; i < in_set.size(); ++i) {
        add_fields(line, kIndividualColumns, IndividualRow{file + 1, study, i, in_set[i], samples});
        individuals_.write(line.end());
    }
}

// The text "a\nb\n" gives two warnings and no empty third, because nothing is left after the last
// end of line; an empty line in the middle is kept as an empty warning.
void ResultsCollector::add_warning(std::string_view text) {
    std::lock_guard lock(mutex_);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        warnings_.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// An index outside the data files is ignored here, as in run_done() and the two setters below.
// Values have to be set before close(), which writes them out.
void ResultsCollector::set_convergence(int file, double rhat_max, double ess_bulk_min) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    files_[static_cast<std::size_t>(file)].rhat_max = rhat_max;
    files_[static_cast<std::size_t>(file)].ess_bulk_min = ess_bulk_min;
}

void ResultsCollector::set_prior_inclusion(int file, InclusionSide side) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    files_[static_cast<std::size_t>(file)].prior = std::move(side);
    // A flag of its own tells "no prior side given" from a prior side whose counts are zero.
    files_[static_cast<std::size_t>(file)].has_prior = true;
}

void ResultsCollector::set_genotypes(int file, std::unique_ptr<SnpCodes> codes) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    files_[static_cast<std::size_t>(file)].codes = std::move(codes);
}

// Waits until close() because the genotype codes may be given after run 0 is done. Files without a
// run 0 get no rows.
void ResultsCollector::write_credible() {
    for (std::size_t f = 0; f < files_.size(); ++f)
        if (files_[f].run0)
            write_credible_rows(credible_, static_cast<int>(f) + 1, studies_[f], files_[f].credible,
                                files_[f].codes.get());
}

void ResultsCollector::write_summary() {
    struct Row {
        std::int64_t index;
        const StudyInfo& study;
        const FileSummary& s;
        const RunInfo& run;
        // Without a counted sample of run 0 there is no P(nm>0) to give,
        // nor a p-value of it.
        bool counted;
        // False also when permutations ran but run 0 counted no sample: the comparisons were then
        // made with a share that means nothing, so the p-value columns show NA.
        bool tested;  // permutation runs, and a P(nm>0) to compare with theirs
    };
    using C = TsvColumn<Row>;
    static constexpr C kColumns[] = {
        {"file_index", [](TsvLine& l, const Row& r) { l.integer(r.index); }},
        {"file", [](TsvLine& l, const Row& r) { l.text(r.study.name); }},
        {"individuals", [](TsvLine& l, const Row& r) { l.integer(r.study.individuals); }},
        {"snps", [](TsvLine& l, const Row& r) { l.integer(r.study.snps); }},
        {"factors", [](TsvLine& l, const Row& r) { l.integer(r.study.factors); }},
        {"covariates", [](TsvLine& l, const Row& r) { l.integer(r.study.covariates); }},
        {"samples",
         [](TsvLine& l, const Row& r) {
             if (r.s.run0) l.integer(r.s.samples);
             else l.na();
         }},
        {"p_any",
         [](TsvLine& l, const Row& r) {
             if (r.counted) l.printed(r.s.P0);
             else l.na();
         }},
        {"p_any_nonempty",
         [](TsvLine& l, const Row& r) {
             if (r.counted) l.printed(r.s.Q0);
             else l.na();
         }},
        {"permutations", [](TsvLine& l, const Row& r) { l.integer(r.s.run0 ? r.s.permutations : 0); }},
        {"legacy_p_value",
         [](TsvLine& l, const Row& r) {
             // The legacy columns use the strict counts; the p_value columns below use those that
             // include ties.
             if (r.tested) l.printed(legacy_permutation_p(r.s.above, r.s.permutations));
             else l.na();
         }},
        {"legacy_p_value_nonempty",
         [](TsvLine& l, const Row& r) {
             if (r.tested) l.printed(legacy_permutation_p(r.s.above_q, r.s.permutations));
             else l.na();
         }},
        {"p_value",
         [](TsvLine& l, const Row& r) {
             if (r.tested) l.number(permutation_p(r.s.at_least, r.s.permutations));
             else l.na();
         }},
        {"p_value_nonempty",
         [](TsvLine& l, const Row& r) {
             if (r.tested) l.number(permutation_p(r.s.at_least_q, r.s.permutations));
             else l.na();
         }},
        {"permutation_scheme", [](TsvLine& l, const Row& r) { l.text(r.run.permutation_scheme); }},
        {"rhat_max", [](TsvLine& l, const Row& r) { l.number(r.s.rhat_max); }},
        {"ess_bulk_min", [](TsvLine& l, const Row& r) { l.number(r.s.ess_bulk_min); }},
        {"sampler", [](TsvLine& l, const Row& r) { l.text(r.run.sampler.empty() ? "classic" : r.run.sampler); }},
        {"tempering_powers",
         [](TsvLine& l, const Row& r) {
             if (r.run.tempering.empty()) l.na();
             else l.text(r.run.tempering);
         }},
    };
    // The model's column only where it is not the written one.
    static constexpr C kModelColumns[] = {{"model", [](TsvLine& l, const Row&) { l.text("logistic"); }}};
    // The header and the rows both use this span, so they gain or lack the extra column together.
    const std::span<const C> model = set_.logistic ? std::span<const C>(kModelColumns) : std::span<const C>();
    TsvLine line;
    add_names(line, kColumns);
    add_names(line, model);
    summary_.write(line.end());
    // Goes over the studies, not the finished runs, so a data file without a run 0 still has its
    // row, with NA for its samples and shares.
    for (std::size_t f = 0; f < studies_.size(); ++f) {
        const FileSummary& s = files_[f];
        const bool counted = s.run0 && s.samples > 0;
        const Row row{static_cast<std::int64_t>(f + 1), studies_[f], s, run_, counted, counted && s.permutations > 0};
        add_fields(line, kColumns, row);
        add_fields(line, model, row);
        summary_.write(line.end());
    }
}

void ResultsCollector::write_inclusion() {
    for (FileSummary& s : files_) {
        const int parameters = static_cast<int>(s.inclusion_rows.size());
        InclusionColumns more;
        // Declared outside the condition because parameter_p_values() is given its address.
        RunInclusion prior;  // the prior side's counts, the maxT statistic's prior side
        if (s.has_prior) prior = {s.prior.counted, s.prior.included};
        // A prior side without a counted sample is passed as null, the same as no prior side,
        // since it has no share to compare with.
        more.p = parameter_p_values(s.inclusion, parameters, s.has_prior && prior.counted > 0 ? &prior : nullptr);
        if (!s.inclusion.empty()) {
            // Entry 0 is run 0's, from the order in which run_done() appends. The pointers in
            // `more` borrow from `s` and serve only the call below.
            more.posterior = &s.inclusion[0];
            more.posterior_batches = &s.posterior_batches;
        }
        if (s.has_prior) more.prior = &s.prior;
        write_inclusion_rows(inclusion_, s.inclusion_rows, more);
        s.inclusion_rows.clear();
    }
}

// The lines are built from the Q side of the results, Q0 and at_least_q, which the summary gives
// in its nonempty columns. The test for no samples comes first, as Q0 says nothing then, with or
// without prior_only.
std::vector<std::string> ResultsCollector::end_of_run_lines() const {
    std::vector<std::string> lines;
    for (std::size_t f = 0; f < studies_.size(); ++f) {
        const FileSummary& s = files_[f];
        if (!s.run0) continue;
        if (s.samples == 0) lines.push_back(no_sample_answer_line(studies_[f].name, set_.prior_only));
        else if (set_.prior_only) lines.push_back(prior_answer_line(studies_[f].name, s.Q0));
        else lines.push_back(answer_line(studies_[f].name, s.Q0, s.permutations, s.at_least_q, s.top_words));
    }
    return lines;
}

void ResultsCollector::write_log() {
    RunLog log;
    log.arguments = run_.arguments;
    log.working_directory = working_directory_;
    log.prefix = prefix_;
    log.per_run_streams = run_.per_run_streams;
    log.threads = run_.threads;
    log.chains = run_.chains;
    log.permutation_scheme = run_.permutation_scheme;
    log.sampler = run_.sampler;
    log.permutation_scheme_from = run_.permutation_scheme_from;
    log.sampler_from = run_.sampler_from;
    log.model_from = run_.model_from;
    log.tempering = run_.tempering;
    log.start = start_time_;
    log.end = std::chrono::system_clock::now();
    // Measured up to this point, so closing and renaming the tables is not in it.
    log.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_steady_).count();
    // The entries point into studies_ and files_ instead of copying them; `log` is used up before
    // this method returns, while both are unchanged.
    for (std::size_t f = 0; f < studies_.size(); ++f)
        log.files.push_back({&studies_[f], files_[f].definitions, files_[f].untracked, files_[f].rhat_max,
                             files_[f].ess_bulk_min, &files_[f].moves});
    log.limits = limits_;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, as other threads may still add warnings; one added after this
        // copy is not in the log.
        log.warnings = warnings_;
    }
    log.answers = end_of_run_lines();
    write_run_log(log_, set_, log);
}

// Needs the last run to be done, since the p-values use the counts of the whole job. A second call
// does nothing.
void ResultsCollector::close() {
    if (closed_) return;
    // Has an effect only if the caller did not start the collector: the tables then exist with
    // their headers before rows are written to them.
    start();
    write_inclusion();
    write_credible();
    write_summary();
    write_log();
    {
        std::lock_guard lock(mutex_);
        chains_.clear();  // chains of runs that never finished
    }
    for (AtomicFile* f : files()) f->close();
    closed_ = true;
}

std::string ResultsCollector::written_path(const std::string& final_path) {
    // Covers added tables as well as the fixed ones. A path that belongs to no table here is
    // returned unchanged.
    for (const AtomicFile* f : files())
        if (f->final_path() == final_path && !f->temp_path().empty()) return f->temp_path();
    return final_path;
}

// The list is a snapshot: a table added later is missing from it, so callers ask for it anew when
// they need it.
std::vector<AtomicFile*> ResultsCollector::files() {
    std::vector<AtomicFile*> all = {&summary_, &posterior_,   &inclusion_, &pairs_,   &risksets_,
                                    &trace_,   &individuals_, &log_,       &credible_};
    for (auto& f : added_) all.push_back(f.get());
    return all;
}

AtomicFile& ResultsCollector::add_table(const std::string& suffix) {
    // Held by pointer so that the reference returned stays valid when more tables are added and
    // the vector grows.
    added_.push_back(std::make_unique<AtomicFile>(prefix_ + suffix, "", temps_));
    return *added_.back();
}

void ResultsCollector::commit() {
    if (finished_) return;
    close();
    // Read after close(), so it also has the tables that were added once the fixed ones were
    // closed; the loop below closes those.
    const std::vector<AtomicFile*> all = files();
    // Every file complete on disk before any takes its final name, and no
    // final name a folder, where a rename would fail after others were done.
    for (AtomicFile* f : all) f->close();
    // A pass of its own ahead of the renames, so that one bad name leaves the final names as they
    // were.
    for (AtomicFile* f : all) {
        std::error_code ec;
        if (std::filesystem::is_directory(f->final_path(), ec))
            throw UserError{f->final_path() + ": cannot write (renaming " + f->temp_path() + "): it is a folder"};
    }
    // One hold over all renames: a stop on a signal comes before or after
    // them, never between.
    const auto lock = temps_ ? temps_->lock() : std::unique_lock<std::recursive_mutex>();
    for (AtomicFile* f : all) f->rename_to_final();
    // Still under the lock taken above, so whoever waits for it finds the renames done and the job
    // marked complete together.
    if (temps_) temps_->set_complete();
    finished_ = true;
}

void ResultsCollector::finish() {
    close();
    commit();
}

}  // namespace tovik

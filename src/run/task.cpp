#include "run/task.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/permute.hpp"
#include "run/chain_state.hpp"

namespace tovik {

JobShape::JobShape(const Settings& set, const JobSettings& job)
    : runs(std::max(set.nr_permutations, 0) + 1), no_run(set.nr_permutations < 0) {
    // Without a run there is nothing for further chains to do.
    chains = no_run ? 1 : std::max(job.chains, 1);
}

StreamKey JobShape::key(std::size_t index) const {
    const auto c = static_cast<std::size_t>(chains), r = static_cast<std::size_t>(runs);
    return StreamKey{static_cast<int>(index / (c * r)), static_cast<int>(index / c % r), static_cast<int>(index % c)};
}

bool run_guarded(TaskRecord& t, const std::function<void()>& body) {
    try {
        body();
    } catch (const Cancelled&) {
    } catch (...) {
        t.failure = std::current_exception();
        return true;
    }
    return false;
}

namespace {

// The null model of a study: the trait as read on its covariates, by least
// squares, or for a 0/1 trait drawn from it by a logistic regression (whose
// fitted values are probabilities).
NullFit fit_study(const Matrix& m, PermutationScheme scheme) {
    const std::vector<float> y = m.trait_values();
    const std::vector<std::vector<float>> x = m.covariate_columns();
    const std::vector<std::string> names = m.covariate_names();
    try {
        if (scheme != PermutationScheme::NullModel || m.binary_trait == 0) return fit_null_model(y, x, names);
        LogisticFit logistic = fit_logistic(y, x, names);
        NullFit fit;
        fit.fitted = std::move(logistic.probabilities);
        fit.residuals.resize(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) fit.residuals[i] = y[i] - fit.fitted[i];
        fit.coefficients = std::move(logistic.coefficients);
        fit.rank = m.nr_adjust + 1;
        return fit;
    } catch (const UserError& e) {
        throw UserError{m.set.the_filename + ": cannot " +
                        (scheme == PermutationScheme::NullModel ? "draw from the null model" : "permute residuals") +
                        ": " + e.message};
    }
}

// The header's lines after the settings: the streams, the sampler when it
// is not the classic one (or the job names it), a prior-only run, the starting SD.
void print_stream_lines(const TaskContext& cx, const Settings& set, Console& con, float start_sd) {
    con.out << "# streams: one per run and chain, from the seed (" << cx.job.chains
            << (cx.job.chains == 1 ? " chain" : " chains") << " per run)" << '\n';
    const std::string note = cx.job.sampler_note.empty() ? "" : "; " + cx.job.sampler_note;
    if (cx.job.sampler == JobSettings::Sampler::fast)
        con.out << "# sampler: fast (packed genotypes, bitset risk sets, sufficient statistics"
                << (cx.job.informed ? "; informed proposals" : "") << note << ")" << '\n';
    else if (cx.job.name_sampler)
        con.out << "# sampler: classic (the written chain on the record" << note << ")" << '\n';
    if (cx.job.tempering > 1) {
        con.out << "# tempering: " << cx.job.tempering << " replicas per chain at likelihood powers";
        for (double b : fast::tempering_ladder(cx.job.tempering)) con.out << ' ' << b;
        con.out << " (neighbours swapped every sweep, even and odd pairs in turn; only power 1 is read)" << '\n';
    }
    if (cx.job.permute == PermutationScheme::NullModel)
        con.out << "# permutations: every permutation run's trait is drawn from the trait's "
                << (set.binary_trait != 0 ? "logistic" : "least-squares") << " fit on the covariates (null-model)"
                << '\n';
    if (set.range_basis == RangeBasis::Adjusted && set.nr_adjust > 0 && set.binary_trait == 0)
        con.out << "# range basis: adjusted (the trait less the covariates' least-squares fit sets the range, "
                   "midrange, kappa and mean)" << '\n';
    if (set.logistic)
        con.out << "# model: logistic (logit P(case) = the risk set's intercept + the covariates' terms, centred; "
                   "intercepts normal around the logit of the trait mean, SD "
                << fast::LogisticModel::kInterceptSd << "; coefficients normal around 0, SD "
                << fast::LogisticModel::kCoefficientScale << " / the covariate's SD)" << '\n';
    if (set.prior_only) con.out << "# prior only: the likelihood is held constant, so the chain samples the prior" << '\n';
    if (set.print != 0) con.out << "# start SD " << start_sd << '\n';
}

// The study read, and the record of run 0's first chain at its start, after
// "# file: ", the range lines and the header are printed.
struct ReadStudy {
    StudyBase study;
    std::unique_ptr<Matrix> first;
};

// The study as read, after "# file: " and the range lines are printed.
StudyBase read_base(const TaskContext& cx, const Settings& set, Rng& r0, Console& con) {
    con.out << "# file: " << set.the_filename << '\n';
    Matrix study(0, r0, set, con);
    study.make_from_settings();
    if (set.use_missing_file != 0.0f) study.open_missingfile(set.missing_threshold);
    StudyBase base;
    if (cx.job.permute != PermutationScheme::Trait && !cx.shape.no_run && cx.shape.runs > 1)
        base.null_fit = fit_study(study, cx.job.permute);
    base.base = std::make_shared<const Matrix>(study);
    return base;
}

ReadStudy read_study(const TaskContext& cx, const Settings& set, Rng& r0, Console& con) {
    ReadStudy r;
    r.study = read_base(cx, set, r0, con);
    r.first = std::make_unique<Matrix>(*r.study.base, r0, con);
    Matrix& m = *r.first;
    m.generate_parameters(0);
    m.print_var();
    print_stream_lines(cx, set, con, m.sd);
    for (int n : m.nr_missing) r.study.has_missing = r.study.has_missing || n > 0;
    return r;
}

// The fast sampler's reading of a study: what the classic first task reads
// and prints of it before its header, and the fast study as read. A light
// record (genotypes read packed) gives its fast study the genotypes, and the
// warning on missing cells without probabilities comes from that study.
struct FastRead {
    StudyBase base;
    std::shared_ptr<const fast::Study> study;
};

FastRead read_fast_study(const TaskContext& cx, const Settings& set, int file, Rng& r0, Console& con) {
    con.out << "# file: " << set.the_filename << '\n';
    // Made in place: its parameter-by-slot tables are large in a large panel.
    auto record = std::make_shared<Matrix>(0, r0, set, con);
    Matrix& study = *record;
    study.make_from_settings();
    if (set.use_missing_file != 0.0f) study.open_missingfile(set.missing_threshold);
    FastRead r;
    if (!study.holds_genotypes()) {
        r.study = cx.fast_studies->get(file, 0, study);
        if (set.use_missing_file != 0.0f)
            study.warn_uncovered(set.prepared->source, r.study->uncovered, r.study->first_uncovered_individual,
                                 r.study->first_uncovered_snp);
        // The record's reading says which SNPs have no genotype; here the
        // fast study's cells do.
        for (std::size_t k = 0; k < r.study->missing_snps.size(); ++k)
            if (r.study->snp_cells[k + 1] - r.study->snp_cells[k] == r.study->n) study.warn_no_genotype(r.study->missing_snps[k]);
    }
    if (cx.job.permute != PermutationScheme::Trait && !cx.shape.no_run && cx.shape.runs > 1)
        r.base.null_fit = fit_study(study, cx.job.permute);
    r.base.base = std::move(record);
    if (!r.study) r.study = cx.fast_studies->get(file, 0, *r.base.base);
    r.base.has_missing = !r.study->missing_snps.empty();
    return r;
}

ChainOptions chain_options(const TaskContext& cx, TaskRecord& t, const Settings& set) {
    ChainOptions opt;
    opt.print_samples = t.key.chain == 0 && t.key.run == 0 && set.print % 2 != 0;
    opt.print_blocks = t.key.chain == 0 && set.print == 3;
    opt.cancel = &t.cancel;
    if (cx.observer) opt.observer = cx.observer->chain_observer(t.key);
    return opt;
}


// Gives the task's state to the checkpoint at a sweep boundary when asked.
class StateBoundary : public SweepBoundary {
public:
    StateBoundary(const TaskContext& cx, TaskRecord& t, const ChainState& chain)
        : states_(*cx.states), observer_(cx.observer), index_(cx.shape.index(t.key)), t_(t), chain_(chain),
          answered_(states_.running(index_)) {}
    ~StateBoundary() override { states_.ended(index_); }
    StateBoundary(const StateBoundary&) = delete;
    StateBoundary& operator=(const StateBoundary&) = delete;

    void at(const RunPosition& pos, const RiskSetTally& tally) override {
        const std::uint64_t r = states_.request();
        if (r == answered_) return;
        answered_ = r;
        TaskState s = task_output(t_);
        s.tally = tally;
        s.pos = pos;
        ByteWriter w;
        chain_.save(w);
        s.chain = w.take();
        s.observed = observed_state(observer_, t_.key);
        states_.offer(index_, r, std::move(s));
    }

private:
    TaskStates& states_;
    JobObserver* observer_;
    std::size_t index_;
    TaskRecord& t_;
    const ChainState& chain_;
    std::uint64_t answered_ = 0;
};

// A study's first task that ran through before the checkpoint: its output
// again, and run 0's imputed genotypes handed on from the checkpoint.
void replay_first_task(const TaskContext& cx, TaskRecord& t, const TaskState& s, const StudyBase& study,
                       StudyPublisher& publisher) {
    restore_output(t, s);
    if (!study.has_missing) return;
    const std::vector<float>* g = cx.states ? cx.states->resumed_imputed(t.key.file) : nullptr;
    if (!g) throw std::runtime_error("a checkpoint without the imputed genotypes of a finished run 0");
    if (cx.job.sampler != JobSettings::Sampler::fast) {
        publisher.imputed(t.key.file, ImputedStudy{with_genotypes(*study.base, *g), {}});
        return;
    }
    // The fast sampler's: the code of every missing cell.
    std::vector<std::uint8_t> codes(g->size());
    for (std::size_t c = 0; c < g->size(); ++c) codes[c] = static_cast<std::uint8_t>((*g)[c]);
    cx.fast_studies->add_imputed(t.key.file, *study.base, codes);
    publisher.imputed(t.key.file, ImputedStudy{study.base, std::move(codes)});
}

// Runs `run(options)`, the chain of task t, from its start or from
// `resume`, giving `chain`'s state to the checkpoint when there is one.
template <class Run>
void run_with_checkpoints(const TaskContext& cx, const Settings& set, TaskRecord& t, const ChainState& chain,
                          const TaskState* resume, Run run) {
    ChainOptions opt = chain_options(cx, t, set);
    std::optional<StateBoundary> boundary;
    if (cx.states) opt.boundary = &boundary.emplace(cx, t, chain);
    if (resume) {
        opt.resume = &resume->pos;
        restore_observed(cx.observer, t.key, resume->observed);
    }
    run(opt);
}

// Runs the chain of task t on m (made from `from`), from its start or from
// `resume`.
void run_task_chain(const TaskContext& cx, const Settings& set, TaskRecord& t, Matrix& m, const Matrix& from,
                    const TaskState* resume) {
    RecordChainState state(m, from);
    run_with_checkpoints(cx, set, t, state, resume,
                         [&](const ChainOptions& opt) { run_chain(m, set, t.con, opt, t.tally); });
}

// A fast chain from its start or, with `resume`, from its state there (the
// chain made as for its start); `r0` the run's first stream, which prints.
void run_fast_task_chain(const TaskContext& cx, const Settings& set, TaskRecord& t, fast::Chain& chain,
                         const Matrix& study, Rng& r0, const TaskState* resume) {
    if (resume) {
        ByteReader r(resume->chain);
        chain.load(r);
        if (!r.at_end()) throw std::runtime_error("a fast chain state longer than the chain's");
        restore_output(t, *resume);
    }
    FastChainState state(chain);
    run_with_checkpoints(cx, set, t, state, resume, [&](const ChainOptions& opt) {
        // A record to print sample lines from, only where they are printed.
        std::optional<Matrix> printer;
        if (opt.print_samples || opt.print_blocks) printer.emplace(study, r0, t.con);
        run_fast_chain(chain, set, t.con, opt, t.tally, printer ? &*printer : nullptr);
    });
}

// The fast sampler's first task of a study: the study read as the classic
// first task reads it, its header, then run 0's first chain; with
// `resume`, the study read again without a word and the chain continued.
void run_first_fast_task(const TaskContext& cx, const Settings& set, TaskRecord& t, StudyPublisher& publisher,
                         const TaskState* resume) {
    Rng r0 = stream_for(cx.job.seed, StreamKey{t.key.file, 0, 0});
    // What the study's reading printed is in a resumed state already.
    std::ostringstream printed;
    Console quiet(printed, nullptr, printed);
    Console& con = resume ? quiet : t.con;
    const FastRead read = read_fast_study(cx, set, t.key.file, r0, con);
    const StudyBase& base = read.base;
    fast::Chain chain(*read.study, trait_of(*base.base), r0, t.con);
    chain.use_informed(cx.job.informed);
    chain.use_tempering(cx.job.tempering);
    if (!resume) chain.start();
    base.base->print_var();
    print_stream_lines(cx, set, con, chain.sd());
    publisher.loaded(t.key.file, base);
    if (resume && resume->done) {
        replay_first_task(cx, t, *resume, base, publisher);
        return;
    }
    if (cx.shape.no_run) return;
    run_fast_task_chain(cx, set, t, chain, *base.base, r0, resume);
    if (base.has_missing) {
        // Run 0's imputed genotypes, observed genotypes for the permutation
        // runs: the codes of the missing cells, not a record.
        cx.fast_studies->add_imputed(t.key.file, *base.base, chain.imputed_codes());
        publisher.imputed(t.key.file, ImputedStudy{base.base, chain.imputed_codes()});
    }
}

// A later task of the fast sampler, from its start or from `resume`.
void run_later_fast_task(const TaskContext& cx, const Settings& set, TaskRecord& t, const Matrix& from,
                         const NullFit& null_fit, const TaskState* resume) {
    Rng r0 = stream_for(cx.job.seed, StreamKey{t.key.file, t.key.run, 0});
    FastRunTrait run = fast_run_trait(from, cx.job.permute, t.key.run, null_fit, r0);
    const auto fs = cx.fast_studies->get(t.key.file, t.key.run > 0 ? 1 : 0, from);
    Rng rc = stream_for(cx.job.seed, t.key);
    Rng& rg = t.key.chain == 0 ? r0 : rc;
    fast::Chain chain(*fs, std::move(run.trait), run.priors ? *run.priors : fs->trait_priors(), rg, t.con);
    chain.use_informed(cx.job.informed);
    chain.use_tempering(cx.job.tempering);
    if (!resume) chain.start();
    run_fast_task_chain(cx, set, t, chain, from, r0, resume);
}

// Run 0's imputed genotypes, from the record `run0` its chain ended on, as
// the observed genotypes of the study's permutation runs.
void publish_imputed(StudyPublisher& publisher, int file, const StudyBase& study, const Matrix& run0) {
    if (!study.has_missing) return;
    auto perm = std::make_shared<Matrix>(*study.base);
    perm->adopt_genotypes(run0);
    publisher.imputed(file, ImputedStudy{std::move(perm), {}});
}

// The record of a task in flight from a checkpoint, drawing from `rng`.
std::unique_ptr<Matrix> restored(const Matrix& from, Rng& rng, TaskRecord& t, const TaskState& s) {
    auto m = std::make_unique<Matrix>(from, rng, t.con);
    ByteReader r(s.chain);
    RecordChainState(*m, from).load(r);
    if (!r.at_end()) throw std::runtime_error("a chain state longer than the study's");
    restore_output(t, s);
    return m;
}

}  // namespace

FastRunTrait fast_run_trait(const Matrix& from, PermutationScheme scheme, int run, const NullFit& null_fit, Rng& r0) {
    // Drawn as the record draws it, without a copy of the record.
    FastRunTrait r{trait_of(from), std::nullopt};
    if (run == 0) return r;
    switch (scheme) {
        case PermutationScheme::Trait: r.trait = shuffled_trait(r0, r.trait.data(), from.nr_individuals); break;
        case PermutationScheme::Residuals: r.trait = shuffled_residuals(r0, null_fit.fitted, null_fit.residuals); break;
        case PermutationScheme::NullModel:
            r.trait = null_trait_draw(r0, null_fit.fitted, null_fit.sd, from.binary_trait != 0);
            if (from.binary_trait == 0) r.priors = from.trait_priors_of(r.trait);
            break;
    }
    return r;
}

std::string observed_state(JobObserver* observer, const StreamKey& key) {
    if (!observer || !observer->holds_chain_state(key)) return {};
    ByteWriter w;
    observer->save_chain(key, w);
    return w.take();
}

void restore_observed(JobObserver* observer, const StreamKey& key, std::string_view saved) {
    if (!observer || saved.empty()) return;
    ByteReader r(saved);
    observer->load_chain(key, r);
    if (!r.at_end()) throw std::runtime_error("an observer's chain state longer than its chain's");
}

void restore_output(TaskRecord& t, const TaskState& s) {
    t.out << s.out;
    t.err << s.err;
    t.tally = s.tally;
}

TaskState task_output(TaskRecord& t) {
    TaskState s;
    s.out = t.out_buf.contents();
    s.err = t.err_buf.contents();
    s.tally = t.tally;
    return s;
}

void run_first_task(const TaskContext& cx, const Settings& set, TaskRecord& t, StudyPublisher& publisher,
                    const TaskState* resume) {
    if (cx.job.sampler == JobSettings::Sampler::fast) {
        run_first_fast_task(cx, set, t, publisher, resume);
        return;
    }
    Rng r0 = stream_for(cx.job.seed, StreamKey{t.key.file, 0, 0});
    if (!resume) {
        ReadStudy r = read_study(cx, set, r0, t.con);
        publisher.loaded(t.key.file, r.study);
        if (cx.shape.no_run) return;
        run_task_chain(cx, set, t, *r.first, *r.study.base, nullptr);
        publish_imputed(publisher, t.key.file, r.study, *r.first);
        return;
    }
    // What the study's reading printed is in the state already.
    std::ostringstream printed;
    Console quiet(printed, nullptr, printed);
    const StudyBase study = read_study(cx, set, r0, quiet).study;
    publisher.loaded(t.key.file, study);
    if (resume->done) {
        replay_first_task(cx, t, *resume, study, publisher);
        return;
    }
    std::unique_ptr<Matrix> m = restored(*study.base, r0, t, *resume);
    run_task_chain(cx, set, t, *m, *study.base, resume);
    publish_imputed(publisher, t.key.file, study, *m);
}

void run_later_task(const TaskContext& cx, const Settings& set, TaskRecord& t, const Matrix& from,
                    const NullFit& null_fit, const TaskState* resume) {
    if (cx.job.sampler == JobSettings::Sampler::fast) {
        run_later_fast_task(cx, set, t, from, null_fit, resume);
        return;
    }
    if (resume) {
        Rng rng = stream_for(cx.job.seed, t.key);
        std::unique_ptr<Matrix> m = restored(from, rng, t, *resume);
        run_task_chain(cx, set, t, *m, from, resume);
        return;
    }
    Rng r0 = stream_for(cx.job.seed, StreamKey{t.key.file, t.key.run, 0});
    Matrix m(from, r0, t.con);
    if (t.key.run > 0) {
        switch (cx.job.permute) {
            case PermutationScheme::Trait: m.perm_matrix(); break;
            case PermutationScheme::Residuals: m.permute_residuals(null_fit.fitted, null_fit.residuals); break;
            case PermutationScheme::NullModel: m.draw_null_trait(null_fit.fitted, null_fit.sd); break;
        }
    }
    if (t.key.chain == 0) {
        m.generate_parameters(0);
        run_task_chain(cx, set, t, m, from, nullptr);
        return;
    }
    Rng rc = stream_for(cx.job.seed, t.key);
    Matrix mc(m, rc, t.con);
    mc.generate_parameters(0);
    run_task_chain(cx, set, t, mc, from, nullptr);
}

StudyReadAgain::StudyReadAgain(const TaskContext& cx, const Settings& set, int file)
    : rng_(stream_for(cx.job.seed, StreamKey{file, 0, 0})) {
    try {
        study_ = cx.job.sampler == JobSettings::Sampler::fast ? read_fast_study(cx, set, file, rng_, con_).base
                                                             : read_study(cx, set, rng_, con_).study;
    } catch (const Exit& e) {
        // A fatal diagnostic: its line is the last one printed.
        std::string text = printed_.str() + e.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        throw UserError{text.substr(text.rfind('\n') + 1)};
    }
    printed_.str({});
}

std::vector<float> genotype_columns(const Matrix& m) {
    std::vector<float> g;
    g.reserve(static_cast<std::size_t>(m.nr_snp) * static_cast<std::size_t>(m.nr_individuals));
    for (int s = 0; s < m.nr_snp; ++s)
        for (int i = 0; i < m.nr_individuals; ++i) g.push_back(m.data(i, 1 + s));
    return g;
}

std::shared_ptr<const Matrix> with_genotypes(const Matrix& study, const std::vector<float>& columns) {
    const auto n = static_cast<std::size_t>(study.nr_individuals);
    if (columns.size() != static_cast<std::size_t>(study.nr_snp) * n)
        throw std::invalid_argument("imputed genotypes of another size than the study's");
    auto m = std::make_shared<Matrix>(study);
    for (int s = 0; s < study.nr_snp; ++s)
        for (int i = 0; i < study.nr_individuals; ++i) {
            const float v = columns[static_cast<std::size_t>(s) * n + static_cast<std::size_t>(i)];
            if (std::bit_cast<std::uint32_t>(v) != std::bit_cast<std::uint32_t>(m->data(i, 1 + s)))
                m->set_data(i, 1 + s, v);
        }
    return m;
}

}  // namespace tovik

/*
 * Runs a chain directly on a Matrix record and sets such chains up for the tasks of a job. The
 * engine's first() reads the study, copies it into the record of run 0's first chain and returns
 * both; later() copies a given study for another chain and, in a permutation run, changes the
 * trait before the start values are drawn. The chain object then passes sweeps, printing and
 * saving on to its record. Draws come from generators made per task, which must live as long as
 * the record that uses them.
 */
#include "run/record_chain.hpp"

#include <sstream>
#include <utility>

#include "model/matrix_state.hpp"
#include "run/streams.hpp"
#include "run/study_read.hpp"
#include "run/task.hpp"

namespace tovik {

RecordChain::RecordChain(Matrix& m, const Matrix& from, const Settings& set, Console& con)
    : m_(m), from_(from), set_(set), con_(con) {}

// Initialisation follows the order of declaration in the class: owned_ is set before m_ is bound
// to it, and con_ is taken from the record. rngs_ is declared first, so it is destroyed last and
// the generators outlive the record that draws from them.
RecordChain::RecordChain(std::unique_ptr<Matrix> m, const Matrix& from, const Settings& set,
                         std::vector<std::unique_ptr<Rng>> rngs)
    : rngs_(std::move(rngs)), owned_(std::move(m)), m_(*owned_), from_(from), set_(set), con_(owned_->con) {}

void RecordChain::sweep(int t) { tovik::sweep(m_, set_, con_, t); }

SlotMembers RecordChain::members(const ChainSample& view) {
    SlotMembers r;
    r.nonempty = m_.true_nr_riskset();
    r.count = count_members(view);
    return r;
}

// The slot count includes the baseline, so a count of 1 means there are no risk set conditions to
// list under the sample.
void RecordChain::print_sample(int t, bool line, bool block) {
    if (line) {
        con_.out << '\n';
        m_.print_sample(t);
        if (m_.nr_riskset > 1) m_.print_active_risk_parameters(0);
    }
    if (block) m_.print_active_risk_parameters(0);
}

// The state is written relative to from_, while load gets only the record. The record must
// therefore already be a copy of the same study when load is called.
void RecordChain::save(ByteWriter& w) const { write_chain_state(m_, from_, w); }
void RecordChain::load(ByteReader& r) { read_chain_state(m_, r); }

// Starts from a fresh copy of the study as read and takes over only the genotypes of the chain's
// record, so the study itself is left unchanged.
ImputedStudy RecordChain::imputed(int /*file*/, const StudyBase& study) {
    auto perm = std::make_shared<Matrix>(*study.base);
    perm->adopt_genotypes(m_);
    return ImputedStudy{std::move(perm), {}};
}

namespace {

// The study as read, after "# file: " and the range lines are printed.
StudyBase read_base(const TaskContext& cx, const Settings& set, Rng& r0, Console& con) {
    con.out << "# file: " << set.the_filename << '\n';
    // Made in place: its parameter-by-slot tables are large in a large panel.
    auto study = std::make_shared<Matrix>(0, r0, set, con);
    study->make_from_settings();
    if (set.use_missing_file != 0.0f) study->open_missingfile(set.missing_threshold);
    StudyBase base;
    // The fit needs the trait and covariates just read, and must come before the move below, which
    // leaves `study` empty.
    if (needs_null_fit(cx)) base.null_fit = fit_study(*study, cx.job.permute);
    base.base = std::move(study);
    return base;
}

// An empty result makes print_stream_lines leave the sampler line out.
std::string sampler_line(const JobSettings& job) {
    if (!job.name_sampler) return "";
    return "# sampler: classic (the written chain on the record" + sampler_note(job) + ")";
}

// The study read, and the record of run 0's first chain at its start, after
// "# file: ", the range lines and the header are printed.
struct ReadStudy {
    StudyBase study;
    std::unique_ptr<Matrix> first;
};

ReadStudy read_study(const TaskContext& cx, const Settings& set, Rng& r0, Console& con) {
    ReadStudy r;
    r.study = read_base(cx, set, r0, con);
    r.first = std::make_unique<Matrix>(*r.study.base, r0, con);
    Matrix& m = *r.first;
    // The start values are drawn before the header is printed because the header may show the
    // starting SD, m.sd.
    m.generate_parameters(0);
    m.print_var();
    print_stream_lines(cx.job, set, con, sampler_line(cx.job), m.sd);
    // One SNP with a missing genotype is enough: counts of 0, 2, 0 give true. The flag decides
    // whether run 0 must hand on imputed genotypes.
    for (int n : m.nr_missing) r.study.has_missing = r.study.has_missing || n > 0;
    return r;
}

class ClassicEngine : public Engine {
public:
    FirstChain first(const TaskContext& cx, const Settings& set, TaskRecord& t, Console& con, bool resume,
                     bool /*prints*/) override {
        std::vector<std::unique_ptr<Rng>> rngs;
        rngs.push_back(std::make_unique<Rng>(stream_for(cx.job.seed, StreamKey{t.key.file, 0, 0})));
        // The reference stays valid when the vector is moved into the chain, because the vector
        // holds pointers and the generator itself does not move.
        Rng& r0 = *rngs.back();
        ReadStudy r = read_study(cx, set, r0, con);
        FirstChain f;
        f.study = std::move(r.study);
        // By now the header is printed and the study is kept; the null chain tells run_first_task
        // to stop there.
        if (cx.shape.no_run) return f;
        // A resumed chain: a record made afresh from the study, to be loaded.
        if (resume) r.first = std::make_unique<Matrix>(*f.study.base, r0, t.con);
        // The chain only refers to the study and does not share its ownership, so f.study has to
        // stay alive while the chain is in use.
        f.chain = std::make_unique<RecordChain>(std::move(r.first), *f.study.base, set, std::move(rngs));
        return f;
    }

    // Goes through the whole first read, start values included, and keeps only the study. r0 must
    // be at the start of the stream of run 0, chain 0 for the same draws to come out.
    StudyBase read_again(const TaskContext& cx, const Settings& set, int /*file*/, Rng& r0, Console& con) override {
        return read_study(cx, set, r0, con).study;
    }

    std::unique_ptr<RunChain> later(const TaskContext& cx, const Settings& set, TaskRecord& t, const Matrix& from,
                                    const NullFit& null_fit, bool resume, bool /*prints*/) override {
        std::vector<std::unique_ptr<Rng>> rngs;
        // A resumed chain gets neither a permutation nor start values here; run_task_chain loads
        // its saved state into the record afterwards.
        if (resume) {
            Rng& rng = *rngs.emplace_back(std::make_unique<Rng>(stream_for(cx.job.seed, t.key)));
            return std::make_unique<RecordChain>(std::make_unique<Matrix>(from, rng, t.con), from, set,
                                                 std::move(rngs));
        }
        // The trait is permuted with the stream of the run's chain 0, whichever chain this is, so
        // all chains of a run explain the same permuted trait. Chain 3 of run 2 permutes with key
        // (file, 2, 0) and then goes on with (file, 2, 3).
        Rng& r0 =
            *rngs.emplace_back(std::make_unique<Rng>(stream_for(cx.job.seed, StreamKey{t.key.file, t.key.run, 0})));
        auto m = std::make_unique<Matrix>(from, r0, t.con);
        // Run 0 keeps the trait as read. The two schemes below that use null_fit rely on read_base
        // having filled it, which needs_null_fit decides.
        if (t.key.run > 0) {
            switch (cx.job.permute) {
                case PermutationScheme::Trait: m->perm_matrix(); break;
                case PermutationScheme::Residuals: m->permute_residuals(null_fit.fitted, null_fit.residuals); break;
                case PermutationScheme::NullModel: m->draw_null_trait(null_fit.fitted, null_fit.sd); break;
            }
        }
        if (t.key.chain != 0) {
            Rng& rc = *rngs.emplace_back(std::make_unique<Rng>(stream_for(cx.job.seed, t.key)));
            // The copy is made after the permutation and takes the permuted trait along, but draws
            // from the chain's own stream from here on. Chain 0 simply continues with r0.
            m = std::make_unique<Matrix>(*m, rc, t.con);
        }
        m->generate_parameters(0);
        return std::make_unique<RecordChain>(std::move(m), from, set, std::move(rngs));
    }

    ImputedStudy imputed(int /*file*/, const StudyBase& study, const std::vector<float>& values) override {
        return ImputedStudy{with_genotypes(*study.base, values), {}};
    }
};

}  // namespace

std::shared_ptr<Engine> make_classic_engine() { return std::make_shared<ClassicEngine>(); }

}  // namespace tovik

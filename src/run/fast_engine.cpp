// The fast engine: fast::Chain over the packed studies of a job, which the
// engine builds once per file and shares between its tasks.
#include <optional>
#include <sstream>
#include <utility>

#include "run/fast_run.hpp"
#include "run/streams.hpp"
#include "run/study_read.hpp"
#include "run/task.hpp"

namespace tovik {

namespace {

class FastRunChain : public RunChain {
public:
    // `printer_of` (a record of the study) prints the sample lines where
    // `prints`, drawing from `r0`.
    FastRunChain(std::shared_ptr<const fast::Study> study, std::vector<float> trait, const TraitPriors* priors,
                 std::vector<std::unique_ptr<Rng>> rngs, Rng& rg, const TaskContext& cx, const Settings& set,
                 Console& con, bool resume, const Matrix& printer_of, Rng& r0, bool prints, FastStudies& studies)
        : study_(std::move(study)), rngs_(std::move(rngs)), con_(con), burn_in_(set.das_burnin), studies_(studies) {
        chain_ = priors ? std::make_unique<fast::Chain>(*study_, std::move(trait), *priors, rg, con)
                        : std::make_unique<fast::Chain>(*study_, std::move(trait), rg, con);
        chain_->use_informed(cx.job.informed);
        chain_->use_tempering(cx.job.tempering);
        if (!resume) chain_->start();
        // A record to print sample lines from, only where they are printed.
        if (prints) printer_.emplace(printer_of, r0, con);
    }

    void sweep(int t) override {
        // Step widths adapted in the burn-in only: the counted sweeps keep the posterior.
        if (t > burn_in_) chain_->stop_adapting();
        chain_->sweep();
    }
    const ChainSample& view() override { return view_.of(*chain_, con_); }
    SlotMembers members(const ChainSample&) override {
        SlotMembers r;
        for (int s = 0; s < chain_->nr_riskset(); ++s) {
            r.count[static_cast<std::size_t>(s)] = static_cast<int>(chain_->slot_size(s));
            r.nonempty += chain_->slot_size(s) > 0 ? 1 : 0;
        }
        return r;
    }
    void print_sample(int t, bool line, bool block) override {
        if (!printer_) return;
        mirror_state(*chain_, *printer_, t);
        if (line) {
            con_.out << '\n';
            printer_->print_sample(t);
            if (chain_->nr_riskset() > 1) printer_->print_active_risk_parameters(0);
        }
        if (block) printer_->print_active_risk_parameters(0);
    }
    int nr_riskset() const override { return chain_->nr_riskset(); }
    float mean(int s) const override { return chain_->mean(s); }
    int nr_parameters() const override { return chain_->study().P; }
    const KindCounts& proposed() const override { return chain_->proposed; }
    const KindCounts& accepted() const override { return chain_->accepted; }
    void save(ByteWriter& w) const override { chain_->save(w); }
    void load(ByteReader& r) override { chain_->load(r); }
    ImputedStudy imputed(int file, const StudyBase& study) override {
        // Run 0's imputed genotypes, observed genotypes for the permutation
        // runs: the codes of the missing cells, not a record.
        studies_.add_imputed(file, *study.base, chain_->imputed_codes());
        return ImputedStudy{study.base, chain_->imputed_codes()};
    }
    float sd() const { return chain_->sd(); }

private:
    std::shared_ptr<const fast::Study> study_;
    std::vector<std::unique_ptr<Rng>> rngs_;
    Console& con_;
    int burn_in_;
    FastStudies& studies_;  // the engine's, where run 0's imputed study goes
    std::unique_ptr<fast::Chain> chain_;
    std::optional<Matrix> printer_;
    FastSampleView view_;
};

// The fast sampler's reading of a study: what the classic first task reads
// and prints of it before its header, and the fast study as read. A light
// record (genotypes read packed) gives its fast study the genotypes, and the
// warning on missing cells without probabilities comes from that study.
struct FastRead {
    StudyBase base;
    std::shared_ptr<const fast::Study> study;
};

std::string sampler_line(const JobSettings& job) {
    return std::string("# sampler: fast (packed genotypes, bitset risk sets, sufficient statistics") +
           (job.informed ? "; informed proposals" : "") + sampler_note(job) + ")";
}

class FastEngine : public Engine {
public:
    FastStudies studies;

    FastRead read(const TaskContext& cx, const Settings& set, int file, Rng& r0, Console& con) {
        con.out << "# file: " << set.the_filename << '\n';
        // Made in place: its parameter-by-slot tables are large in a large panel.
        auto record = std::make_shared<Matrix>(0, r0, set, con);
        Matrix& study = *record;
        study.make_from_settings();
        if (set.use_missing_file != 0.0f) study.open_missingfile(set.missing_threshold);
        FastRead r;
        if (!study.holds_genotypes()) {
            r.study = studies.get(file, 0, study);
            if (set.use_missing_file != 0.0f)
                study.warn_uncovered(set.prepared->source, r.study->uncovered, r.study->first_uncovered_individual,
                                     r.study->first_uncovered_snp);
            // The record's reading says which SNPs have no genotype; here the
            // fast study's cells do.
            for (std::size_t k = 0; k < r.study->missing_snps.size(); ++k)
                if (r.study->snp_cells[k + 1] - r.study->snp_cells[k] == r.study->n)
                    study.warn_no_genotype(r.study->missing_snps[k]);
        }
        if (needs_null_fit(cx)) r.base.null_fit = fit_study(study, cx.job.permute);
        r.base.base = std::move(record);
        if (!r.study) r.study = studies.get(file, 0, *r.base.base);
        r.base.has_missing = !r.study->missing_snps.empty();
        return r;
    }

    FirstChain first(const TaskContext& cx, const Settings& set, TaskRecord& t, Console& con, bool resume,
                     bool prints) override {
        std::vector<std::unique_ptr<Rng>> rngs;
        Rng& r0 = *rngs.emplace_back(std::make_unique<Rng>(stream_for(cx.job.seed, StreamKey{t.key.file, 0, 0})));
        FastRead read = this->read(cx, set, t.key.file, r0, con);
        FirstChain f;
        f.study = std::move(read.base);
        const Matrix& base = *f.study.base;
        auto chain = std::make_unique<FastRunChain>(read.study, trait_of(base), nullptr, std::move(rngs), r0, cx, set,
                                                    t.con, resume, base, r0, prints, studies);
        base.print_var();
        print_stream_lines(cx.job, set, con, sampler_line(cx.job), chain->sd());
        if (!cx.shape.no_run) f.chain = std::move(chain);
        return f;
    }

    StudyBase read_again(const TaskContext& cx, const Settings& set, int file, Rng& r0, Console& con) override {
        return read(cx, set, file, r0, con).base;
    }

    std::unique_ptr<RunChain> later(const TaskContext& cx, const Settings& set, TaskRecord& t, const Matrix& from,
                                    const NullFit& null_fit, bool resume, bool prints) override {
        std::vector<std::unique_ptr<Rng>> rngs;
        Rng& r0 =
            *rngs.emplace_back(std::make_unique<Rng>(stream_for(cx.job.seed, StreamKey{t.key.file, t.key.run, 0})));
        FastRunTrait run = fast_run_trait(from, cx.job.permute, t.key.run, null_fit, r0);
        auto fs = studies.get(t.key.file, t.key.run > 0 ? 1 : 0, from);
        Rng& rg = t.key.chain == 0 ? r0 : *rngs.emplace_back(std::make_unique<Rng>(stream_for(cx.job.seed, t.key)));
        const TraitPriors priors = run.priors ? *run.priors : fs->trait_priors();
        return std::make_unique<FastRunChain>(std::move(fs), std::move(run.trait), &priors, std::move(rngs), rg, cx,
                                              set, t.con, resume, from, r0, prints, studies);
    }

    ImputedStudy imputed(int file, const StudyBase& study, const std::vector<float>& values) override {
        // The fast sampler's: the code of every missing cell.
        std::vector<std::uint8_t> codes(values.size());
        for (std::size_t c = 0; c < values.size(); ++c) codes[c] = static_cast<std::uint8_t>(values[c]);
        studies.add_imputed(file, *study.base, codes);
        return ImputedStudy{study.base, std::move(codes)};
    }

    void forget(int file) override { studies.forget(file); }
};

}  // namespace

std::shared_ptr<Engine> make_fast_engine() { return std::make_shared<FastEngine>(); }

}  // namespace tovik

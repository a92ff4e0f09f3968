/*
 * Connects a job to everything it reports: result tables, diagnostics, answers, progress and the
 * message of a stopped run. observer() creates the collectors the options call for and puts them
 * in one list that the job feeds. After the job, finish() turns what they gathered into messages
 * and tables, running a prior-only job of its own for study inputs. Tables stay temporaries
 * registered in temps_ until the final commit, which lets stop() remove them when a signal
 * arrives.
 */
#include "app/outputs.hpp"

#include <algorithm>
#include <sstream>

#include "app/prior_side.hpp"
#include "fast/tempering.hpp"
#include "html/report.hpp"
#include "results/inclusion_batches.hpp"
#include "run/chain.hpp"
#include "run/job.hpp"

namespace tovik {

namespace {
// Study inputs describe a single study, so only the first entry gets names and genotype counts;
// files must then hold at least one entry.
std::vector<StudyInfo> studies_of(const std::vector<std::string>& files, const Settings& set,
                                  const io::StudyInput* study, bool fid_iid_keys) {
    std::vector<StudyInfo> studies = studies_from_settings(files, set);
    if (study) {
        studies[0].snp_names = study->snp_names;
        studies[0].snp_sites = study->snp_sites;
        studies[0].factor_names = study->env_names;
        studies[0].covariate_names = study->covar_names;
        // PLINK keys (and VCF keys split by --id-delim) are "FID IID"; a VCF
        // sample name is otherwise both IDs, as PLINK's --double-id reads it.
        for (const std::string& key : study->individual_ids) {
            // Split at the first blank: "F1 I1" becomes F1 and I1. Without FID IID keys the search
            // is skipped, so a sample name that contains a blank stays whole.
            const std::size_t blank = fid_iid_keys ? key.find(' ') : std::string::npos;
            if (blank == std::string::npos) studies[0].individual_ids.push_back({key, key});
            else studies[0].individual_ids.push_back({key.substr(0, blank), key.substr(blank + 1)});
        }
        // Probabilities that an options file turns off are not used.
        const auto cells = static_cast<std::int64_t>(study->individual_ids.size()) * study->nr_snp;
        const auto probabilities =
            study->cells_fixed_by_gp +
            (set.use_missing_file != 0.0f ? static_cast<std::int64_t>(study->missing.size()) : 0);
        studies[0].genotypes_called = study->cells_called;
        studies[0].genotypes_from_probabilities = probabilities;
        // The remainder, so the three counts add up to all cells: 100 individuals by 50 SNPs are
        // 5000; with 4900 called and 60 from probabilities, 40 were imputed.
        studies[0].genotypes_imputed = cells - study->cells_called - probabilities;
    }
    return studies;
}

std::vector<ModelTerms> model_terms_of(const std::vector<StudyInfo>& studies) {
    std::vector<ModelTerms> terms;
    for (const StudyInfo& s : studies) terms.push_back(model_terms(s.model));
    return terms;
}

// Numbered as the model numbers them, SNPs first and then factors; adjustment covariates are no
// parameters here and get no name.
std::vector<std::vector<std::string>> parameter_names(const std::vector<StudyInfo>& studies) {
    std::vector<std::vector<std::string>> names;
    for (const StudyInfo& s : studies) {
        names.emplace_back();
        for (int q = 0; q < s.snps + s.factors; ++q) names.back().push_back(s.parameter_name(q));
    }
    return names;
}
}  // namespace

Outputs::Outputs(const CommandLine& cl, const ProgramIo& io, const Settings& set, const std::vector<std::string>& files,
                 const io::StudyInput* study, std::ostream& err)
    : cl_(cl), err_(err), files_(files), studies_(studies_of(files, set, study, !cl.bfile.empty() || cl.id_delim != 0)),
      set_(set), arguments_(cl.arguments), progress_stream_(io.err), terminal_(io.err_is_terminal),
      writes_results_(io.writes_results), study_inputs_(study != nullptr), shows_progress_(io.shows_progress) {
    // where_ joins the list only when signals are taken here, since stop() is its only reader. The
    // hook captures this, so the object must stay where it is while the hook is registered.
    if (io.stop) {
        list_.add(&where_);
        stop_hook_ = io.stop->add([this](int signal, std::string& message) { stop(signal, message); });
    }
}

// Only notes which run is starting; the null return asks for no observer of the chain itself. With
// several runs at once, the last to start is the one remembered.
SampleObserver* Outputs::Whereabouts::chain_observer(const StreamKey& key) {
    file_ = key.file;
    run_ = key.run;
    return nullptr;
}

std::string Outputs::Whereabouts::text(const std::vector<std::string>& files, int permutations) const {
    // Copied once, so that the range check and the text use the same numbers even if another run
    // starts meanwhile.
    const int file = file_, run = run_;
    if (run < 0 || file < 0 || static_cast<std::size_t>(file) >= files.size()) return "before the first run";
    std::string s = "in run " + std::to_string(run) + " of " + files[static_cast<std::size_t>(file)] + " (";
    if (run == 0) s += "the unpermuted run";
    else s += "permutation run " + std::to_string(run) + " of " + std::to_string(permutations);
    if (files.size() > 1) s += ", data file " + std::to_string(file + 1) + " of " + std::to_string(files.size());
    return s + "; the latest run started)";
}

// The lock is taken before the temporaries are removed, so that none can appear behind the
// removal. Its release() gives up ownership without unlocking, which is what keeps it held.
void Outputs::stop(int signal, std::string& message) {
    // Held until the process ends: no table is made or renamed after.
    temps_.lock().release();
    const int removed = temps_.remove_all();
    message +=
        "tovik: stopped by " + StopSignals::name(signal) + " " + where_.text(files_, std::max(set_.nr_permutations, 0));
    if (temps_.complete()) message += "; the --out tables were complete";
    else if (cl_.out && writes_results_)
        message += "; no --out table written (" + std::to_string(removed) + " temporaries of " + *cl_.out + " removed)";
    message += '\n';
}

// May be called again: each collector is made only while its pointer is null, and job_ takes the
// latest job, which run_prior_side needs later. Returns null when nothing listens, so the job can
// go without an observer.
JobObserver* Outputs::observer(const JobSettings& job, const RunChoice& choice) {
    const bool per_run = choice.per_run_streams;
    job_ = job;
    if (cl_.out && writes_results_ && !results_) {
        RunInfo info;
        info.arguments = arguments_;
        info.per_run_streams = per_run;
        // Without streams per run the job is recorded as one thread and one chain, whatever the
        // options ask for.
        info.threads = per_run ? job.threads : 1;
        info.chains = per_run ? job.chains : 1;
        info.permutation_scheme = scheme_name(job.permute);
        // Where a choice came from, where an option or the study inputs made it.
        const auto from = [](ChoiceSource s) { return s == ChoiceSource::Written ? "" : source_name(s); };
        info.permutation_scheme_from = from(choice.permute.from);
        // The log names the sampler but where it is the written one as written.
        if (choice.sampler.value != SamplerKind::Classic || choice.sampler.from != ChoiceSource::Written) {
            info.sampler = sampler_name(choice.sampler.value);
            info.sampler_from = source_name(choice.sampler.from);
        }
        info.model_from = from(choice.model.from);
        if (job.tempering > 1) {
            std::ostringstream powers;
            // tellp() is 0 before the first power, so the blank goes only between powers.
            for (double b : fast::tempering_ladder(job.tempering)) powers << (powers.tellp() > 0 ? " " : "") << b;
            info.tempering = powers.str();
        }
        // temps_ is shared with stop(), which can thus remove the tables of a run cut short.
        results_ = std::make_unique<ResultsCollector>(*cl_.out, set_, info, studies_, ResultsLimits{}, &temps_);
        results_->start();
        convergence_ = std::make_unique<ConvergenceCollector>(parameter_names(studies_), info.chains,
                                                              counted_samples(set_), model_terms_of(studies_));
        list_.add(results_.get());
        list_.add(convergence_.get());
    }
    // Placed after the tables are set up, because the answers are gathered only where no tables
    // are.
    if (study_inputs_ && !results_ && !cl_.quiet && !answers_) {
        answers_ = std::make_unique<AnswerCollector>(studies_, set_.prior_only);
        list_.add(answers_.get());
    }
    if (shows_progress_ && !cl_.quiet && (cl_.progress || terminal_) && !progress_) {
        ProgressPlan plan;
        plan.files = static_cast<int>(files_.size());
        // One more than the permutations, for the unpermuted run 0: 100 permutations make 101
        // runs, and -1 is counted as 0 permutations.
        plan.runs = std::max(set_.nr_permutations, 0) + 1;
        plan.chains = per_run ? job.chains : 1;
        plan.runtime = set_.runtime;
        plan.terminal = terminal_;
        plan.quiet = cl_.quiet;
        progress_ = std::make_unique<ProgressReporter>(progress_stream_, plan);
        list_.add(progress_.get());
    }
    return list_.empty() ? nullptr : &list_;
}

// Estimates how often each side of the model is included under the prior alone, for the tables to
// set against the job's results. Needs results_ and the job_ kept by observer(), and must come
// before the tables are closed.
void Outputs::run_prior_side() {
    // Streams of their own: not those of the runs of the job.
    const std::uint32_t seed = static_cast<std::uint32_t>(set_.theseed) ^ 0x9e3779b9u;
    if (prior_side_by_draws(job_)) {
        const std::vector<InclusionSide> sides =
            prior_side_draws(set_, files_, seed, prior_side_draw_count(set_, job_));
        for (int f = 0; f < static_cast<int>(sides.size()); ++f)
            results_->set_prior_inclusion(f, sides[static_cast<std::size_t>(f)]);
        return;
    }
    const Settings prior = prior_side_settings(set_, prior_side_multiple(set_, job_));
    JobSettings job = job_;
    job.seed = seed;
    job.permute = PermutationScheme::Trait;
    job.threads = std::max(job.threads, 1);
    job.chains = std::max(job.chains, 1);
    // Not part of the job's checkpoints (which have ended by now).
    job.states = nullptr;
    // Its output is not the job's.
    std::ostringstream out, errors;
    Console con(out, nullptr, errors);
    // Sized from the changed settings, not from set_, as the prior run may count a different
    // number of samples.
    PriorInclusion side(counted_samples(prior));
    run_job(prior, files_, job, con, &side);
    for (int f = 0; f < static_cast<int>(files_.size()); ++f) results_->set_prior_inclusion(f, side.side(f));
}

// The order is fixed: the progress line ends before other messages follow, warnings are written
// before they are collected, and the tables are closed before the page is made.
void Outputs::finish(const std::vector<std::string>& messages) {
    if (progress_) progress_->finish();
    if (answers_) {
        for (const std::string& line : answers_->lines()) err_ << line << '\n';
        err_.flush();
    }
    if (!results_) return;
    // messages is a reference, so the loop below sees these warnings only if it is a list that
    // err_ feeds, as ErrorStream::lines() is.
    for (const std::string& w : convergence_->warnings(files_)) err_ << w << '\n';
    err_.flush();
    for (int f = 0; f < static_cast<int>(files_.size()); ++f)
        results_->set_convergence(f, convergence_->worst_rhat(f), convergence_->worst_ess_bulk(f));
    // The diagnostics' warnings have just joined the lines of standard error.
    for (const std::string& line : messages) results_->add_warning(line);
    if (study_inputs_ && set_.nr_permutations >= 0) run_prior_side();  // no run: nothing to weigh
    if (study_inputs_ && !studies_.empty()) results_->set_genotypes(0, snp_codes_of(set_.prepared, studies_[0].snps));
    // After the lines above were taken (the log has these in their own rows).
    if (study_inputs_ && !cl_.quiet) {
        for (const std::string& line : results_->end_of_run_lines()) err_ << line << '\n';
        err_.flush();
    }
    convergence_->write(results_->add_table(".diagnostics.tsv"), files_);
    // Closed but not yet renamed: the page looks up each table through written_path, and a failure
    // up to here leaves no table under its final name.
    results_->close();
    if (cl_.report)
        write_html_report(results_->add_table(".html"), *cl_.out,
                          [this](const std::string& table) { return results_->written_path(table); });
    // Every table and the page complete before any takes its final name.
    results_->commit();
}

}  // namespace tovik

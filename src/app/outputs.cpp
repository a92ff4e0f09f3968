#include "app/outputs.hpp"

#include "results/report_html.hpp"
#include "run/chain.hpp"

namespace tovik {

namespace {
std::vector<StudyInfo> studies_of(const std::vector<std::string>& files, const Settings& set,
                                  const io::StudyInput* study) {
    std::vector<StudyInfo> studies = studies_from_settings(files, set);
    if (study) {
        studies[0].snp_names = study->snp_names;
        studies[0].factor_names = study->env_names;
        studies[0].covariate_names = study->covar_names;
        studies[0].individual_ids = study->individual_ids;
    }
    return studies;
}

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
    : cl_(cl),
      err_(err),
      files_(files),
      studies_(studies_of(files, set, study)),
      set_(set),
      arguments_(cl.arguments),
      progress_stream_(io.err),
      terminal_(io.err_is_terminal),
      writes_results_(io.writes_results),
      shows_progress_(io.shows_progress) {}

JobObserver* Outputs::observer(const JobSettings& job) {
    const bool per_run = cl_.per_run_streams();
    if (cl_.out && writes_results_ && !results_) {
        RunInfo info;
        info.arguments = arguments_;
        info.per_run_streams = per_run;
        info.threads = per_run ? job.threads : 1;
        info.chains = per_run ? job.chains : 1;
        info.permute_residuals = job.permute_residuals;
        results_ = std::make_unique<ResultsCollector>(*cl_.out, set_, info, studies_);
        results_->start();
        convergence_ =
            std::make_unique<ConvergenceCollector>(parameter_names(studies_), info.chains, counted_samples(set_));
        list_.add(results_.get());
        list_.add(convergence_.get());
    }
    if (shows_progress_ && !cl_.quiet && (cl_.progress || terminal_) && !progress_) {
        ProgressPlan plan;
        plan.files = static_cast<int>(files_.size());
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

void Outputs::finish(const std::vector<std::string>& messages) {
    if (progress_) progress_->finish();
    if (!results_) return;
    for (const std::string& w : convergence_->warnings(files_)) err_ << w << '\n';
    err_.flush();
    for (int f = 0; f < static_cast<int>(files_.size()); ++f)
        results_->set_convergence(f, convergence_->worst_rhat(f), convergence_->worst_ess_bulk(f));
    // The diagnostics' warnings have just joined the lines of standard error.
    for (const std::string& line : messages) results_->add_warning(line);
    convergence_->write(*cl_.out + ".diagnostics.tsv", files_);
    results_->finish();
    if (cl_.report) write_html_report(*cl_.out);
}

}  // namespace tovik

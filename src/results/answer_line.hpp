// The line said at the end of a study-input run, one per data file:
//   tovik: FILE: P(at least one risk set) = 1.0, permutation p = 0.0099
//   (K = 100); top: rs870041=T/T in 64 % of samples, case fraction 0.65 vs
//   0.42, odds ratio 2.6 (2.0–3.4)
// or, for a --prior-only job, what the prior says:
//   tovik: FILE: P(at least one risk set) = 0.48 under the prior
//   (--prior-only: the trait is not used)
// and, for a job without --out, the observer that collects what it says.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "results/model_tally.hpp"
#include "results/study_info.hpp"
#include "run/job.hpp"

namespace tovik {

// A number of the line: two significant digits, their zeros kept ("2.0",
// "0.0099", "10"), as the report shows them too.
std::string answer_number(double v);

// `q0` P(nm>0) without empty risk sets of run 0; `at_least` the permutation
// runs at or above it of `permutations`; `top` from top_riskset_words.
std::string answer_line(const std::string& file, float q0, int permutations, int at_least, const std::string& top);
// The line of a --prior-only job: no permutation p, no effect size.
std::string prior_answer_line(const std::string& file, float q0);
// The line of a run 0 that counted no sample (with data files only: study
// inputs refuse such settings): no probability to give.
std::string no_sample_answer_line(const std::string& file, bool prior_only);

// The seed of the tally of chain `chain` of file `file`'s run 0 (the same
// for the tables and the line).
std::uint64_t chain_tally_seed(int file, int chain);

class AnswerCollector : public JobObserver {
public:
    // `prior_only`: the job samples the prior (prior_answer_line).
    AnswerCollector(std::vector<StudyInfo> studies, bool prior_only, ResultsLimits limits = {});
    ~AnswerCollector() override;
    SampleObserver* chain_observer(const StreamKey& key) override;
    bool holds_chain_state(const StreamKey& key) const override { return key.run == 0; }
    void save_chain(const StreamKey& key, ByteWriter& w) override;
    void load_chain(const StreamKey& key, ByteReader& r) override;
    const char* chain_state_name() const override { return "answers"; }
    void run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) override;
    // One line per data file with a run 0, in order.
    std::vector<std::string> lines() const;

private:
    class Chain;
    struct File {
        bool run0 = false;
        float q0 = 0;
        std::int64_t samples = 0;  // run 0's counted samples
        int permutations = 0, at_least = 0;
        std::string top;
    };
    std::vector<StudyInfo> studies_;
    bool prior_only_;
    ResultsLimits limits_;
    std::vector<File> files_;
    std::mutex mutex_;
    std::map<std::pair<int, int>, std::unique_ptr<Chain>> chains_;
};

}  // namespace tovik

// Convergence diagnostics of each data file's unpermuted run: rank-normalised
// split-R-hat, bulk- and tail-ESS and the Monte Carlo standard error of the
// mean, over the counted samples of every chain, for the log-likelihood, the
// SD, the baseline mean, the numbers of risk sets, the indicator of at least
// one non-empty risk set and each parameter's inclusion indicator. A
// quantity that is not a parameter of the file's model (ModelTerms) has a
// row of NaN and takes no part in the worst values and the warnings.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/trait_model.hpp"
#include "results/atomic_file.hpp"
#include "run/job.hpp"

namespace tovik {

struct ConvergenceRow {
    int file = 0;  // from 0
    std::string quantity;
    double rhat = 0, ess_bulk = 0, ess_tail = 0, mcse = 0;  // NaN where not defined
    bool parameter = true;                                  // false: not a parameter of the model, every value NaN
};

class ConvergenceCollector : public JobObserver {
public:
    // parameter_names[f]: the SNP and factor names of file f in parameter
    // order; `samples`: the counted samples of one chain, room for which is
    // made before the chain runs; terms[f]: which quantities file f's model
    // has (every one where not given).
    ConvergenceCollector(std::vector<std::vector<std::string>> parameter_names, int chains, int samples = 0,
                         std::vector<ModelTerms> terms = {});

    SampleObserver* chain_observer(const StreamKey& key) override;
    bool holds_chain_state(const StreamKey& key) const override { return key.run == 0; }
    void save_chain(const StreamKey& key, ByteWriter& w) override;
    void load_chain(const StreamKey& key, ByteReader& r) override;
    const char* chain_state_name() const override { return "convergence"; }

    // Every row, file by file in quantity order; computed on first call,
    // once the job has ended.
    const std::vector<ConvergenceRow>& rows();

    // The largest R-hat and the smallest bulk-ESS of file f over its model's
    // parameters (NaN when none).
    double worst_rhat(int file);
    double worst_ess_bulk(int file);

    // "tovik: warning: ..." lines for R-hat above 1.01 and a bulk-ESS of the
    // log-likelihood or of the indicator below 400, saying what to change.
    std::vector<std::string> warnings(const std::vector<std::string>& file_names);

    // The rows of PREFIX.diagnostics.tsv: file_index, file, quantity, rhat,
    // ess_bulk, ess_tail, mcse.
    void write(AtomicFile& out, const std::vector<std::string>& file_names);

    static constexpr double kRhatLimit = 1.01;
    static constexpr double kEssLimit = 400;

private:
    struct Chain : SampleObserver {
        void sample(const ChainSample& m, int t, bool counted) override;
        // The inclusion indicator of draw d of parameter q, 0 for a
        // parameter never included.
        std::vector<double> inclusion(int q) const;
        void save(ByteWriter& w) const;
        void load(ByteReader& r, std::size_t reserve);
        std::vector<double> scalars[6];
        // Series only of the parameters ever included: a large panel's
        // others cost nothing.
        std::unordered_map<int, std::vector<std::uint8_t>> included;
        std::vector<int> now;  // scratch: the parameters included in this draw
        std::size_t draws = 0;
    };
    std::vector<std::vector<std::string>> names_;
    std::vector<ModelTerms> terms_;
    int chains_;
    std::size_t samples_;
    std::mutex mutex_;
    std::vector<std::vector<std::unique_ptr<Chain>>> chains_by_file_;
    std::vector<ConvergenceRow> rows_;
    bool computed_ = false;
};

}  // namespace tovik

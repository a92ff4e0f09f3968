// What the counted samples of a file's unpermuted run say about the model:
// how often each parameter is a condition of a non-empty risk set (with its
// genotype masks or threshold directions and values), which pairs of
// parameters share one, and how often each risk-set definition occurs with
// its size and means. One tally per chain, merged when the run is done.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/matrix.hpp"
#include "run/sample_view.hpp"
#include "run/chain.hpp"
#include "results/value_store.hpp"

namespace tovik {

// Memory bounds of the results (see docs/results-format.md).
struct ResultsLimits {
    std::size_t threshold_values_cap = 1'000'000;  // threshold values per factor
    std::size_t riskset_values_cap = 100'000;      // values per definition and quantity
    std::size_t definitions_cap = 10'000;          // distinct definitions per file
    int top_definitions = 20;                      // rows of the risk-set table
};

struct ParameterTally {
    std::int64_t samples = 0;             // counted samples with the parameter in a non-empty risk set
    std::int64_t occurrences = 0;         // (sample, non-empty risk set) pairs with it
    std::array<std::int64_t, 8> masks{};  // SNP: occurrences by mask code; [0] other codes
    std::int64_t ge = 0, le = 0;          // factor: occurrences by direction
    ValueStore thresholds;                // factor: |t| of each occurrence
};

struct DefinitionTally {
    std::int64_t samples = 0, occurrences = 0;
    double size_sum = 0, mean_sum = 0, adjusted_sum = 0;
    ValueStore means, adjusted;
    // Against the baseline set at the same sample. Quantitative trait:
    // `effect` the difference of the means, `effect_other` that difference
    // in residual SDs. 0/1 trait: `effect` the odds ratio, `effect_other`
    // the baseline's probability (its case fraction). Logistic model: the
    // odds ratio exp(alpha_s - alpha_0), and the baseline's intercept.
    ValueStore effect, effect_other;
    std::vector<ValueStore> thresholds;  // one per factor condition, in the key's order
    std::int64_t last_sample = 0;
};

// A definition's key: per condition in parameter order, the parameter index
// (4 bytes, little end first) and its code: the SNP mask code, or 1 for a
// factor's >= and 2 for its <=.
inline constexpr unsigned char kFactorAtLeast = 1, kFactorAtMost = 2;
struct DefinitionCondition {
    int parameter;
    unsigned char code;
};
std::vector<DefinitionCondition> decode_definition(const std::string& key);

class ModelTally {
public:
    ModelTally(const ResultsLimits& limits, std::uint64_t seed);

    // One counted sample of the record in its committed state; `members`
    // from count_members. No allocation once the record's sizes are known,
    // except for a pair or definition not seen before.
    void add(const ChainSample& m, const SlotCounts& members);
    // Sizes the tally for a study (done by the first add otherwise).
    void shape(int nr_snp, int nr_parameters, int max_active);
    // Adds another chain's tally of the same study.
    void merge(const ModelTally& other);

    std::int64_t samples() const { return samples_; }
    int nr_snp() const { return nr_snp_; }
    int nr_parameters() const { return static_cast<int>(params_.size()); }
    const std::vector<ParameterTally>& parameters() const { return params_; }
    // Key: first parameter << 32 | second parameter (first < second).
    const std::unordered_map<std::uint64_t, std::int64_t>& pairs() const { return pairs_; }
    const std::unordered_map<std::string, DefinitionTally>& definitions() const { return definitions_; }
    // Occurrences of definitions first seen after the cap was reached.
    std::int64_t untracked() const { return untracked_; }

    // What the tally has counted, as bytes (src/results/chain_bytes.cpp):
    // a tally loaded from them counts on as this one would. The limits and
    // the seed are the constructor's.
    void save(ByteWriter& w) const;
    void load(ByteReader& r);

private:
    void adjustment_sums(const ChainSample& m, const SlotCounts& members);
    DefinitionTally* definition(const std::string& key, int factor_conditions);

    ResultsLimits limits_;
    std::uint64_t seed_;
    std::int64_t samples_ = 0;
    int nr_snp_ = 0;
    std::vector<ParameterTally> params_;
    std::unordered_map<std::uint64_t, std::int64_t> pairs_;
    std::unordered_map<std::string, DefinitionTally> definitions_;
    std::int64_t untracked_ = 0;

    // Scratch reused by every sample.
    std::vector<std::int64_t> last_sample_;  // per parameter
    struct Cond {
        int q;
        unsigned char code;
        float t;  // |threshold| of a factor
    };
    std::vector<Cond> conds_;
    std::vector<std::uint64_t> pairs_now_;
    std::string key_;
    std::array<double, Matrix::RISK_SET_CAPACITY> adjust_sum_{};
    // The covariate columns, copied at the first sample (they never change
    // during a run), covariate-major.
    std::vector<float> covariates_;
    std::vector<std::uint8_t> sums_slot_;  // the assignment x_sum_ belongs to
    std::vector<double> x_sum_;            // per slot and covariate: sum of x_ij
};

}  // namespace tovik

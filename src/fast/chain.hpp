// One chain of the fast sampler: the state a run changes, over a study it
// only reads. The model, priors and moves are those of the classic record;
// the members of a risk set are the AND of its conditions' bitsets, the
// likelihood comes from per-slot sufficient statistics, and nothing in a
// sweep costs time per SNP.
#pragma once
#include <array>
#include <memory>
#include <cstdint>
#include <limits>
#include <vector>

#include "fast/factor_ranks.hpp"
#include "fast/informed_part.hpp"
#include "fast/logistic_model.hpp"
#include "fast/proposal.hpp"
#include "fast/study.hpp"
#include "fast/tempering.hpp"
#include "model/matrix.hpp"
#include "util/byte_stream.hpp"
#include "util/console.hpp"
#include "util/rng.hpp"

namespace tovik::fast {

// The small part of a state: slots, conditions, means. Copied whole between
// the current and the proposed side.
struct Slots {
    int count = 1;  // slots in use, baseline included
    std::array<float, kSlots> mean{};
    std::array<int, kSlots> nr_active{};
    std::array<int, kSlots> members{};  // pool entry of each risk set's members
};

class Chain {
public:
    // `trait`: the trait this run explains (as read, or permuted); its
    // range, midrange, kappa and mean are the study's, or `priors` (those
    // of a drawn trait). Its tempered replicas take the same.
    Chain(const Study& study, std::vector<float> trait, Rng& rg, Console& con);
    Chain(const Study& study, std::vector<float> trait, const TraitPriors& priors, Rng& rg, Console& con);
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // The state a run starts from: missing genotypes imputed, the baseline
    // alone at the trait mean, the starting SD.
    void start();
    // One sweep: every move in the classic order (the sweep plan).
    void sweep();
    // New trait values for the same individuals; the likelihood follows.
    void set_trait(const std::vector<float>& y);
    // Adds the informed proposals (informed_moves.hpp) to the sweep.
    void use_informed(bool on, int pool = InformedWeights::kPool);
    bool informed() const { return inf_ != nullptr; }
    // Tempered replicas (tempering.hpp): R chains in all, this one at power
    // 1; before start(). 1: none.
    void use_tempering(int replicas);
    int replicas() const;
    const std::vector<double>& ladder() const;
    // The share of accepted swaps of replicas pair and pair + 1.
    double swap_rate(int pair) const;
    // The logistic model's parts (null for the written models); its step
    // widths are adapted until stop_adapting(), called when the burn-in ends.
    const LogisticModel* logistic() const { return logit_.get(); }
    void stop_adapting();

    // --- the committed state, read at sample points
    const Study& study() const { return st_; }
    const TraitPriors& trait_priors() const { return tp_; }
    int nr_riskset() const { return cur_.count; }
    float mean(int s) const { return cur_.mean[static_cast<std::size_t>(s)]; }
    const float* means() const { return cur_.mean.data(); }
    int nr_active(int s) const { return cur_.nr_active[static_cast<std::size_t>(s)]; }
    const Condition& condition(int s, int k) const { return cur_cond_[index(s, k)]; }
    double like() const { return like_; }
    float sd() const { return sd_; }
    const std::vector<float>& adjust() const { return adjust_; }
    const std::vector<float>& trait() const { return trait_; }
    // Members of slot s under the current placement.
    std::int64_t slot_size(int s) const;
    // The slot of every individual (n bytes).
    void slots_of(std::uint8_t* out) const;
    // The current code of missing cell c (an index into the study's cells).
    int imputed(std::size_t c) const { return codes_[c]; }
    // Those of every missing cell, in the study's order.
    const std::vector<std::uint8_t>& imputed_codes() const { return codes_; }

    KindCounts proposed{}, accepted{};

    // The state at a sweep boundary as bytes, with the generators (this
    // chain's and its replicas'), and a chain made as this one was (same
    // study, trait, informed and tempering options) set to such a state
    // instead of start(): it then sweeps as the saved one would. The layout
    // is in chain_bytes.cpp; load throws std::runtime_error when the bytes
    // do not fit the chain.
    void save(ByteWriter& w) const;
    void load(ByteReader& r);

    // The log-likelihood of the current state computed from the individuals,
    // not the statistics (for tests).
    double likelihood_from_individuals() const;
    // One move alone from the committed state (for tests, which run it many
    // times and compare what it draws with the move's exact conditional;
    // the condition moves need use_informed(true)).
    enum class LoneMove { snp_condition, factor_redraw, means };
    void run_alone(LoneMove move);
    // The log of a death's ratio of priors and proposal probabilities (the
    // likelihood's left out) for risk set d (1 .. nr_riskset() - 1, above
    // the least number of sets), from the committed state, which it leaves
    // as it is (for tests).
    double death_log_ratio(int d);
    // The class statistics the informed SNP moves keep for a current set's
    // conditions but one, in this chain and its replicas: how many there
    // are, and how many of them differ from those computed afresh among
    // that set's members in the chain's state (for tests; none should).
    struct KeptStats {
        int checked = 0, stale = 0;
    };
    KeptStats check_kept_class_stats();

private:
    friend class ProposalSite;
    // The sweep's steps in order (sweep_plan.cpp): a move of the chain's own
    // or a part; made again whenever the chain's parts change.
    struct Step {
        void (*own)(Chain&) = nullptr;
        Proposal* part = nullptr;
    };
    void make_plan();
    // The parts of use_informed and use_tempering, before the plan is made again.
    void inform(int pool);
    void temper_with(int replicas);

    // --- moves
    void update_riskset_nr();
    void create_riskset();
    void delete_riskset();
    // The death of risk set d proposed (side prop_, placed by place()):
    // the log ratio death_log_ratio gives.
    double propose_death(int d);
    void update_mean_normal(int chosen);
    int order(int k) const;
    void update_sd(float step);
    void update_adjust(float step);
    void update_missing();
    void refresh();
    // The logistic model's random-walk moves (logistic_moves.cpp): one
    // intercept (-1: a random slot), one coefficient; each of them once.
    void update_intercept(int k);
    void update_coefficient(int j);
    void update_logistic();
    // Informed proposals: a SNP condition redrawn by weight; a birth's one
    // SNP condition by weight (false: the written birth draws); the log of
    // the probability of proposing a born set, either way.
    void informed_condition();
    // Its pieces (informed_set_stats.cpp): the class statistics among the
    // members of set s's conditions but j, kept for the last few such sets;
    // the set's SNPs but condition skip's, sorted, and their number.
    const ClassStats& class_stats_without(int s, int j);
    int class_stats_key(int s, int j, std::array<std::uint64_t, kSlots>& key) const;
    int snp_conditions(int s, int skip, std::array<int, kSlots>& snps) const;
    bool informed_birth_conditions(int s);
    double birth_log_proposal(int k, const Condition* conds, float mean);
    // The SNP (or factor) weights of a one-condition birth of mean `inside`
    // (integrated over the mean where birth_mean_follows()); the share of
    // the informed births that draw a factor.
    void birth_weights(float inside, bool snp);
    // Whether a birth draws its set's mean after its conditions, from a
    // proposal near the mean's conditional given the set's members (the
    // informed sampler, but for the logistic model).
    bool birth_mean_follows() const { return inf_ && !logit_; }
    // That proposal for the set whose members are `members` (the other
    // sets ignored; exact_means.cpp):
    // a share from the mean's prior, the rest from a normal around the
    // conditional's mode, both cut to the admissible range.
    struct MeanLaw {
        double lo = 0, hi = 0, mode = 0, sdev = 1;
        double log_mass = 0, log_prior_mass = 0;  // of the normals within [lo, hi]
        bool near = false;                        // false: the prior only
    };
    MeanLaw birth_mean_law(const std::uint64_t* members) const;
    // Draws slot s's mean from it; the log of the prior density over the
    // proposal's, at `mean` (-infinity: outside the range).
    double draw_birth_mean(int s, const MeanLaw& law);
    double birth_mean_log_ratio(const MeanLaw& law, double mean) const;
    // Under higher_mean, the part of a birth's log-ratio (from m risk sets,
    // baseline mean `mean0`) that the ordered means' prior adds: log(Z(mean0)
    // C_m / C_m+1), Z the prior's share above mean0 and C_m = 1 / (m + 1)
    // the normaliser of m + 1 ordered means. The written birth leaves it out.
    double ordered_means_log_normaliser(int m, double mean0) const;
    // Whether births and deaths hold it: the logistic model's, and the
    // informed births' (whose mean does not come from the prior alone).
    bool holds_ordered_normaliser() const { return st_.higher_mean && (logit_ || birth_mean_follows()); }
    double factor_birth_share() const;
    // The weights' gain of moving individuals from the baseline's mean to
    // `inside`. The logistic model's means are intercepts: read as the case
    // fractions at the average covariates, which is its likelihood without
    // covariates and an approximation with them (a proposal only).
    Gain gain_of(float inside) const;
    // Factor conditions by weight (informed_factors.cpp): one redrawn, its
    // factor too; one added or removed. Their pieces: the members of a
    // set's conditions but j (null: every individual); the factors a set
    // may take in place of condition j (-1: besides all); a factor
    // condition by weight or from the prior; one of a set's factor
    // conditions (-1: none).
    void informed_factor_redraw();
    void informed_factor_toggle();
    const std::uint64_t* others_of(int s, int j);
    void factors_allowed(int s, int skip);
    Condition draw_factor_condition();
    int pick_factor_condition(int s);
    // Every mean of a quantitative trait drawn from its conditional within
    // the interval that keeps the placement (exact_means.cpp).
    void exact_means();
    void start_replicas();
    void trait_of_replicas(const std::vector<float>& y);
    void temper();
    void swap_state(Chain& o);

    // --- proposal pieces
    float draw_mask();
    float draw_threshold(int q);
    bool is_condition(const Slots& side, const std::vector<Condition>& conds, int s, int q) const;
    // Proposed slot s starts from current slot s, for every s below count.
    void same_slots(int count);
    // Rebuilds the proposed members of slot s (a fresh pool entry).
    void rebuild_members(int s);
    // Places every individual under the proposed slots and means; `src[s]`
    // is the current slot whose individuals proposed slot s starts from (-1:
    // none), and the statistics follow from those that changed.
    void place();
    // The logistic model's proposals (side prop_) keep the individuals'
    // terms they compute, for accept() to commit; one whose likelihood is
    // certainly below `reject_below` may stop early with -infinity.
    double likelihood(const Slots& side, const std::vector<double>& stats, float sd, const std::vector<float>& adjust,
                      double reject_below = -std::numeric_limits<double>::infinity());
    // With the logistic model and covariates: every individual's term of the
    // committed state afresh.
    void reset_terms();
    bool test(double r, MoveKind kind);
    void accept();
    void reject();
    int free_entry() const;
    // Adds (sign 1) or takes away (-1) the statistics of the individuals in
    // `bits` (a word per 64 individuals, `words` of them, from word `from`).
    void accumulate(double* stats, const std::uint64_t* bits, std::size_t from, std::size_t words, double sign) const;
    // The baseline's statistics: every individual's less the risk sets'.
    void baseline_from_totals(std::vector<double>& stats, int count) const;
    void sum_totals();
    void stats_from_scratch(const std::vector<std::uint64_t>& placed, int count, std::vector<double>& out) const;

    std::size_t index(int s, int k) const { return static_cast<std::size_t>(s * st_.max_active + k); }
    std::uint64_t* entry(int e) { return pool_.data() + static_cast<std::size_t>(e) * words_; }
    const std::uint64_t* entry(int e) const { return pool_.data() + static_cast<std::size_t>(e) * words_; }
    double* slot_stats(std::vector<double>& v, int s) const { return v.data() + static_cast<std::size_t>(s) * K_; }

    const Study& st_;
    TraitPriors tp_;  // the trait's range, midrange, kappa and mean
    Rng& rg_;
    Console& con_;
    std::vector<float> trait_;
    std::vector<double> y_;  // the trait less the centre (the trait mean; 0 for 0/1 traits)
    double centre_ = 0;
    std::size_t words_ = 0;
    std::size_t K_ = 0;  // statistics per slot: n, Σy, Σy², then Σx_j, Σx_j y, Σx_j x_k (not for the logistic model)
    std::vector<double> totals_;                // those of every individual
    std::vector<std::uint64_t> ones_;           // the individuals of trait 1 when every value is 0 or 1 (else empty)
    std::vector<std::uint64_t> enter_, leave_;  // scratch of place()

    Slots cur_, prop_;
    std::vector<Condition> cur_cond_, prop_cond_;  // kSlots × max_active
    std::array<int, kSlots> src_{};
    bool placed_anew_ = false;
    std::vector<std::uint64_t> pool_;               // kPool member sets
    std::vector<std::uint64_t> placed_, p_placed_;  // kSlots sets each
    std::vector<double> stats_, p_stats_;           // kSlots × K_ each
    double like_ = 0, p_like_ = 0;
    float sd_ = 0, p_sd_ = 0;
    std::vector<float> adjust_, p_adjust_;

    // Missing genotypes: the current code of every missing cell, this run's
    // allele frequencies of the SNPs with missing cells, scratch for undo.
    std::vector<std::uint8_t> codes_;
    std::vector<float> maf_;
    std::vector<std::uint8_t> old_codes_;
    std::vector<std::uint64_t> scratch_;
    std::array<int, kSlots> order_{};
    FactorRanks ranks_;

    std::unique_ptr<InformedPart> inf_;  // the informed proposals' state; null without them

    double power_ = 1.0;                    // the likelihood's power: 1 but in a tempered replica
    MeanPrior mp_;                          // the means' prior: the study's, or the intercepts'
    std::unique_ptr<LogisticModel> logit_;  // --model logistic
    std::unique_ptr<Replicas> hot_;

    std::vector<std::unique_ptr<Proposal>> parts_;
    std::vector<Step> plan_;
};

}  // namespace tovik::fast

// The order of a sweep: the written moves in the record's order, then what
// the chain's parts add (the informed proposals, the logistic model's
// steps, the tempered replicas' swap). A new move is a part (proposal.hpp)
// given its place here.
#include "fast/chain.hpp"
#include "fast/condition_proposals.hpp"

namespace tovik::fast {

void Chain::make_plan() {
    parts_.clear();
    plan_.clear();
    const auto own = [&](void (*step)(Chain&)) { plan_.push_back({step, nullptr}); };
    const auto part = [&](std::unique_ptr<Proposal> p) {
        plan_.push_back({nullptr, p.get()});
        parts_.push_back(std::move(p));
    };
    const auto mean = [](Chain& c) { c.update_mean_normal(-1); };
    const auto informed_structure = [&] {
        own([](Chain& c) { c.informed_condition(); });
        own([](Chain& c) { c.informed_factor_redraw(); });
        own([](Chain& c) { c.informed_factor_toggle(); });
    };

    part(std::make_unique<ConditionRedraw>(true));
    if (logit_) own([](Chain& c) { c.update_logistic(); });
    else own([](Chain& c) { c.update_adjust(0.2f); });
    if (st_.nr_env > 0) part(std::make_unique<ConditionRedraw>(false));
    own(mean);
    part(std::make_unique<ConditionCount>());
    part(std::make_unique<ConditionSwap>());
    if (inf_) informed_structure();
    own([](Chain& c) { c.update_missing(); });
    own(mean);
    own([](Chain& c) { c.refresh(); });
    own([](Chain& c) { c.update_riskset_nr(); });
    // Where the exact means draw every mean (informed, quantitative trait),
    // the random walk of the means keeps only its two steps above.
    const bool exact = inf_ && !st_.binary && !logit_;
    for (int u = 0; u < st_.mean_update_ratio; ++u) {
        if (logit_) own([](Chain& c) { c.update_intercept(-1); });
        else own([](Chain& c) { c.update_sd(c.st_.sd_step); });
        if (!exact) own(mean);
    }
    if (inf_) {
        // The structure again (each step keeps the law), the means first.
        for (int r = 1; r < inf_->structure_repeats; ++r) {
            own([](Chain& c) { c.exact_means(); });
            own([](Chain& c) { c.update_riskset_nr(); });
            informed_structure();
        }
        own([](Chain& c) { c.exact_means(); });
    }
    if (hot_) own([](Chain& c) { c.temper(); });
}

void Chain::sweep() {
    ProposalSite site(*this);
    for (const Step& step : plan_) {
        if (step.part) step.part->propose(site);
        else step.own(*this);
    }
}

const Study& ProposalSite::study() const { return c_.st_; }
Rng& ProposalSite::rng() { return c_.rg_; }
int ProposalSite::sets() const { return c_.cur_.count; }
int ProposalSite::conditions(int s) const { return c_.cur_.nr_active[static_cast<std::size_t>(s)]; }
const Condition& ProposalSite::condition(int s, int j) const { return c_.cur_cond_[c_.index(s, j)]; }
bool ProposalSite::holds(int s, int q) const { return c_.is_condition(c_.cur_, c_.cur_cond_, s, q); }
float ProposalSite::prior_value(int q) { return q < c_.st_.nr_snp ? c_.draw_mask() : c_.draw_threshold(q); }
void ProposalSite::propose(int s, int j, Condition c) { c_.prop_cond_[c_.index(s, j)] = c; }
void ProposalSite::propose_count(int s, int k) { c_.prop_.nr_active[static_cast<std::size_t>(s)] = k; }

bool ProposalSite::test_set(int s, double log_ratio, MoveKind kind) {
    c_.rebuild_members(s);
    c_.same_slots(c_.prop_.count);
    c_.place();
    return c_.test(log_ratio, kind);
}

}  // namespace tovik::fast

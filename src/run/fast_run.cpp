/*
 * Builds the studies that fast chains start from on first demand, and turns a chain's state into
 * the two forms the rest of the program reads. One lock guards the map of studies and a second one
 * in each entry guards the building of that study. When genotypes are missing, run 0's codes have
 * to arrive through add_imputed before a permutation run calls get. A chain's state goes out
 * either as a view of pointers and small buffers, or as a full copy into a record.
 */
#include "run/fast_run.hpp"

#include <algorithm>
#include <stdexcept>

#include "io/packed_study.hpp"
#include "model/permute.hpp"

namespace tovik {

// The map's lock covers only the lookup, so a slow build under the entry's own lock does not hold
// up tasks of other files. The shared pointer keeps the entry alive if forget erases it meanwhile.
std::shared_ptr<FastStudies::Entry> FastStudies::entry(int file, int which) {
    std::lock_guard lock(mutex_);
    auto& e = studies_[{file, which}];
    if (!e) e = std::make_shared<Entry>();
    return e;
}

std::shared_ptr<const fast::Study> FastStudies::get(int file, int which, const Matrix& from) {
    if (which == 0) {
        const auto e = entry(file, 0);
        // The first caller builds while later callers for the same study wait here, then share its
        // result. A record without genotype columns needs set.prepared, as the packed genotypes
        // are read through it.
        std::lock_guard lock(e->mutex);
        if (!e->study) {
            if (from.holds_genotypes()) e->study = std::make_shared<const fast::Study>(from);
            else e->study = std::make_shared<const fast::Study>(from.set.prepared->packed, from);
        }
        return e->study;
    }
    // This call releases entry 0's lock before entry 1's is taken, so the two are not held
    // together.
    auto read = get(file, 0, from);
    if (read->missing_snps.empty()) return read;
    const auto e = entry(file, 1);
    std::lock_guard lock(e->mutex);
    if (!e->study) throw std::logic_error("a permutation run's fast study before run 0's imputed genotypes");
    return e->study;
}

std::shared_ptr<const fast::Study> FastStudies::add_imputed(int file, const Matrix& from,
                                                            const std::vector<std::uint8_t>& codes) {
    auto read = get(file, 0, from);
    if (read->missing_snps.empty()) return read;
    const auto e = entry(file, 1);
    std::lock_guard lock(e->mutex);
    // The first codes win: a later call gets the study already made, whatever codes it brings.
    if (!e->study) e->study = std::make_shared<const fast::Study>(*read, codes);
    return e->study;
}

// Drops only the map's references; a task still holding a study keeps it.
void FastStudies::forget(int file) {
    std::lock_guard lock(mutex_);
    studies_.erase({file, 0});
    studies_.erase({file, 1});
}

// The result refers to this object's own sample and buffers and to arrays inside the chain, so the
// next call overwrites it and the chain has to outlive its use.
const ChainSample& FastSampleView::of(const fast::Chain& c, Console& con) {
    const fast::Study& st = c.study();
    ChainSample& s = s_;
    s.nr_individuals = static_cast<int>(st.n);
    s.nr_snp = st.nr_snp;
    s.nr_env = st.nr_env;
    s.nr_adjust = st.nr_adjust;
    s.max_active = st.max_active;
    s.binary_trait = st.binary;
    s.logistic = st.logistic ? 1 : 0;
    s.nr_riskset = c.nr_riskset();
    s.like = static_cast<float>(c.like());
    s.sd = c.sd();
    s.mean = c.means();
    s.adjust = c.adjust().data();
    slots_.resize(static_cast<std::size_t>(st.n));
    c.slots_of(slots_.data());
    s.riskset = slots_.data();
    s.trait = c.trait().data();
    covariates_.resize(static_cast<std::size_t>(st.nr_adjust));
    for (int j = 0; j < st.nr_adjust; ++j)
        covariates_[static_cast<std::size_t>(j)] = st.covariate[static_cast<std::size_t>(j)].data();
    s.covariate = covariates_.data();
    s.proposed = c.proposed.data();
    s.accepted = c.accepted.data();
    s.con = &con;
    // Each slot gets a row of `stride` elements: with max_active 8, slot 3 starts at element 24.
    // Both buffers are resized before row pointers are taken, since growing may move them.
    const auto stride = static_cast<std::size_t>(std::max(st.max_active, 1));
    params_.resize(stride * kSlotCapacity);
    values_.resize(stride * kSlotCapacity);
    // Clears the rows of a previous call that had more slots. Slot 0 has no conditions and stays
    // empty.
    s.conditions = {};
    for (int r = 1; r < c.nr_riskset(); ++r) {
        int* p = params_.data() + static_cast<std::size_t>(r) * stride;
        float* v = values_.data() + static_cast<std::size_t>(r) * stride;
        for (int k = 0; k < c.nr_active(r); ++k) {
            p[k] = c.condition(r, k).q;
            v[k] = c.condition(r, k).value;
        }
        s.conditions[static_cast<std::size_t>(r)] = {c.nr_active(r), p, v};
    }
    return s;
}

// The copies write in place, so the record's arrays must already have the study's sizes.
void mirror_state(const fast::Chain& c, Matrix& m, int t) {
    m.iteration = t;
    m.nr_riskset = m.p_nr_riskset = c.nr_riskset();
    m.like = m.p_like = static_cast<float>(c.like());
    m.sd = m.p_sd = c.sd();
    std::copy(c.adjust().begin(), c.adjust().end(), m.adjust.begin());
    std::copy(c.adjust().begin(), c.adjust().end(), m.p_adjust.begin());
    for (int s = 0; s < c.nr_riskset(); ++s)
        m.mean[static_cast<std::size_t>(s)] = m.p_mean[static_cast<std::size_t>(s)] = c.mean(s);
    c.slots_of(m.riskset.data());
    m.p_riskset = m.riskset;
    for (int s = 1; s < c.nr_riskset(); ++s) {
        // The chain lists only active conditions, so every flag of the slot is cleared first;
        // otherwise a condition dropped since the last call would stay flagged.
        for (int q = 0; q < m.nr_parameters; ++q) m.active[static_cast<std::size_t>(m.pq(q, s))] = 0;
        m.nr_active[static_cast<std::size_t>(s)] = c.nr_active(s);
        for (int k = 0; k < c.nr_active(s); ++k) {
            const fast::Condition& cond = c.condition(s, k);
            // If condition 0 of slot 2 has q 5 and value 1.5, the flag and the value go to pq(5,
            // 2), and lk(0, 2) gets 5.
            m.active[static_cast<std::size_t>(m.pq(cond.q, s))] = 1;
            m.risk_parameters[static_cast<std::size_t>(m.pq(cond.q, s))] = cond.value;
            m.active_risk_parameters[static_cast<std::size_t>(m.lk(k, s))] = cond.q;
        }
    }
    m.p_active = m.active;
    m.p_risk_parameters = m.risk_parameters;
    m.p_nr_active = m.nr_active;
    m.p_active_risk_parameters = m.active_risk_parameters;
}

std::vector<float> trait_of(const Matrix& m) {
    const float* y = m.column(m.trait_column);
    return std::vector<float>(y, y + m.nr_individuals);
}

FastRunTrait fast_run_trait(const Matrix& from, PermutationScheme scheme, int run, const NullFit& null_fit, Rng& r0) {
    // Drawn as the record draws it, without a copy of the record.
    FastRunTrait r{trait_of(from), std::nullopt};
    // Run 0 returns before any draw, leaving the stream r0 as it was.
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

}  // namespace tovik

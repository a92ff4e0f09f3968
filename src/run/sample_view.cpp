/*
 * Presents a Matrix as a ChainSample without copying its large arrays: most pointers lead straight
 * into the matrix, while covariate pointers and active conditions are gathered in buffers of the
 * view.
 */
#include "run/sample_view.hpp"

#include <algorithm>

namespace tovik {

const ChainSample& MatrixSampleView::of(const Matrix& m) {
    ChainSample& s = s_;
    s.nr_individuals = m.nr_individuals;
    s.nr_snp = m.nr_snp;
    s.nr_env = m.nr_env;
    s.nr_adjust = m.nr_adjust;
    s.max_active = m.max_active;
    s.binary_trait = m.binary_trait;
    s.nr_riskset = m.nr_riskset;
    s.like = m.like;
    s.sd = m.sd;
    s.mean = m.mean.data();
    s.adjust = m.adjust.data();
    s.riskset = m.riskset.data();
    s.trait = m.trait.data();
    covariates_.resize(static_cast<std::size_t>(m.nr_adjust));
    // Covariates come after column 0, the SNPs and the environment columns: with 10 SNPs and 2
    // environment columns, covariate 0 is column 13.
    for (int j = 0; j < m.nr_adjust; ++j)
        covariates_[static_cast<std::size_t>(j)] = m.column(1 + m.nr_snp + m.nr_env + j);
    s.covariate = covariates_.data();
    s.proposed = m.proposed.data();
    s.accepted = m.accepted.data();
    s.con = &m.con;
    // Listed parameters whose flag is clear are no conditions.
    const auto stride = static_cast<std::size_t>(m.list_stride);
    // Both buffers get their full size before pointers into them are stored, since a later resize
    // could leave those dangling. Slot r starts at r * stride.
    params_.resize(stride * kSlotCapacity);
    values_.resize(stride * kSlotCapacity);
    const int slots = std::min(m.nr_riskset, kSlotCapacity);
    for (int r = 1; r < slots; ++r) {
        int* p = params_.data() + static_cast<std::size_t>(r) * stride;
        float* v = values_.data() + static_cast<std::size_t>(r) * stride;
        int n = 0;
        const int listed = std::min(m.nr_active[static_cast<std::size_t>(r)], m.list_stride);
        for (int k = 0; k < listed; ++k) {
            const int q = m.active_risk_parameters[static_cast<std::size_t>(m.lk(k, r))];
            if (q < 0 || q >= m.nr_parameters || m.active[static_cast<std::size_t>(m.pq(q, r))] == 0) continue;
            // n moves only for kept entries, so three listed with the second inactive give count 2
            // without a gap.
            p[n] = q;
            v[n] = m.risk_parameters[static_cast<std::size_t>(m.pq(q, r))];
            ++n;
        }
        s.conditions[static_cast<std::size_t>(r)] = {n, p, v};
    }
    // s_ is reused, so unused slots are cleared of an earlier sample's conditions.
    for (int r = slots; r < kSlotCapacity; ++r) s.conditions[static_cast<std::size_t>(r)] = {};
    s.conditions[0] = {};
    return s;
}

}  // namespace tovik

/*
 * Counts, over the counted samples of a chain, which parameters, pairs of parameters and whole
 * definitions make up the non-empty risk sets. For each sample, add sorts the conditions of each
 * such set by parameter, updates the counts and builds a byte key under which the definition's
 * sizes, means, effects and thresholds are gathered. merge then joins the tallies of several
 * chains. The number of definitions is capped, and what finds no place is counted as untracked.
 * Seeds of the value stores come from the tally's seed and the parameter or key, not from the
 * order of arrival, so results can be repeated.
 */
#include "results/model_tally.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "run/streams.hpp"
#include "stats/riskset_effect.hpp"

namespace tovik {

namespace {

// Depends on the bytes of the key alone, so a definition gets the same store seeds in each run,
// which std::hash does not promise. Reading the bytes as unsigned keeps values above 127 the same
// on all platforms.
std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Makes one seed out of two numbers; the arguments are not interchangeable.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) { return splitmix64_mix(a ^ splitmix64_mix(b + 1)); }

}  // namespace

// Reads 5 bytes per condition: the parameter with its lowest byte first, then the code. The bytes
// 2 1 0 0 6 give parameter 1 * 256 + 2 = 258 with code 6. A tail shorter than 5 bytes is ignored.
std::vector<DefinitionCondition> decode_definition(const std::string& key) {
    std::vector<DefinitionCondition> out;
    for (std::size_t k = 0; k + 5 <= key.size(); k += 5) {
        std::uint32_t q = 0;
        for (int b = 3; b >= 0; --b) q = (q << 8) | static_cast<unsigned char>(key[k + static_cast<std::size_t>(b)]);
        out.push_back({static_cast<int>(q), static_cast<unsigned char>(key[k + 4])});
    }
    return out;
}

// Sizes are not known yet: the first sample sets them through shape, and until then an empty
// params_ tells merge that there is nothing but a sample count.
ModelTally::ModelTally(const ResultsLimits& limits, std::uint64_t seed) : limits_(limits), seed_(seed) {}

void ModelTally::shape(int nr_snp, int nr_parameters, int max_active) {
    nr_snp_ = nr_snp;
    const auto P = static_cast<std::size_t>(nr_parameters);
    params_.clear();
    for (std::size_t q = 0; q < P; ++q) {
        params_.emplace_back();
        // Seeded by parameter number, so each store draws differently from the others but the same
        // in a repeated run.
        params_.back().thresholds = ValueStore(limits_.threshold_values_cap, mix(seed_, q));
    }
    // 0 is never a sample number, because add raises samples_ before it compares; no parameter
    // starts out as already counted.
    last_sample_.assign(P, 0);
    const auto stride = static_cast<std::size_t>(std::max(max_active, 1));
    const auto slots = static_cast<std::size_t>(Matrix::RISK_SET_CAPACITY);
    conds_.resize(stride);
    // Room for more pairs than a sample can have while no set exceeds `stride` conditions, so
    // adding them does not allocate.
    pairs_now_.reserve(slots * stride * stride);
    key_.reserve(5 * stride);
}

// Fills adjust_sum_ with, for each risk set, the sum over its members of the covariates times
// their coefficients; add divides it by the set's size.
void ModelTally::adjustment_sums(const ChainSample& m, const SlotCounts& members) {
    const auto n = static_cast<std::size_t>(m.nr_individuals);
    const auto A = static_cast<std::size_t>(m.nr_adjust);
    // Copied once, as only the size is compared: all samples given to one tally must carry the
    // same covariates. Covariate j occupies n consecutive floats from j * n.
    if (covariates_.size() != n * A) {
        covariates_.resize(n * A);
        for (std::size_t j = 0; j < A; ++j)
            for (std::size_t i = 0; i < n; ++i) covariates_[j * n + i] = m.covariate[j][i];
    }
    // Per non-empty risk set, the sum over its individuals of
    // sum_j coef_j x_ij, as sum_j coef_j (sum of x_ij).
    // The assignment is often the one of the sample before: then so are
    // the sums of the covariates.
    const std::uint8_t* slot = m.riskset;
    if (sums_slot_.size() != n || std::memcmp(sums_slot_.data(), slot, n) != 0) {
        sums_slot_.assign(slot, slot + n);
        // Clears all slots, so that an empty one, skipped below, has sums of 0 and not those of an
        // earlier assignment.
        x_sum_.assign(Matrix::RISK_SET_CAPACITY * A, 0.0);
        for (int s = 1; s < m.nr_riskset; ++s) {
            if (members[static_cast<std::size_t>(s)] == 0) continue;
            const auto want = static_cast<std::uint8_t>(s);
            for (std::size_t j = 0; j < A; ++j) {
                // Four partial sums: the compiler keeps them in one vector.
                const float* x = covariates_.data() + j * n;
                double part[4] = {0, 0, 0, 0};
                std::size_t i = 0;
                // With n = 10 this takes individuals 0 to 7 in two blocks; 8 and 9 go to part[0]
                // in the loop after it.
                for (; i + 4 <= n; i += 4)
                    for (std::size_t k = 0; k < 4; ++k) part[k] += slot[i + k] == want ? double{x[i + k]} : 0.0;
                for (; i < n; ++i) part[0] += slot[i] == want ? double{x[i]} : 0.0;
                x_sum_[static_cast<std::size_t>(s) * A + j] = (part[0] + part[1]) + (part[2] + part[3]);
            }
        }
    }
    // Redone for each sample, since the coefficients can change while the assignment stays.
    // Coefficients 0.5 and -1 with covariate sums 10 and 2 give 5 - 2 = 3.
    adjust_sum_.fill(0.0);
    for (int s = 1; s < m.nr_riskset; ++s)
        for (std::size_t j = 0; j < A; ++j)
            adjust_sum_[static_cast<std::size_t>(s)] += m.adjust[j] * x_sum_[static_cast<std::size_t>(s) * A + j];
}

// Finds or creates the entry of a key. Null means that the key is new and the table full;
// definitions already in it go on being counted.
DefinitionTally* ModelTally::definition(const std::string& key, int factor_conditions) {
    auto it = definitions_.find(key);
    if (it != definitions_.end()) return &it->second;
    if (definitions_.size() >= limits_.definitions_cap) return nullptr;
    DefinitionTally d;
    const std::uint64_t h = mix(seed_, fnv1a(key));
    d.means = ValueStore(limits_.riskset_values_cap, mix(h, 1));
    d.adjusted = ValueStore(limits_.riskset_values_cap, mix(h, 2));
    // Seeds after those of the thresholds (3, 4, ...), so that those repeat.
    d.effect = ValueStore(limits_.riskset_values_cap, mix(h, 1001));
    d.effect_other = ValueStore(limits_.riskset_values_cap, mix(h, 1002));
    // The k-th factor condition takes number 3 + k, which stays clear of 1001 and 1002 for up to
    // 998 factor conditions.
    for (int k = 0; k < factor_conditions; ++k)
        d.thresholds.emplace_back(limits_.riskset_values_cap, mix(h, 3 + static_cast<std::uint64_t>(k)));
    return &definitions_.emplace(key, std::move(d)).first->second;
}

// Slot 0 is the baseline and is never tallied as a risk set; its mean only serves as the reference
// of the effects.
void ModelTally::add(const ChainSample& m, const SlotCounts& members) {
    if (params_.size() != static_cast<std::size_t>(m.nr_parameters()) || nr_snp_ != m.nr_snp)
        shape(m.nr_snp, m.nr_parameters(), m.max_active);
    // Comes before the return below, so samples without a risk set still count in the denominator
    // of every share. The new number also marks what has been counted in this sample.
    ++samples_;
    bool any = false;
    for (int s = 1; s < m.nr_riskset; ++s) any = any || members[static_cast<std::size_t>(s)] > 0;
    if (!any) return;
    if (m.nr_adjust > 0) adjustment_sums(m, members);
    pairs_now_.clear();
    for (int s = 1; s < m.nr_riskset; ++s) {
        const int size = members[static_cast<std::size_t>(s)];
        if (size == 0) continue;
        const SlotConditions& listed = m.conditions[static_cast<std::size_t>(s)];
        if (conds_.size() < static_cast<std::size_t>(listed.count))
            conds_.resize(static_cast<std::size_t>(listed.count));
        Cond* conds = conds_.data();
        int n = 0;
        for (int k = 0; k < listed.count; ++k) {
            const int q = listed.parameter[k];
            const float v = listed.value[k];
            Cond c{q, 0, 0.0f};
            if (q < m.nr_snp) {
                // A code outside 1 to 7 becomes 0, which keeps the index into masks in range.
                const int code = static_cast<int>(v);
                c.code = static_cast<unsigned char>(code >= 1 && code <= 7 ? code : 0);
            } else {
                // The sign of the value is the direction and its size the threshold: 0.39 means at
                // least 0.39 and -0.39 at most 0.39. Zero falls under at most.
                c.code = v > 0.0f ? kFactorAtLeast : kFactorAtMost;
                c.t = std::fabs(v);
            }
            // Insertion in parameter order (lists are short).
            int at = n++;
            // Sorting makes the key independent of the order in which the chain lists its
            // conditions: 7, 2, 5 and 5, 7, 2 both become 2, 5, 7.
            while (at > 0 && conds[at - 1].q > q) {
                conds[at] = conds[at - 1];
                --at;
            }
            conds[at] = c;
        }
        key_.clear();
        int factors = 0;
        for (int a = 0; a < n; ++a) {
            const Cond& c = conds[a];
            ParameterTally& p = params_[static_cast<std::size_t>(c.q)];
            // Counts the sample once for a parameter, however many risk sets hold it, while
            // occurrences rises each time.
            if (last_sample_[static_cast<std::size_t>(c.q)] != samples_) {
                last_sample_[static_cast<std::size_t>(c.q)] = samples_;
                ++p.samples;
            }
            ++p.occurrences;
            if (c.q < m.nr_snp) {
                ++p.masks[c.code];
            } else {
                ++(c.code == kFactorAtLeast ? p.ge : p.le);
                p.thresholds.add(c.t);
                ++factors;
            }
            for (int b = a + 1; b < n; ++b)
                pairs_now_.push_back(static_cast<std::uint64_t>(c.q) << 32 | static_cast<std::uint32_t>(conds[b].q));
            const auto uq = static_cast<std::uint32_t>(c.q);
            // Lowest byte first, as decode_definition reads it. The threshold stays out of the
            // key, so sets that differ only in their thresholds are one definition.
            for (int b = 0; b < 4; ++b) key_ += static_cast<char>((uq >> (8 * b)) & 0xFF);
            key_ += static_cast<char>(c.code);
        }
        DefinitionTally* d = definition(key_, factors);
        // Only the definition is lost: the parameters and pairs of this risk set have been counted
        // already.
        if (!d) {
            ++untracked_;
            continue;
        }
        if (d->last_sample != samples_) {
            d->last_sample = samples_;
            ++d->samples;
        }
        ++d->occurrences;
        const float mean = m.mean[static_cast<std::size_t>(s)];
        // Adds the members' average covariate part: a mean of 1.2, a sum of 3 and 10 members give
        // 1.2 + 0.3 = 1.5.
        const double adjusted =
            m.nr_adjust > 0 ? mean + adjust_sum_[static_cast<std::size_t>(s)] / size : static_cast<double>(mean);
        d->size_sum += size;
        d->mean_sum += mean;
        d->adjusted_sum += adjusted;
        d->means.add(mean);
        d->adjusted.add(static_cast<float>(adjusted));
        const RiskSetEffect effect = riskset_effect(mean, m.mean[0], m.sd, m.binary_trait != 0, m.logistic != 0);
        d->effect.add(effect.effect);
        d->effect_other.add(effect.other);
        int f = 0;
        // Follows the sorted order, so store f belongs to the f-th factor of the key.
        for (int a = 0; a < n; ++a)
            if (conds[a].q >= m.nr_snp) d->thresholds[static_cast<std::size_t>(f++)].add(conds[a].t);
    }
    // Pairs of all risk sets of the sample are gathered first and made unique here, so that each
    // adds one sample at most; unique needs them sorted.
    std::sort(pairs_now_.begin(), pairs_now_.end());
    const auto last = std::unique(pairs_now_.begin(), pairs_now_.end());
    for (auto it = pairs_now_.begin(); it != last; ++it) ++pairs_[*it];
}

void ModelTally::merge(const ModelTally& o) {
    if (o.params_.empty()) {
        samples_ += o.samples_;
        return;
    }
    if (params_.empty()) {
        // The assignment replaces everything, limits and seed included, so the samples counted
        // here so far are saved and added back.
        const std::int64_t before = samples_;
        *this = o;
        samples_ += before;
        return;
    }
    samples_ += o.samples_;
    untracked_ += o.untracked_;
    for (std::size_t q = 0; q < params_.size() && q < o.params_.size(); ++q) {
        ParameterTally& p = params_[q];
        const ParameterTally& r = o.params_[q];
        p.samples += r.samples;
        p.occurrences += r.occurrences;
        for (std::size_t c = 0; c < p.masks.size(); ++c) p.masks[c] += r.masks[c];
        p.ge += r.ge;
        p.le += r.le;
        p.thresholds.merge(r.thresholds);
    }
    for (const auto& [k, n] : o.pairs_) pairs_[k] += n;
    // By key: which definitions a full table takes in does not depend on
    // where the other's lie in memory (a tally restored from a checkpoint
    // holds the same ones in another order).
    std::vector<const std::pair<const std::string, DefinitionTally>*> theirs;
    theirs.reserve(o.definitions_.size());
    for (const auto& kd : o.definitions_) theirs.push_back(&kd);
    std::sort(theirs.begin(), theirs.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* kd : theirs) {
        const std::string& key = kd->first;
        const DefinitionTally& r = kd->second;
        auto it = definitions_.find(key);
        if (it == definitions_.end()) {
            if (definitions_.size() >= limits_.definitions_cap) {
                // A definition with 12 occurrences that finds the table full adds 12, the same
                // unit in which add counts.
                untracked_ += r.occurrences;
                continue;
            }
            definitions_.emplace(key, r);
            continue;
        }
        DefinitionTally& d = it->second;
        d.samples += r.samples;
        d.occurrences += r.occurrences;
        d.size_sum += r.size_sum;
        d.mean_sum += r.mean_sum;
        d.adjusted_sum += r.adjusted_sum;
        d.means.merge(r.means);
        d.adjusted.merge(r.adjusted);
        d.effect.merge(r.effect);
        d.effect_other.merge(r.effect_other);
        // Equal keys have the same factors in the same order, so the k-th stores of both sides
        // belong together.
        for (std::size_t k = 0; k < d.thresholds.size() && k < r.thresholds.size(); ++k)
            d.thresholds[k].merge(r.thresholds[k]);
    }
}

}  // namespace tovik

// The byte layouts of what the --out collectors keep of a chain, for a
// checkpoint: read by the same build that wrote them. Scratch and caches
// that the next sample rebuilds to the same bits (the covariate copy and
// sums of a tally, the pairs of one sample) are left out.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "results/inclusion_batches.hpp"
#include "results/model_tally.hpp"
#include "results/trace_rows.hpp"
#include "results/value_store.hpp"

namespace tovik {

// The fields go out with no names or tags, so their order here is the format: load() must read the
// same types in the same order, and a change to one needs the same change to the other. The
// capacity is widened to 64 bits so that its width is fixed.
void ValueStore::save(ByteWriter& w) const {
    w.put_vector(values_);
    w.put(seen_);
    w.put<std::uint64_t>(cap_);
    w.put(state_);
}

void ValueStore::load(ByteReader& r) {
    values_ = r.get_vector<float>();
    seen_ = r.get<std::int64_t>();
    cap_ = static_cast<std::size_t>(r.get<std::uint64_t>());
    state_ = r.get<std::uint64_t>();
    // A store holds no more values than its capacity and no more than it has seen. With a capacity
    // of 1000, 1000 values out of 5000 seen pass; 1001 values, or 10 values with 9 seen, throw.
    if (values_.size() > cap_ || static_cast<std::int64_t>(values_.size()) > seen_)
        throw std::runtime_error("a store of values with more than it may hold");
}

namespace {
// The count goes first, because get_stores() needs it to know how many stores to read back.
void put_stores(ByteWriter& w, const std::vector<ValueStore>& v) {
    w.put<std::uint64_t>(v.size());
    for (const ValueStore& s : v) s.save(w);
}
std::vector<ValueStore> get_stores(ByteReader& r) {
    const auto n = r.get<std::uint64_t>();
    std::vector<ValueStore> v;
    for (std::uint64_t k = 0; k < n; ++k) v.emplace_back().load(r);
    return v;
}
}  // namespace

// Parameters are written in index order and both maps sorted by key, so that equal tallies give
// equal bytes whatever the order of the maps in memory.
void ModelTally::save(ByteWriter& w) const {
    w.put(samples_);
    w.put(nr_snp_);
    w.put(untracked_);
    w.put<std::uint64_t>(params_.size());
    for (const ParameterTally& p : params_) {
        w.put(p.samples);
        w.put(p.occurrences);
        w.put(p.masks);
        w.put(p.ge);
        w.put(p.le);
        p.thresholds.save(w);
    }
    w.put_vector(last_sample_);
    // The maps by key: their order in memory is not part of the tally.
    std::vector<std::pair<std::uint64_t, std::int64_t>> pairs(pairs_.begin(), pairs_.end());
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::uint64_t> keys;
    std::vector<std::int64_t> counts;
    for (const auto& [k, n] : pairs) {
        keys.push_back(k);
        counts.push_back(n);
    }
    w.put_vector(keys);
    w.put_vector(counts);
    // Pointers to the map's entries are sorted in place of copies, which would duplicate every
    // store of values. They hold as long as definitions_ is not changed, as in this const method.
    std::vector<const std::pair<const std::string, DefinitionTally>*> defs;
    for (const auto& d : definitions_) defs.push_back(&d);
    std::sort(defs.begin(), defs.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    w.put<std::uint64_t>(defs.size());
    for (const auto* kd : defs) {
        const DefinitionTally& d = kd->second;
        w.put_string(kd->first);
        w.put(d.samples);
        w.put(d.occurrences);
        w.put(d.size_sum);
        w.put(d.mean_sum);
        w.put(d.adjusted_sum);
        d.means.save(w);
        d.adjusted.save(w);
        d.effect.save(w);
        d.effect_other.save(w);
        put_stores(w, d.thresholds);
        w.put(d.last_sample);
    }
}

// Replaces the counts, pairs and definitions the tally held. The limits given to the constructor
// are not among the bytes, so the tally must be built with them before it is loaded.
void ModelTally::load(ByteReader& r) {
    samples_ = r.get<std::int64_t>();
    nr_snp_ = r.get<int>();
    untracked_ = r.get<std::int64_t>();
    const auto P = r.get<std::uint64_t>();
    params_.clear();
    for (std::uint64_t q = 0; q < P; ++q) {
        ParameterTally& p = params_.emplace_back();
        p.samples = r.get<std::int64_t>();
        p.occurrences = r.get<std::int64_t>();
        r.get_into(p.masks);
        p.ge = r.get<std::int64_t>();
        p.le = r.get<std::int64_t>();
        p.thresholds.load(r);
    }
    last_sample_ = r.get_vector<std::int64_t>();
    // last_sample_ runs parallel to params_, one entry for each parameter; three parameters with
    // two entries would leave the third without its entry, so this throws.
    if (last_sample_.size() != params_.size()) throw std::runtime_error("a tally of two sizes");
    pairs_.clear();
    const auto keys = r.get_vector<std::uint64_t>();
    const auto counts = r.get_vector<std::int64_t>();
    if (keys.size() != counts.size()) throw std::runtime_error("a tally of pairs of two sizes");
    for (std::size_t k = 0; k < keys.size(); ++k) pairs_[keys[k]] = counts[k];
    definitions_.clear();
    const auto D = r.get<std::uint64_t>();
    for (std::uint64_t k = 0; k < D; ++k) {
        std::string key = r.get_string();
        DefinitionTally d;
        d.samples = r.get<std::int64_t>();
        d.occurrences = r.get<std::int64_t>();
        d.size_sum = r.get<double>();
        d.mean_sum = r.get<double>();
        d.adjusted_sum = r.get<double>();
        d.means.load(r);
        d.adjusted.load(r);
        d.effect.load(r);
        d.effect_other.load(r);
        d.thresholds = get_stores(r);
        d.last_sample = r.get<std::int64_t>();
        definitions_.emplace(std::move(key), std::move(d));
    }
}

void InclusionBatches::save(ByteWriter& w) const {
    w.put(length_);
    w.put(in_batch_);
    w.put(sample_);
    w.put_vector(last_);
    w.put_vector(now_);
    w.put<std::uint64_t>(done_.size());
    for (const auto& b : done_) w.put_vector(b);
}

void InclusionBatches::load(ByteReader& r) {
    length_ = r.get<std::int64_t>();
    in_batch_ = r.get<std::int64_t>();
    sample_ = r.get<std::int64_t>();
    last_ = r.get_vector<std::int64_t>();
    now_ = r.get_vector<std::int64_t>();
    // last_ and now_ are parallel arrays and must agree in size. The same error also reports a
    // batch length below 1.
    if (last_.size() != now_.size() || length_ < 1) throw std::runtime_error("batches of two sizes");
    done_.clear();
    const auto n = r.get<std::uint64_t>();
    for (std::uint64_t k = 0; k < n; ++k) done_.push_back(r.get_vector<std::int64_t>());
}

// Not const, because contents() flushes the spool and reads it back. The whole text so far goes
// into the checkpoint, since the temporary itself is removed with its AtomicFile.
void TraceRows::save(ByteWriter& w) {
    w.put_string(file_.contents());
    w.put(rows_);
    w.put(proposed_);
    w.put(accepted_);
}

void TraceRows::load(ByteReader& r) {
    // The saved text is written to the end of the spool, so rows already there would stay in front
    // of it and be missing from the restored count. Checked before anything is read or written.
    if (rows_ != 0) throw std::runtime_error("a trace restored after its first row");
    file_.write(r.get_view());
    rows_ = r.get<std::int64_t>();
    r.get_into(proposed_);
    r.get_into(accepted_);
}

}  // namespace tovik

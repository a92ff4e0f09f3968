// The fast chain's state as bytes, for a checkpoint at a sweep boundary:
// everything a sweep reads and changes, its own and its replicas'. Left
// out, because a chain made again from the same study and trait has them
// to the same bits: the trait and its centred copy, the totals over every
// individual, the informed proposals' bit planes and screened pool (their
// kept class statistics are a cache: a missing entry is computed again to
// the same values), and the scratch of the moves; and the logistic model's
// kept terms, computed afresh from the loaded state as every sweep's
// refresh computes them.
#include <stdexcept>

#include "fast/chain.hpp"

namespace tovik::fast {

namespace {
template <class T>
void put_rng(ByteWriter& w, const T& rng) {
    std::uint32_t words[Rng::kStateWords];
    rng.save_state(words);
    w.put(words);
}
template <class T>
void get_rng(ByteReader& r, T& rng) {
    std::uint32_t words[Rng::kStateWords];
    r.get_into(words);
    rng.load_state(words);
}
}  // namespace

void Chain::save(ByteWriter& w) const {
    put_rng(w, rg_);
    w.put(cur_);
    w.put(prop_);
    w.put_vector(cur_cond_);
    w.put_vector(prop_cond_);
    w.put(src_);
    w.put<std::uint8_t>(placed_anew_ ? 1 : 0);
    w.put_vector(pool_);
    w.put_vector(placed_);
    w.put_vector(p_placed_);
    w.put_vector(stats_);
    w.put_vector(p_stats_);
    w.put(like_);
    w.put(p_like_);
    w.put(sd_);
    w.put(p_sd_);
    w.put_vector(adjust_);
    w.put_vector(p_adjust_);
    w.put_vector(codes_);
    w.put_vector(maf_);
    w.put(proposed);
    w.put(accepted);
    for (const auto& part : parts_) part->save(w);
    if (logit_) logit_->save(w);
    w.put<std::uint32_t>(static_cast<std::uint32_t>(replicas()));
    if (!hot_) return;
    w.put(hot_->parity);
    w.put_vector(hot_->tried);
    w.put_vector(hot_->swapped);
    for (const auto& h : hot_->chains) h->save(w);
}

void Chain::load(ByteReader& r) {
    get_rng(r, rg_);
    r.get_into(cur_);
    r.get_into(prop_);
    r.get_array(cur_cond_.data(), cur_cond_.size());
    r.get_array(prop_cond_.data(), prop_cond_.size());
    r.get_into(src_);
    placed_anew_ = r.get<std::uint8_t>() != 0;
    r.get_array(pool_.data(), pool_.size());
    r.get_array(placed_.data(), placed_.size());
    r.get_array(p_placed_.data(), p_placed_.size());
    r.get_array(stats_.data(), stats_.size());
    r.get_array(p_stats_.data(), p_stats_.size());
    like_ = r.get<double>();
    p_like_ = r.get<double>();
    sd_ = r.get<float>();
    p_sd_ = r.get<float>();
    r.get_array(adjust_.data(), adjust_.size());
    r.get_array(p_adjust_.data(), p_adjust_.size());
    r.get_array(codes_.data(), codes_.size());
    r.get_array(maf_.data(), maf_.size());
    r.get_into(proposed);
    r.get_into(accepted);
    for (auto& part : parts_) part->load(r);
    if (logit_) logit_->load(r);
    if (cur_.count < 1 || cur_.count > kSlots || prop_.count < 1 || prop_.count > kSlots)
        throw std::runtime_error("a fast chain state with another number of risk sets than it may have");
    if (r.get<std::uint32_t>() != static_cast<std::uint32_t>(replicas()))
        throw std::runtime_error("a fast chain state with another number of tempered replicas");
    // The imputed genotypes are those of the state: nothing kept of others.
    if (inf_) inf_->snps.forget();
    // The logistic model's kept terms are those of the state, computed afresh.
    reset_terms();
    if (!hot_) return;
    hot_->parity = r.get<int>();
    r.get_array(hot_->tried.data(), hot_->tried.size());
    r.get_array(hot_->swapped.data(), hot_->swapped.size());
    for (auto& h : hot_->chains) h->load(r);
}

}  // namespace tovik::fast

// Several observers of a job as one: each is told everything, in order.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/job.hpp"

namespace tovik {

// The list owns none of its observers, so they must outlive it. mutex_ guards fans_ alone:
// observers_ is read without a lock, so add() has to be done before threads share the list. Saved
// state is matched by chain_state_name(), so holders of state for the same chain need different
// names.
class ObserverList : public JobObserver {
public:
    // Null is skipped, so the loops below can call through the pointers unchecked.
    void add(JobObserver* o) {
        if (o) observers_.push_back(o);
    }
    bool empty() const { return observers_.empty(); }

    bool needs_unpermuted_chains() const override {
        for (const JobObserver* o : observers_)
            if (o->needs_unpermuted_chains()) return true;
        return false;
    }

    bool holds_chain_state(const StreamKey& key) const override {
        for (const JobObserver* o : observers_)
            if (o->holds_chain_state(key)) return true;
        return false;
    }

    // Each holder's state under its name: a u32 count, then (name, bytes).
    void save_chain(const StreamKey& key, ByteWriter& w) override {
        std::vector<std::pair<std::string, std::string>> pieces;
        for (JobObserver* o : observers_) {
            if (!o->holds_chain_state(key)) continue;
            ByteWriter piece;
            o->save_chain(key, piece);
            if (!piece.bytes().empty()) pieces.emplace_back(o->chain_state_name(), piece.take());
        }
        // Without a piece not even a zero count is written, so the saved state stays empty;
        // saved_pieces() reads that as no pieces.
        if (pieces.empty()) return;
        w.put<std::uint32_t>(static_cast<std::uint32_t>(pieces.size()));
        for (const auto& [name, bytes] : pieces) {
            w.put_string(name);
            w.put_string(bytes);
        }
    }

    // Pieces are found by name, so the observers may stand in another order than when saved, and a
    // piece that no holder asks for is ignored.
    void load_chain(const StreamKey& key, ByteReader& r) override {
        const auto pieces = saved_pieces(r);
        for (JobObserver* o : observers_) {
            if (!o->holds_chain_state(key)) continue;
            const auto it = pieces.find(o->chain_state_name());
            if (it == pieces.end()) throw std::runtime_error("an observer's chain state is missing");
            ByteReader piece(it->second);
            o->load_chain(key, piece);
            if (!piece.at_end()) throw std::runtime_error("an observer's chain state is longer than its chain's");
        }
    }

    // With no holder any saved bytes will do; otherwise each holder must find its piece and accept
    // it. For holders A and B, a state with only A's piece gives false.
    bool restorable(const StreamKey& key, std::string_view saved) const override {
        if (!holds_chain_state(key)) return true;
        if (saved.empty()) return false;
        ByteReader r(saved);
        const auto pieces = saved_pieces(r);
        for (const JobObserver* o : observers_) {
            if (!o->holds_chain_state(key)) continue;
            const auto it = pieces.find(o->chain_state_name());
            if (it == pieces.end() || !o->restorable(key, it->second)) return false;
        }
        return true;
    }

    // Called for one chain at a time per thread; the fan-out it returns
    // lives as long as the list.
    SampleObserver* chain_observer(const StreamKey& key) override {
        std::vector<SampleObserver*> chosen;
        for (JobObserver* o : observers_)
            if (SampleObserver* s = o->chain_observer(key)) chosen.push_back(s);
        if (chosen.empty()) return nullptr;
        // A lone observer is handed out itself, which spares a Fan and a second virtual call per
        // sample.
        if (chosen.size() == 1) return chosen[0];
        auto fan = std::make_unique<Fan>(std::move(chosen));
        SampleObserver* result = fan.get();
        // Threads may ask for different chains at once. The Fan is on the heap, so result stays
        // valid when fans_ reallocates.
        std::lock_guard lock(mutex_);
        fans_.push_back(std::move(fan));
        return result;
    }

    void run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) override {
        for (JobObserver* o : observers_) o->run_done(file, run, tally, post);
    }

private:
    // The values are views that own nothing: the bytes behind r must stay alive while the map is
    // used.
    static std::map<std::string, std::string_view> saved_pieces(ByteReader& r) {
        std::map<std::string, std::string_view> pieces;
        if (r.at_end()) return pieces;
        const auto n = r.get<std::uint32_t>();
        for (std::uint32_t k = 0; k < n; ++k) {
            std::string name = r.get_string();
            // The name is read in its own statement because an assignment evaluates its right side
            // first, which would take the bytes before the name.
            pieces[std::move(name)] = r.get_view();
        }
        return pieces;
    }

    struct Fan : SampleObserver {
        explicit Fan(std::vector<SampleObserver*> o) : to(std::move(o)) {}
        void sample(const ChainSample& m, int t, bool counted) override {
            for (SampleObserver* s : to) s->sample(m, t, counted);
        }
        std::vector<SampleObserver*> to;
    };
    std::vector<JobObserver*> observers_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Fan>> fans_;
};

}  // namespace tovik

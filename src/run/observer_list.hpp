// Several observers of a job as one: each is told everything, in order.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "run/job.hpp"

namespace tovik {

class ObserverList : public JobObserver {
public:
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

    // Called for one chain at a time per thread; the fan-out it returns
    // lives as long as the list.
    SampleObserver* chain_observer(const StreamKey& key) override {
        std::vector<SampleObserver*> chosen;
        for (JobObserver* o : observers_)
            if (SampleObserver* s = o->chain_observer(key)) chosen.push_back(s);
        if (chosen.empty()) return nullptr;
        if (chosen.size() == 1) return chosen[0];
        auto fan = std::make_unique<Fan>(std::move(chosen));
        SampleObserver* result = fan.get();
        std::lock_guard lock(mutex_);
        fans_.push_back(std::move(fan));
        return result;
    }

    void run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) override {
        for (JobObserver* o : observers_) o->run_done(file, run, tally, post);
    }

private:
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

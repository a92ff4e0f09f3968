// A job observer that keeps, for every chain of a job, the trait it
// explains (at its first sample point) and its log-likelihood at each.
#pragma once
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "run/job.hpp"

namespace tovik::testing {

class ChainRecorder : public JobObserver {
public:
    struct Chain : SampleObserver {
        std::vector<float> trait;
        std::vector<float> likes;
        void sample(const ChainSample& m, int, bool) override {
            if (trait.empty()) trait.assign(m.trait, m.trait + m.nr_individuals);
            likes.push_back(m.like);
        }
    };
    SampleObserver* chain_observer(const StreamKey& k) override {
        std::lock_guard lock(mutex_);
        return &chains[{k.file, k.run, k.chain}];
    }
    // By (file, run, chain).
    std::map<std::tuple<int, int, int>, Chain> chains;

private:
    std::mutex mutex_;
};

}  // namespace tovik::testing

/*
 * Builds the closing line of each data file and collects the numbers it needs. Each chain of run 0
 * fills a tally of its own through the observer from chain_observer(); run_done() merges these
 * into the words about the top risk set, and lines() chooses the wording. A file's run 0 must be
 * done before its permutation runs are, because they are compared with its q0.
 */
#include "results/answer_line.hpp"

#include "results/model_tables.hpp"
#include "run/streams.hpp"
#include "stats/permutation_p.hpp"
#include "util/number_text.hpp"

namespace tovik {

namespace {
std::string probability_words(const std::string& file, float q0) {
    return "tovik: " + file + ": P(at least one risk set) = " + answer_number(q0);
}
}  // namespace

std::string answer_number(double v) { return format_number(v, {2, true}); }

std::string prior_answer_line(const std::string& file, float q0) {
    return probability_words(file, q0) + " under the prior (--prior-only: the trait is not used)";
}

std::string no_sample_answer_line(const std::string& file, bool prior_only) {
    return "tovik: " + file + ": P(at least one risk set) = NA" + (prior_only ? " under the prior" : "") +
           ": run 0 counted no sample (burn_in, run_time and sample_rate leave none)";
}

std::string answer_line(const std::string& file, float q0, int permutations, int at_least, const std::string& top) {
    std::string line = probability_words(file, q0);
    if (permutations > 0) {
        line += ", permutation p = " + answer_number(permutation_p(at_least, permutations)) +
                " (K = " + std::to_string(permutations) + ")";
    } else {
        line += " (no permutation run)";
    }
    return line + "; top: " + top;
}

std::uint64_t chain_tally_seed(int file, int chain) {
    // The file takes the high 32 bits and the chain the low ones: file 1, chain 2 gives 4294967298
    // before mixing. The unsigned 32-bit cast keeps a negative chain number from spilling into the
    // file's half.
    return splitmix64_mix((static_cast<std::uint64_t>(file) << 32) ^ static_cast<std::uint32_t>(chain));
}

class AnswerCollector::Chain : public SampleObserver {
public:
    Chain(const ResultsLimits& limits, std::uint64_t seed) : tally(limits, seed) {}
    void sample(const ChainSample& m, int, bool counted) override {
        if (counted) tally.add(m, count_members(m));
    }
    ModelTally tally;
};

AnswerCollector::AnswerCollector(std::vector<StudyInfo> studies, bool prior_only, ResultsLimits limits)
    : studies_(std::move(studies)), prior_only_(prior_only), limits_(limits), files_(studies_.size()) {}
AnswerCollector::~AnswerCollector() = default;

SampleObserver* AnswerCollector::chain_observer(const StreamKey& key) {
    // Permutation runs need only their Q, which run_done() receives, so they get no tally.
    if (key.run != 0) return nullptr;
    auto chain = std::make_unique<Chain>(limits_, chain_tally_seed(key.file, key.chain));
    SampleObserver* observer = chain.get();
    std::lock_guard lock(mutex_);
    // Replaces any tally already kept for this chain. The returned pointer is valid until that
    // happens or run_done() erases the chain.
    chains_[{key.file, key.chain}] = std::move(chain);
    return observer;
}

void AnswerCollector::save_chain(const StreamKey& key, ByteWriter& w) {
    if (key.run != 0) return;
    const Chain* c = nullptr;
    {
        // The lock covers only the search in the map. The tally is read without it, so the chain
        // must not be adding samples during the save.
        std::lock_guard lock(mutex_);
        const auto it = chains_.find({key.file, key.chain});
        if (it != chains_.end()) c = it->second.get();
    }
    if (c) c->tally.save(w);
}

void AnswerCollector::load_chain(const StreamKey& key, ByteReader& r) {
    if (key.run != 0) return;
    Chain* c = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = chains_.find({key.file, key.chain});
        if (it != chains_.end()) c = it->second.get();
    }
    // A chain not yet observed is made here. Calling chain_observer() for it after the load would
    // replace the loaded tally with an empty one.
    if (!c) c = static_cast<Chain*>(chain_observer(key));
    c->tally.load(r);
}

void AnswerCollector::run_done(int file, int run, const RiskSetTally& tally, const RunPosterior& post) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    File& f = files_[static_cast<std::size_t>(file)];
    if (run != 0) {
        ++f.permutations;
        // Ties count: with q0 at 0.5, permutation runs at 0.25, 0.5 and 0.75 give at_least 2 of 3.
        f.at_least += post.Q >= f.q0 ? 1 : 0;
        return;
    }
    f.run0 = true;
    f.q0 = post.Q;
    f.samples = tally.counted;
    ModelTally merged(limits_, 0);
    {
        std::lock_guard lock(mutex_);
        // The map is ordered by file and then chain, so this walks just this file's chains,
        // merging them in chain order whichever finished first. erase returns the next entry, and
        // the tallies are freed as they are merged.
        for (auto it = chains_.lower_bound({file, 0}); it != chains_.end() && it->first.first == file;) {
            merged.merge(it->second->tally);
            it = chains_.erase(it);
        }
    }
    f.top = top_riskset_words(studies_[static_cast<std::size_t>(file)], merged);
}

std::vector<std::string> AnswerCollector::lines() const {
    std::vector<std::string> out;
    for (std::size_t f = 0; f < files_.size(); ++f) {
        const File& file = files_[f];
        if (!file.run0) continue;
        // Tested ahead of prior_only_, since without samples neither of the other lines has a
        // probability to give.
        if (file.samples == 0) out.push_back(no_sample_answer_line(studies_[f].name, prior_only_));
        else if (prior_only_) out.push_back(prior_answer_line(studies_[f].name, file.q0));
        else out.push_back(answer_line(studies_[f].name, file.q0, file.permutations, file.at_least, file.top));
    }
    return out;
}

}  // namespace tovik

// What the --out collectors keep of a chain, saved part way and taken back
// by fresh collectors that see the rest of the chain, comes out as the
// collectors that saw the whole chain: tallies (with their reservoirs past
// their caps), inclusion batches, the trace and the convergence series. A
// list of observers continues a chain only when the saved state holds every
// piece its observers keep.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fast/chain.hpp"
#include "fast/planted_study.hpp"
#include "fast/study.hpp"
#include "results/convergence_table.hpp"
#include "results/inclusion_batches.hpp"
#include "results/model_tables.hpp"
#include "results/model_tally.hpp"
#include "results/trace_rows.hpp"
#include "run/fast_run.hpp"
#include "run/observer_list.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

// Caps small enough that the reservoirs and the table of definitions fill.
ResultsLimits small_limits() {
    // Each test that fills the table relies on these caps being far below the 400 samples fed.
    // With 12 tracked definitions, a chain that visits more of them has to count the rest as
    // untracked, which the first test asserts.
    ResultsLimits l;
    l.threshold_values_cap = 40;
    l.riskset_values_cap = 16;
    l.definitions_cap = 12;
    return l;
}

// The counted samples of a fast chain on a planted study (factors and a
// covariate, so thresholds and adjusted means are tallied), one per sweep.
void each_sample(int samples, std::uint32_t seed, const std::function<void(const ChainSample&, int)>& f) {
    // The parameters are numbered SNPs first, then factors, so 5 and 2 here must agree with the
    // StudyInfo in definition_texts and with the seven names in the convergence test.
    const int n = 70, snps = 5, envs = 2, adjust = 1;
    Harness h;
    h.set = small_settings(n, snps, envs, adjust);
    h.set.max_riskset = 5;
    h.set.the_max_active = 3;
    h.set.start_varians = 2.0f;
    auto record = make_record(h, planted_study(n, snps, envs, adjust, false, 0));
    const fast::Study study(*record);
    // The chain depends on the seed alone, so calls with different seeds stand for different
    // chains of one study.
    Rng rng(seed);
    fast::Chain chain(study, trait_of(*record), rng, h.con);
    chain.start();
    FastSampleView view;
    for (int t = 0; t < samples; ++t) {
        // Three sweeps lie between two samples, so t counts samples and not sweeps.
        for (int k = 0; k < 3; ++k) chain.sweep();
        f(view.of(chain, h.con), t);
    }
}

template <class T>
std::string bytes_of(const T& x) {
    ByteWriter w;
    x.save(w);
    return w.take();
}

// The tracked definitions as text, in ranked order, so comparing two lists checks the ranking as
// well as the set. The limit of 1000 is above the caps used here (12 and 30), so none is cut off.
std::vector<std::string> definition_texts(const ModelTally& t) {
    StudyInfo study;
    study.snps = 5;
    study.factors = 2;
    std::vector<std::string> out;
    for (const RankedDefinition& d : top_definitions(study, t, 1000)) out.push_back(d.text);
    return out;
}

constexpr int kSamples = 400;

// Equal, NaN where the other is NaN.
bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }
// The length is compared first because the loop indexes b by the size of a.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!same(a[k], b[k])) return false;
    return true;
}

TEST(CollectorBytes, TallyAndBatchesContinueFromTheirBytes) {
    // The cuts are an empty state (0), a single sample (1), the middle of a batch (400 samples in
    // 20 batches are 20 each, and 150 is 7.5 batches) and a state with only the last sample to
    // come (399).
    for (const int at : {0, 1, 150, kSamples - 1}) {
        SCOPED_TRACE(at);
        ModelTally whole(small_limits(), 99), cont(small_limits(), 99);
        InclusionBatches whole_b(kSamples, 20), cont_b(kSamples, 20);
        each_sample(kSamples, 7, [&](const ChainSample& s, int t) {
            const SlotCounts members = count_members(s);
            // The state is saved before sample t is added, so it holds samples 0 to at - 1. The
            // restored collectors then take sample t themselves: for a cut at 150, 150 loaded and
            // 250 added make 400.
            if (t == at) {
                const std::string tally = bytes_of(whole), batches = bytes_of(whole_b);
                ByteReader r(tally), rb(batches);
                cont.load(r);
                cont_b.load(rb);
                // Bytes left over would mean that load and save disagree on the layout.
                EXPECT_TRUE(r.at_end());
                EXPECT_TRUE(rb.at_end());
            }
            whole.add(s, members);
            whole_b.add(s, members);
            if (t >= at) {
                cont.add(s, members);
                cont_b.add(s, members);
            }
        });
        ASSERT_GT(whole.untracked(), 0) << "the table of definitions never filled: the caps were not reached";
        EXPECT_EQ(cont.samples(), kSamples);
        EXPECT_EQ(cont.untracked(), whole.untracked());
        EXPECT_EQ(cont.pairs(), whole.pairs());
        EXPECT_EQ(definition_texts(cont), definition_texts(whole));
        for (int q = 0; q < whole.nr_parameters(); ++q) {
            const auto& a = whole.parameters()[static_cast<std::size_t>(q)];
            const auto& b = cont.parameters()[static_cast<std::size_t>(q)];
            EXPECT_EQ(b.samples, a.samples);
            EXPECT_EQ(b.masks, a.masks);
            // The number seen also counts values the reservoir did not keep, while the quantiles
            // come from the kept ones. Both have to agree for the sampling to have gone on the
            // same way.
            EXPECT_EQ(b.thresholds.seen(), a.thresholds.seen());
            EXPECT_TRUE(same(b.thresholds.quantiles({0.1, 0.5, 0.9}), a.thresholds.quantiles({0.1, 0.5, 0.9})));
            EXPECT_TRUE(same(cont_b.mcse(q), whole_b.mcse(q)));
        }
        for (const auto& [key, d] : whole.definitions()) {
            const DefinitionTally& e = cont.definitions().at(key);
            EXPECT_EQ(e.samples, d.samples);
            // Compared without a tolerance: the restored sum has to be the very same number, with
            // the same values added to it in the same order.
            EXPECT_EQ(e.adjusted_sum, d.adjusted_sum);
            EXPECT_TRUE(same(e.means.quantiles({0.025, 0.5, 0.975}), d.means.quantiles({0.025, 0.5, 0.975})));
            EXPECT_TRUE(same(e.effect.quantiles({0.5}), d.effect.quantiles({0.5})));
        }
        // The saved form also covers state that the accessors above do not show.
        EXPECT_EQ(bytes_of(cont), bytes_of(whole));
    }
}

TEST(CollectorBytes, AFullTableTakesTheSameDefinitionsFromARestoredTally) {
    // Chain 1's tally as counted and as a checkpoint gives it back: merged
    // into chain 0's at a full table of definitions, the same ones get in.
    ResultsLimits limits = small_limits();
    // Above the 12 of small_limits, so that a chain 0 of 40 samples leaves part of the table free.
    limits.definitions_cap = 30;
    ModelTally chain0(limits, 1), chain1(limits, 2);
    // A short chain 0: room in the table for some of chain 1's definitions.
    each_sample(40, 7, [&](const ChainSample& s, int) { chain0.add(s, count_members(s)); });
    // At least three places must be free (27 of 30 taken at most); otherwise the merge would have
    // little or nothing to choose.
    ASSERT_LT(chain0.definitions().size(), limits.definitions_cap - 2);
    each_sample(kSamples, 8, [&](const ChainSample& s, int) { chain1.add(s, count_members(s)); });
    ModelTally restored(limits, 2);
    const std::string saved = bytes_of(chain1);
    ByteReader r(saved);
    restored.load(r);
    // Both start empty with the same seed and take chain 0 first, so the only difference is
    // whether chain 1 was restored.
    ModelTally a(limits, 0), b(limits, 0);
    a.merge(chain0);
    a.merge(chain1);
    b.merge(chain0);
    b.merge(restored);
    // More untracked than the two chains had together means that the merge itself turned
    // definitions away, so which ones get in really was decided there.
    ASSERT_GT(a.untracked(), chain0.untracked() + chain1.untracked()) << "the merge did not overflow the table";
    EXPECT_EQ(b.untracked(), a.untracked());
    EXPECT_EQ(definition_texts(b), definition_texts(a));
}

TEST(CollectorBytes, TraceContinuesFromItsBytes) {
    TempDir dir;
    // The flag passed to add turns true at t = 51, so the rows saved at this cut include both of
    // its values.
    const int at = 123;
    TraceRows whole(AtomicFile(dir.path() + "/whole"), 1, 0, 1);
    std::unique_ptr<TraceRows> cont;
    each_sample(kSamples, 7, [&](const ChainSample& s, int t) {
        const SlotCounts members = count_members(s);
        if (t == at) {
            cont = std::make_unique<TraceRows>(AtomicFile(dir.path() + "/cont"), 1, 0, 1);
            ByteWriter w;
            whole.save(w);
            ByteReader r(w.bytes());
            cont->load(r);
            EXPECT_TRUE(r.at_end());
        }
        whole.add(s, 10 * t, t > 50, members);
        // Null until the cut, so this test stands for t >= at, and the sample of the cut goes to
        // both traces.
        if (cont) cont->add(s, 10 * t, t > 50, members);
    });
    EXPECT_EQ(cont->rows(), kSamples);
    EXPECT_EQ(cont->file().contents(), whole.file().contents());
}

TEST(CollectorBytes, ConvergenceSeriesContinueFromTheirBytes) {
    const std::vector<std::vector<std::string>> names = {{"s1", "s2", "s3", "s4", "s5", "f1", "f2"}};
    // The first collector sees everything, the second only the samples before each cut, and the
    // third gets those as bytes and the rest as samples.
    ConvergenceCollector whole(names, 2, kSamples), parted(names, 2, kSamples), later(names, 2, kSamples);
    for (int chain = 0; chain < 2; ++chain) {
        const StreamKey key{0, 0, chain};
        SampleObserver* w = whole.chain_observer(key);
        SampleObserver* p = parted.chain_observer(key);
        SampleObserver* l = nullptr;
        // The chains are cut at different lengths, so the state of each must carry its own
        // position.
        const int at = chain == 0 ? 77 : 301;
        each_sample(kSamples, 7 + static_cast<std::uint32_t>(chain), [&](const ChainSample& s, int t) {
            if (t == at) {
                ByteWriter bw;
                parted.save_chain(key, bw);
                l = later.chain_observer(key);
                ByteReader r(bw.bytes());
                later.load_chain(key, r);
                EXPECT_TRUE(r.at_end());
            }
            w->sample(s, t, true);
            // At t == at the block above has already set l, so it is never used while null.
            if (t < at) p->sample(s, t, true);
            else l->sample(s, t, true);
        });
    }
    const auto& a = whole.rows();
    const auto& b = later.rows();
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE(a[k].quantity);
        EXPECT_EQ(b[k].quantity, a[k].quantity);
        EXPECT_TRUE(same({a[k].rhat, a[k].ess_bulk, a[k].ess_tail, a[k].mcse},
                         {b[k].rhat, b[k].ess_bulk, b[k].ess_tail, b[k].mcse}));
    }
}

// An observer that keeps state of run 0 under its name.
struct Keeper : JobObserver {
    explicit Keeper(const char* n) : name(n) {}
    bool holds_chain_state(const StreamKey& k) const override { return k.run == 0; }
    // The piece is the keeper's own name, so what load_chain reads back shows whose piece it was
    // given.
    void save_chain(const StreamKey&, ByteWriter& w) override { w.put_string(name); }
    void load_chain(const StreamKey&, ByteReader& r) override { loaded = r.get_string(); }
    const char* chain_state_name() const override { return name; }
    const char* name;
    std::string loaded;
};

TEST(CollectorBytes, AListContinuesAChainOnlyWithEveryPiece) {
    Keeper results("results"), convergence("convergence"), answers("answers");
    JobObserver progress;  // keeps nothing
    ObserverList both, one, other;
    both.add(&results);
    both.add(&convergence);
    both.add(&progress);
    one.add(&results);
    other.add(&answers);
    const StreamKey run0{0, 0, 1}, run1{0, 1, 0};
    ByteWriter w;
    both.save_chain(run0, w);
    const std::string saved = w.take();
    ByteWriter none;
    // No keeper holds state of run 1, so the list must write nothing at all, not even an empty
    // frame.
    both.save_chain(run1, none);
    EXPECT_TRUE(none.bytes().empty());
    // list | chain | saved state | restorable
    struct Row {
        const char* name;
        const ObserverList& list;
        StreamKey key;
        std::string saved;
        bool restorable;
    };
    const Row rows[] = {
        {"the same observers", both, run0, saved, true},
        {"fewer observers", one, run0, saved, true},
        {"an observer whose piece is missing", other, run0, saved, false},
        {"nothing saved", both, run0, "", false},
        {"a permutation run", other, run1, "", true},
    };
    // An empty state fails for run 0, where a keeper expects its piece, but is enough for run 1,
    // where none does.
    for (const Row& r : rows) EXPECT_EQ(r.list.restorable(r.key, r.saved), r.restorable) << r.name;
    ByteReader r(saved);
    // The state holds the pieces of two keepers, and this list has to pick out the one that
    // belongs to its single observer.
    one.load_chain(run0, r);
    EXPECT_EQ(results.loaded, "results");
}

}  // namespace
}  // namespace tovik::testing

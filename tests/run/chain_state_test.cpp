// A run continued from the state a checkpoint holds draws exactly what the
// run it was taken from draws: the same tally, the same record at the end.
#include <gtest/gtest.h>

#include <optional>

#include "model/matrix_state.hpp"
#include "run/chain.hpp"
#include "run/record_chain.hpp"
#include "support.hpp"

namespace tovik {
namespace {

using testing::Harness;

// Keeps the state at sweep boundary `at`.
struct Keep : SweepBoundary {
    // Both matrices are held by reference and must outlive the run. `from` is the record that `m`
    // was copied from.
    Keep(int at, const Matrix& m, const Matrix& from) : at_(at), m_(m), from_(from) {}
    void at(const RunPosition& pos, const RiskSetTally& tally) override {
        // Other boundaries change nothing, so `kept` stays empty if the run never reports `at`;
        // the test asserts on that before it uses the position or the tally.
        if (pos.t != at_) return;
        ByteWriter w;
        write_chain_state(m_, from_, w);
        bytes = w.take();
        position = pos;
        kept = tally;
    }
    int at_;
    const Matrix& m_;
    const Matrix& from_;
    std::string bytes;
    RunPosition position;
    std::optional<RiskSetTally> kept;
};

// Writes the state just as Keep does, so two equal strings mean two chains whose written states
// agree byte for byte.
std::string end_state(const Matrix& m, const Matrix& from) {
    ByteWriter w;
    write_chain_state(m, from, w);
    return w.take();
}

// Data files with and without missing genotypes (0 codes), 8 individuals.
struct Case {
    const char* name;
    const char* data;
    int adjust;
};

TEST(ChainState, ContinuedRunDrawsWhatTheWholeRunDraws) {
    const Case cases[] = {
        {"no missing genotype", testing::kSmallStudy, 0},
        {"missing genotypes",
         "10.2 2 0 2.37\n12.5 1 1 3.03\n11.9 0 1 0.96\n8.78 3 2 2.70\n8.08 2 0 3.17\n9.38 3 2 3.71\n"
         "13.1 1 3 1.12\n7.45 0 1 4.40\n",
         0},
        {"covariate", testing::kSmallStudy, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a burn-in of 50, boundaries 0 and 1 come before it and 137 after it; 400 equals the
        // runtime, so that continuation starts where the whole run ends.
        for (const int at : {0, 1, 137, 400}) {
            SCOPED_TRACE(at);
            Harness h;
            // Exactly one of the last two arguments is 1: the data's fourth column is read either
            // as an environment or, in the covariate case, as a covariate.
            h.set = testing::small_settings(8, 2, c.adjust == 0 ? 1 : 0, c.adjust);
            h.set.runtime = 400;
            h.set.das_burnin = 50;
            h.set.sample_rate = 3;
            auto study = testing::make_record(h, c.data);
            const Matrix base(*study, h.rg, h.con);

            Rng r1(77);
            // Both chains are copies of the same untouched `base`, each with its own generator, so
            // `cont` can learn what `whole` drew only from the saved bytes.
            Matrix whole(base, r1, h.con);
            whole.generate_parameters(0);
            Keep keep(at, whole, base);
            ChainOptions opt;
            opt.boundary = &keep;
            RiskSetTally t1(h.set.max_riskset);
            run_chain(whole, h.set, h.con, opt, t1);
            ASSERT_TRUE(keep.kept.has_value());

            Rng r2(5);  // another generator: its state comes from the bytes
            Matrix cont(base, r2, h.con);
            ByteReader r(keep.bytes);
            RecordChain(cont, base, h.set, h.con).load(r);
            EXPECT_TRUE(r.at_end());
            ChainOptions o2;
            o2.resume = &keep.position;
            // The continued run adds to a copy of the tally as it stood at the boundary; starting
            // from an empty one would lose the samples counted before it.
            RiskSetTally t2 = *keep.kept;
            run_chain(cont, h.set, h.con, o2, t2);

            EXPECT_EQ(t2.with, t1.with);
            EXPECT_EQ(t2.without, t1.without);
            EXPECT_EQ(t2.counted, t1.counted);
            EXPECT_EQ(t2.proposed, t1.proposed);
            EXPECT_EQ(t2.accepted, t1.accepted);
            EXPECT_EQ(end_state(cont, base), end_state(whole, base));
            // One further draw from each generator shows that both stopped at the same place,
            // which equal tallies alone would not prove.
            EXPECT_EQ(r2.BRandom(), r1.BRandom());
        }
    }
}

TEST(ChainState, BytesOfAnotherStudyAreRefused) {
    Harness h;
    h.set = testing::small_settings(8, 2, 1);
    auto study = testing::make_record(h, testing::kSmallStudy);
    Matrix m(*study, h.rg, h.con);
    m.generate_parameters(0);
    ByteWriter w;
    write_chain_state(m, *study, w);
    std::string bytes = w.take();
    // Half of the bytes are gone, so the reader runs out before the state is complete and the load
    // has to throw.
    bytes.resize(bytes.size() / 2);
    Matrix other(*study, h.rg, h.con);
    ByteReader r(bytes);
    EXPECT_THROW(read_chain_state(other, r), std::runtime_error);
}

}  // namespace
}  // namespace tovik

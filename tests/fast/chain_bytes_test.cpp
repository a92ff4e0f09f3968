// A fast chain set to the state another one saved at a sweep boundary sweeps
// on exactly as the saved one does: the same states, counts, likelihoods and
// draws to the end, with informed proposals and tempered replicas too (whose
// generators and swap counts are part of the state).
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/chain.hpp"
#include "fast/planted_study.hpp"
#include "fast/study.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

struct Case {
    const char* name;
    bool binary, informed;
    int replicas, adjust, missing_every;
    bool probabilities = false;  // missing cells of SNP 1 with probabilities from a file's lines
    bool logistic = false;       // --model logistic: intercepts, coefficients, adapted steps
};

constexpr Case kCases[] = {
    {"plain", false, false, 1, 0, 0},
    {"informed", false, true, 1, 0, 0},
    {"tempered", false, false, 3, 0, 0},
    {"informed tempered, missing genotypes", false, true, 3, 1, 5},
    {"binary informed", true, true, 1, 0, 0},
    {"covariates, missing genotypes", false, false, 1, 2, 4},
    {"missing genotypes with probabilities", false, false, 1, 1, 3, true},
    {"logistic, covariates", true, false, 1, 2, 0, false, true},
    {"logistic, missing genotypes", true, false, 1, 0, 4, false, true},
};

// Members are destroyed in reverse order: the study goes first, then the record it was built from,
// then the harness whose settings were used to make that record.
struct Made {
    Harness h;
    std::unique_ptr<Matrix> record;
    std::unique_ptr<fast::Study> study;
};

// Sets every option before the record is made, then applies the cell probabilities, and builds the
// study last, so that the study is constructed from the finished record.
void make(Made& m, const Case& c) {
    const int n = 70, snps = 5, envs = 2;
    m.h.set = small_settings(n, snps, envs, c.adjust);
    m.h.set.binary_trait = c.binary ? 1 : 0;
    m.h.set.logistic = c.logistic;
    m.h.set.max_riskset = 5;
    m.h.set.the_max_active = 3;
    m.h.set.start_varians = 2.0f;
    m.h.set.use_missing_file = c.probabilities ? 1.0f : 0.0f;
    m.h.set.higher_mean = c.probabilities ? 0 : m.h.set.higher_mean;
    m.record = make_record(m.h, planted_study(n, snps, envs, c.adjust, c.binary, c.missing_every));
    if (c.probabilities) {
        std::vector<MissingProbability> cells;
        // Genotype columns start at 1, so SNP 1 is column 2, and a stored 0 marks a missing cell.
        // Each such cell gets three probabilities that add up to 1.
        for (int i = 0; i < n; ++i)
            if (m.record->data(i, 2) == 0.0f) cells.push_back({i, 1, 0.2f, 0.5f, 0.3f});
        m.record->apply_missing_probabilities(cells, 0.9f, "test");
    }
    m.study = std::make_unique<fast::Study>(*m.record);
}

// Proposals and replicas are configured before the caller starts or loads the chain. A chain that
// is to load saved bytes needs the same configuration as the one that wrote them: a different
// number of replicas is refused in the last test.
std::unique_ptr<fast::Chain> chain_of(const Made& m, const Case& c, Rng& rng, Harness& h) {
    auto chain = std::make_unique<fast::Chain>(*m.study, trait_of(*m.record), rng, h.con);
    chain->use_informed(c.informed);
    chain->use_tempering(c.replicas);
    return chain;
}

std::string bytes_of(const fast::Chain& c) {
    ByteWriter w;
    c.save(w);
    return w.take();
}

TEST(FastChainBytes, ContinuedChainSweepsAsTheSavedOne) {
    constexpr int sweeps = 3000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Made m;
        make(m, c);
        // The save points include 0, before any sweep, and 2999, which leaves a single sweep to
        // repeat.
        for (const int at : {0, 1, 57, 1299, 2999}) {
            SCOPED_TRACE(at);
            Rng r1(77);
            auto whole = chain_of(m, c, r1, m.h);
            whole->start();
            std::string saved;
            std::vector<double> likes;
            int most_sets = 1;
            for (int t = 0; t < sweeps; ++t) {
                // The state is saved before sweep number "at" runs, and the likelihoods are
                // recorded from that sweep on, so likes[0] belongs to the first sweep of the
                // continued chain.
                if (t == at) saved = bytes_of(*whole);
                whole->sweep();
                if (t >= at) likes.push_back(whole->like());
                most_sets = std::max(most_sets, whole->nr_riskset());
            }
            EXPECT_GE(most_sets, 2) << "no risk set was ever born: the state saved little";

            Rng r2(5);  // another seed: the state comes from the bytes
            auto cont = chain_of(m, c, r2, m.h);
            ByteReader r(saved);
            // The second chain never calls start(); what it needs has to come from the bytes. The
            // check on the reader's end shows that loading consumes exactly what saving wrote.
            cont->load(r);
            EXPECT_TRUE(r.at_end());
            for (int t = at; t < sweeps; ++t) {
                cont->sweep();
                // Equality is exact, with no tolerance, and the test stops at the first sweep that
                // differs, because all later ones would most likely differ as well.
                ASSERT_EQ(cont->like(), likes[static_cast<std::size_t>(t - at)]) << "after sweep " << t;
            }
            EXPECT_EQ(cont->proposed, whole->proposed);
            EXPECT_EQ(cont->accepted, whole->accepted);
            EXPECT_EQ(cont->sd(), whole->sd());
            std::vector<std::uint8_t> a(70), b(70);
            whole->slots_of(a.data());
            cont->slots_of(b.data());
            EXPECT_EQ(b, a);
            // Swap rates belong to neighbouring pairs: three replicas give pairs 0 and 1, and a
            // single replica gives none.
            for (int p = 0; p + 1 < c.replicas; ++p) EXPECT_EQ(cont->swap_rate(p), whole->swap_rate(p));
            // Comparing the full saved bytes also covers state that the getters above do not
            // expose.
            EXPECT_EQ(bytes_of(*cont), bytes_of(*whole));
            // The next number from both generators must agree although they were seeded with 77
            // and 5, so loading has to restore the generator. This comes last because drawing
            // moves both generators on.
            EXPECT_EQ(r2.BRandom(), r1.BRandom());
        }
    }
}

TEST(FastChainBytes, BytesOfAnotherChainAreRefused) {
    Made m;
    make(m, kCases[2]);  // three replicas
    Rng r1(77);
    auto tempered = chain_of(m, kCases[2], r1, m.h);
    tempered->start();
    const std::string bytes = bytes_of(*tempered);
    // name | the chain that reads | the bytes it is given
    struct Refusal {
        const char* name;
        // Refers to an element of the static case table, which outlives these rows.
        const Case& reader;
        std::string bytes;
    };
    const Refusal refusals[] = {
        {"fewer replicas", kCases[0], bytes},
        {"truncated", kCases[2], bytes.substr(0, bytes.size() - 9)},
        {"empty", kCases[2], std::string()},
    };
    for (const Refusal& f : refusals) {
        SCOPED_TRACE(f.name);
        Rng r2(5);
        auto other = chain_of(m, f.reader, r2, m.h);
        ByteReader r(f.bytes);
        // Bytes count as refused either when loading throws or when it leaves some unread, which
        // is turned into the same exception type here. Empty input leaves nothing over, so there
        // load() itself has to throw.
        EXPECT_THROW(
            {
                other->load(r);
                if (!r.at_end()) throw std::runtime_error("bytes left");
            },
            std::runtime_error);
    }
}

}  // namespace
}  // namespace tovik::testing

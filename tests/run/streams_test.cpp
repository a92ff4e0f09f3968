// Per-run streams: the first draws of a chain's stream are those of the
// documented rule, as tests/reference/streams.py computes it on its own, and
// the chains of one run do not share a stream.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run/streams.hpp"

namespace tovik {
namespace {

struct Known {
    std::uint32_t seed;
    StreamKey key;
    std::vector<std::uint32_t> draws;
};

std::vector<Known> known_streams() {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/tests/reference/streams.txt");
    std::vector<Known> all;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Known k;
        words >> k.seed >> k.key.file >> k.key.run >> k.key.chain;
        for (std::uint32_t w; words >> w;) k.draws.push_back(w);
        all.push_back(k);
    }
    return all;
}

TEST(Streams, FirstDrawsAreThoseOfTheDocumentedRule) {
    const std::vector<Known> all = known_streams();
    ASSERT_EQ(all.size(), 8u) << "tests/reference/streams.txt";
    for (const Known& k : all) {
        ASSERT_EQ(k.draws.size(), 6u);
        Rng g = stream_for(k.seed, k.key);
        for (std::size_t i = 0; i < k.draws.size(); ++i)
            EXPECT_EQ(g.BRandom(), k.draws[i]) << "seed " << k.seed << ", file " << k.key.file << ", run " << k.key.run
                                               << ", chain " << k.key.chain << ", draw " << i;
    }
}

TEST(Streams, ChainsFilesAndRunsEachHaveTheirOwnStream) {
    // The first two draws of 8 chains of each of 3 runs of 2 files: no two alike.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (int file = 0; file < 2; ++file)
        for (int run = 0; run < 3; ++run)
            for (int chain = 0; chain < 8; ++chain) {
                Rng g = stream_for(17, StreamKey{file, run, chain});
                const std::uint32_t a = g.BRandom();
                EXPECT_TRUE(seen.insert({a, g.BRandom()}).second)
                    << "file " << file << ", run " << run << ", chain " << chain << " repeats a stream";
            }
}

}  // namespace
}  // namespace tovik

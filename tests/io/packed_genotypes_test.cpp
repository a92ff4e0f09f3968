// Two-bit genotype codes: cells set and read back across word edges, and the
// individuals of a code set by word operations against a literal loop.
#include <gtest/gtest.h>

#include <cstdint>

#include "io/packed_genotypes.hpp"

namespace tovik::io {
namespace {

TEST(PackedGenotypes, CellsAcrossWordEdgesKeepTheirCodes) {
    PackedGenotypes g(70, 3);  // 3 words a SNP: 32 + 32 + 6 individuals
    ASSERT_EQ(g.words_per_snp(), 3);
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 70; ++i) g.set(i, s, (i * 7 + s) % 4);
    g.set(31, 1, 3);
    g.set(32, 1, 1);
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 70; ++i) {
            const int want = s == 1 && i == 31 ? 3 : s == 1 && i == 32 ? 1 : (i * 7 + s) % 4;
            EXPECT_EQ(g.get(i, s), want) << i << ' ' << s;
        }
    // Past individual 69 the last word stays zero.
    EXPECT_EQ(g.snp_words(2)[2] >> 12, 0u);
    EXPECT_EQ(g.bytes(), 9u * 8u);
}

TEST(PackedGenotypes, CodesInAMaskAreTheEvenBitsOfTheirIndividuals) {
    // Individuals 0..31 of one word with codes 0,1,2,3,0,1,...
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 32; ++i) word |= static_cast<std::uint64_t>(i % 4) << (2 * i);
    struct Case {
        unsigned mask;
        std::uint32_t expected;  // bit i: individual i accepted, by hand
    } cases[] = {
        {0b0010, 0x22222222u},  // code 1: individuals 1, 5, 9, ...
        {0b0100, 0x44444444u},  // code 2
        {0b1000, 0x88888888u},  // code 3
        {0b0110, 0x66666666u},  // codes 1 and 2
        {0b1010, 0xAAAAAAAAu},  // codes 1 and 3
        {0b1110, 0xEEEEEEEEu},  // every called code
        {0b0001, 0x11111111u},  // missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(compress_even_bits(codes_in(word, c.mask)), c.expected) << c.mask;
}

}  // namespace
}  // namespace tovik::io

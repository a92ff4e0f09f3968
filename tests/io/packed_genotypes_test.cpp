// Two-bit genotype codes: cells set and read back across word edges, and the
// individuals of a code set by word operations against a literal loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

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
    for (const Case& c : cases) EXPECT_EQ(compress_even_bits(codes_in(word, c.mask)), c.expected) << c.mask;
}

TEST(PackedGenotypes, BedBlocksDecodeByTheBedTable) {
    // .bed pairs 00 homozygous A1 (code 3), 01 missing (0), 10 one copy (2),
    // 11 homozygous A2 (1); the first individual in the lowest bits.
    static constexpr int kCode[4] = {3, 0, 2, 1};
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        std::uint64_t word = ~std::uint64_t{0};
        decode_bed_block(&byte, 4, &word);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<int>((word >> (2 * k)) & 3u), kCode[(b >> (2 * k)) & 3]) << b;
        EXPECT_EQ(word >> 8, 0u) << b;
    }
    // 70 individuals over three words; the byte past them is padding.
    std::vector<unsigned char> bytes(18);
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<unsigned char>(j * 37 + 11);
    PackedGenotypes g(70, 1);
    decode_bed_block(bytes.data(), 70, g.snp_words(0));
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(g.get(i, 0), kCode[(bytes[static_cast<std::size_t>(i / 4)] >> (2 * (i % 4))) & 3]) << i;
    EXPECT_EQ(g.snp_words(0)[2] >> 12, 0u);
}

TEST(PackedGenotypes, KeepTakesTheChosenIndividualsInOrder) {
    const int n = 100, snps = 3;
    struct Case {
        const char* name;
        std::function<bool(int)> kept;
    };
    const Case cases[] = {
        {"all", [](int) { return true; }},
        {"not the first", [](int i) { return i != 0; }},
        {"not the last", [](int i) { return i != 99; }},
        {"every other", [](int i) { return i % 2 == 0; }},
        {"not 30 .. 35 (a word edge)", [](int i) { return i < 30 || i > 35; }},
        {"runs of 40 and 7", [](int i) { return (i >= 3 && i < 43) || (i >= 60 && i < 67); }},
        {"one", [](int i) { return i == 64; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedGenotypes g(n, snps);
        for (int s = 0; s < snps; ++s)
            for (int i = 0; i < n; ++i) g.set(i, s, (i * 7 + s * 3 + i / 5) % 4);
        std::vector<int> row(n, -1), from;
        for (int i = 0; i < n; ++i)
            if (c.kept(i)) {
                row[static_cast<std::size_t>(i)] = static_cast<int>(from.size());
                from.push_back(i);
            }
        g.keep(row);
        const auto m = static_cast<std::int64_t>(from.size());
        ASSERT_EQ(g.individuals(), m);
        ASSERT_EQ(g.words_per_snp(), (m + 31) / 32);
        for (int s = 0; s < snps; ++s) {
            for (std::int64_t k = 0; k < m; ++k)
                EXPECT_EQ(g.get(k, s),
                          (from[static_cast<std::size_t>(k)] * 7 + s * 3 + from[static_cast<std::size_t>(k)] / 5) % 4)
                    << "individual " << from[static_cast<std::size_t>(k)] << ", SNP " << s;
            if (m % 32 != 0) {
                EXPECT_EQ(g.snp_words(s)[g.words_per_snp() - 1] >> (2 * (m % 32)), 0u) << s;
            }
        }
    }
}

}  // namespace
}  // namespace tovik::io

// Genotype codes packed two bits each, one SNP after another: the layout a
// study of a large panel is held in, read-only and shared by every run.
//
// Code c of individual i at SNP s is 0 (missing) or 1, 2, 3 (1 + copies of
// the counted allele), as in the text data file. SNP s takes words_per_snp()
// 64-bit words, 32 individuals a word, individual i in bits 2(i % 32) and
// 2(i % 32) + 1 of word i / 32. The bits past the last individual of a SNP
// are kept zero (missing), so that word-wise operations need no tail mask.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik::io {

class PackedGenotypes {
public:
    PackedGenotypes() = default;
    PackedGenotypes(std::int64_t individuals, std::int64_t snps)
        : n_(individuals), snps_(snps), stride_((individuals + 31) / 32),
          words_(static_cast<std::size_t>(stride_ * snps), 0) {}

    std::int64_t individuals() const { return n_; }
    std::int64_t snps() const { return snps_; }
    std::int64_t words_per_snp() const { return stride_; }

    int get(std::int64_t i, std::int64_t s) const { return static_cast<int>((words_[index(i, s)] >> shift(i)) & 3u); }
    void set(std::int64_t i, std::int64_t s, int code) {
        std::uint64_t& w = words_[index(i, s)];
        w = (w & ~(std::uint64_t{3} << shift(i))) | (static_cast<std::uint64_t>(code & 3) << shift(i));
    }
    const std::uint64_t* snp_words(std::int64_t s) const { return words_.data() + s * stride_; }
    std::uint64_t* snp_words(std::int64_t s) { return words_.data() + s * stride_; }

    // Bytes held for the codes.
    std::size_t bytes() const { return words_.capacity() * sizeof(std::uint64_t); }

    // A SNP more, every code missing; its words.
    std::uint64_t* add_snp() {
        words_.resize(words_.size() + static_cast<std::size_t>(stride_), 0);
        return snp_words(snps_++);
    }
    // Gives back the room add_snp() held ahead.
    void shrink_to_fit() { words_.shrink_to_fit(); }

    // Only the individuals i with row[i] >= 0, in their order (row[i] is
    // their new index, counting up from 0 over the kept ones), in place.
    void keep(const std::vector<int>& row);
    // Only the SNPs s with kept[s], in their order, in place.
    void keep_snps(const std::vector<char>& kept);

private:
    std::size_t index(std::int64_t i, std::int64_t s) const { return static_cast<std::size_t>(s * stride_ + i / 32); }
    static unsigned shift(std::int64_t i) { return static_cast<unsigned>(2 * (i % 32)); }

    std::int64_t n_ = 0, snps_ = 0, stride_ = 0;
    std::vector<std::uint64_t> words_;
};

// The codes of the first n individuals of a .bed SNP block (2 bits an
// individual, the first in the lowest bits of a byte: 00 homozygous A1,
// 01 missing, 10 heterozygous, 11 homozygous A2) into the (n + 31) / 32
// words of a SNP, code = 1 + copies of A1: 00 -> 3, 01 -> 0, 10 -> 2,
// 11 -> 1; the bits past individual n - 1 are zero.
void decode_bed_block(const unsigned char* bytes, std::int64_t n, std::uint64_t* words);

// Individuals of one SNP word whose code is in `mask`, a bit per code (bit c
// set: code c accepted; bit 0 is the missing code): one bit per individual in
// the even bit of its pair. Combine the two halves of a SNP word pair into
// one 64-bit word of 64 individuals with compress_even_bits. With bit 0 in
// `mask` the zero bits past the last individual count as missing codes too:
// mask them off in the last word.
inline std::uint64_t codes_in(std::uint64_t word, unsigned mask) {
    const std::uint64_t lo = word & 0x5555555555555555ULL, hi = (word >> 1) & 0x5555555555555555ULL;
    std::uint64_t r = 0;
    if (mask & 1u) r |= ~lo & ~hi;
    if (mask & 2u) r |= lo & ~hi;
    if (mask & 4u) r |= ~lo & hi;
    if (mask & 8u) r |= lo & hi;
    return r & 0x5555555555555555ULL;
}

// The 32 even bits of x as the low 32 bits of the result.
inline std::uint64_t compress_even_bits(std::uint64_t x) {
    x &= 0x5555555555555555ULL;
    x = (x | (x >> 1)) & 0x3333333333333333ULL;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0FULL;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFULL;
    return x;
}

}  // namespace tovik::io

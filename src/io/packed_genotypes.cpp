#include "io/packed_genotypes.hpp"

#include <algorithm>
#include <utility>

namespace tovik::io {

namespace {

// Appends bit runs to words, 64 bits at a time: the writer of keep().
class BitAppender {
public:
    explicit BitAppender(std::uint64_t* out) : out_(out) {}
    // The low `bits` (1 .. 64) of v.
    void append(std::uint64_t v, unsigned bits) {
        if (bits < 64) v &= (std::uint64_t{1} << bits) - 1;
        acc_ |= v << used_;
        const unsigned room = 64 - used_;
        if (bits < room) {
            used_ += bits;
            return;
        }
        *out_++ = acc_;
        acc_ = room == 64 ? 0 : v >> room;
        used_ = bits - room;
    }
    // Writes the last, partial word (zero above its bits).
    void finish() {
        if (used_ > 0) *out_++ = acc_;
        acc_ = 0;
        used_ = 0;
    }

private:
    std::uint64_t* out_;
    std::uint64_t acc_ = 0;
    unsigned used_ = 0;
};

// Bits [pos, pos + bits) of a bit string held in words, bits <= 64.
std::uint64_t bits_at(const std::uint64_t* words, std::uint64_t pos, unsigned bits) {
    const std::uint64_t w = pos / 64;
    const unsigned o = static_cast<unsigned>(pos % 64);
    std::uint64_t v = words[w] >> o;
    if (o + bits > 64) v |= words[w + 1] << (64 - o);
    return v;
}

}  // namespace

// Per pair (hi, lo) the code's low bit is not (lo xor hi), its high bit not lo.
void decode_bed_block(const unsigned char* bytes, std::int64_t n, std::uint64_t* words) {
    const std::int64_t full = n / 32, stride = (n + 31) / 32;
    const std::int64_t nbytes = (n + 3) / 4;
    constexpr std::uint64_t kEven = 0x5555555555555555ULL;
    for (std::int64_t w = 0; w < stride; ++w) {
        std::uint64_t x = 0;
        const std::int64_t take = std::min<std::int64_t>(8, nbytes - 8 * w);
        for (std::int64_t b = 0; b < take; ++b) x |= static_cast<std::uint64_t>(bytes[8 * w + b]) << (8 * b);
        const std::uint64_t lo = x & kEven, hi = (x >> 1) & kEven;
        std::uint64_t code = (~(lo ^ hi) & kEven) | ((~lo & kEven) << 1);
        if (w == full) code &= (std::uint64_t{1} << (2 * (n % 32))) - 1;  // past the last individual: missing
        words[w] = code;
    }
}

void PackedGenotypes::keep(const std::vector<int>& row) {
    // Runs of kept individuals: [first, first + length).
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::int64_t kept = 0;
    for (std::int64_t i = 0; i < n_; ++i) {
        if (row[static_cast<std::size_t>(i)] < 0) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == i) ++runs.back().second;
        else runs.emplace_back(i, 1);
        ++kept;
    }
    if (kept == n_) return;
    const std::int64_t stride = (kept + 31) / 32;
    // SNP by SNP from the front: every word written lies at or before the
    // words still to be read.
    for (std::int64_t s = 0; s < snps_; ++s) {
        const std::uint64_t* from = words_.data() + s * stride_;
        BitAppender out(words_.data() + s * stride);
        for (const auto& [first, length] : runs) {
            for (std::int64_t done = 0; done < length;) {
                const std::int64_t take = std::min<std::int64_t>(32, length - done);
                const auto bits = static_cast<unsigned>(2 * take);
                out.append(bits_at(from, static_cast<std::uint64_t>(2 * (first + done)), bits), bits);
                done += take;
            }
        }
        out.finish();
    }
    n_ = kept;
    stride_ = stride;
    // Giving the room back copies the codes: worth it (and the moment of
    // twice the memory) only when much is freed.
    words_.resize(static_cast<std::size_t>(stride_ * snps_));
    if (words_.size() < words_.capacity() / 4 * 3) words_.shrink_to_fit();
}

void PackedGenotypes::keep_snps(const std::vector<char>& kept) {
    std::int64_t to = 0;
    for (std::int64_t s = 0; s < snps_; ++s) {
        if (!kept[static_cast<std::size_t>(s)]) continue;
        if (to != s) std::copy_n(words_.begin() + s * stride_, stride_, words_.begin() + to * stride_);
        ++to;
    }
    snps_ = to;
    words_.resize(static_cast<std::size_t>(stride_ * snps_));
}

}  // namespace tovik::io

#include "simulate/panel.hpp"

#include <cmath>

namespace tovik::simulate {

namespace {

std::uint32_t in_65536ths(double p) { return static_cast<std::uint32_t>(std::lround(p * 65536.0)); }

}  // namespace

HaplotypePanel::HaplotypePanel(std::uint32_t seed, int individuals, double maf, double r, int block_length)
    : rg_(seed), n_(individuals), block_(block_length), fresh_(in_65536ths(maf)), copy_(in_65536ths(r)),
      allele_(2 * static_cast<std::size_t>(individuals), 0) {
    // After a draw above the copy threshold the remaining 65536 - copy_
    // values are the fresh draw.
    fresh_after_copy_ = static_cast<std::uint32_t>(std::lround(maf * (65536.0 - copy_)));
}

void HaplotypePanel::next_snp(std::uint8_t* codes) {
    const bool starts_block = snp_ % block_ == 0;
    ++snp_;
    // Without branches on the draws: they are random, so no branch predicts.
    const std::uint32_t copy = starts_block ? 0 : copy_;
    const std::uint32_t fresh = starts_block ? fresh_ : fresh_after_copy_;
    for (int i = 0; i < n_; ++i) {
        const std::uint32_t bits = rg_.BRandom();
        std::uint8_t* a = &allele_[2 * static_cast<std::size_t>(i)];
        for (int h = 0; h < 2; ++h) {
            const std::uint32_t u = (bits >> (16 * h)) & 0xFFFFu;
            const std::uint8_t copied = u < copy;
            const std::uint8_t drawn = (u - copy) < fresh;  // meaningful when not copied
            a[h] = static_cast<std::uint8_t>((copied & a[h]) | (static_cast<std::uint8_t>(1 - copied) & drawn));
        }
        codes[i] = static_cast<std::uint8_t>(1 + a[0] + a[1]);
    }
}

MissingCalls::MissingCalls(std::uint32_t seed, double rate) : rg_(seed ^ 0x9e3779b9u), rate_(rate) {}

long long MissingCalls::draw_gap() {
    if (rate_ >= 1) return 0;
    // Cells before the next missing one: geometric, P(gap = k) = (1 - rate)^k rate.
    const double u = 1.0 - static_cast<double>(rg_.Random());  // in (0, 1]
    return static_cast<long long>(std::floor(std::log(u) / std::log1p(-rate_)));
}

}  // namespace tovik::simulate

/*
 * Counts genotype codes for chosen samples and shrinks a block to the samples or SNPs that a
 * filter kept. The counting functions take a SampleSet, whose byte flags serve the byte-per-cell
 * layout and whose mask words serve the packed one. The two keep functions turn the kept flags
 * into new indices, then cut the block's parallel vectors by the same flags, so that one index
 * still names the same sample or SNP in all of them. The flags must be as long as the dimension
 * they cut.
 */
#include "io/block_subset.hpp"

#include <algorithm>
#include <bit>

namespace tovik::io {

namespace {
bool packed_layout(const GenotypeBlock& b) { return b.codes.empty(); }

// The items with kept[k], in their order, in place.
template <typename T>
void compact(std::vector<T>& v, const std::vector<char>& kept) {
    std::size_t to = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (!kept[k]) continue;
        // Until the first dropped item both indices agree, and moving an item onto itself could
        // lose its contents.
        if (to != k) v[to] = std::move(v[k]);
        ++to;
    }
    v.resize(to);
}

// The new index of every kept item (-1 for the others), and their number.
int renumber(const std::vector<char>& kept, std::vector<int>& index) {
    index.assign(kept.size(), -1);
    int next = 0;
    // Flags 1, 0, 1 give the indices 0, -1, 1 and the count 2.
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (kept[k]) index[k] = next++;
    return next;
}

// The missing cells whose field (individual or snp) is kept, renumbered.
void renumber_cells(std::vector<MissingCell>& cells, int MissingCell::*field, const std::vector<int>& index) {
    std::size_t to = 0;
    for (MissingCell cell : cells) {
        cell.*field = index[static_cast<std::size_t>(cell.*field)];
        // The write position is at or before the cell being read, so no cell still to come is
        // overwritten.
        if (cell.*field >= 0) cells[to++] = cell;
    }
    cells.resize(to);
}
}  // namespace

SampleSet::SampleSet(const std::vector<char>& in) : flags_(in), words_((in.size() + 31) / 32, 0) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!in[i]) continue;
        // Sample 33 sets bit 2 of word 1; the odd bits and those past the last sample stay 0.
        words_[i / 32] |= std::uint64_t{1} << (2 * (i % 32));
        ++size_;
    }
}

CodeCounts snp_code_counts(const GenotypeBlock& block, std::size_t s, const SampleSet& among) {
    CodeCounts c;
    if (packed_layout(block)) {
        const std::uint64_t* w = block.packed.snp_words(static_cast<std::int64_t>(s));
        const auto& m = among.words();
        // The mask leaves at most one bit per chosen sample, so the popcount counts samples, and
        // the unused pairs of the last word drop out.
        for (std::size_t k = 0; k < m.size(); ++k)
            for (unsigned code = 0; code < 4; ++code) c.n[code] += std::popcount(codes_in(w[k], 1u << code) & m[k]);
        return c;
    }
    const auto& codes = block.codes[s];
    const auto& f = among.flags();
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (f[i]) ++c.n[codes[i] & 3];
    return c;
}

std::vector<std::int64_t> missing_per_sample(const GenotypeBlock& block, const SampleSet& among) {
    const std::size_t n = block.samples.size();
    std::vector<std::int64_t> out(n, 0);
    const auto& f = among.flags();
    if (!packed_layout(block)) {
        for (const auto& codes : block.codes)
            for (std::size_t i = 0; i < n; ++i) out[i] += f[i] && codes[i] == 0;
        return out;
    }
    const auto& m = among.words();
    for (std::int64_t s = 0; s < block.packed.snps(); ++s) {
        const std::uint64_t* w = block.packed.snp_words(s);
        // Clearing the lowest set bit each round visits only the missing cells; bit 6 of word 1 is
        // sample 32 + 3 = 35.
        for (std::size_t k = 0; k < m.size(); ++k)
            for (std::uint64_t miss = codes_in(w[k], 1) & m[k]; miss != 0; miss &= miss - 1)
                ++out[32 * k + static_cast<std::size_t>(std::countr_zero(miss)) / 2];
    }
    return out;
}

void keep_samples(GenotypeBlock& block, const std::vector<char>& kept) {
    std::vector<int> row;
    const int next = renumber(kept, row);
    if (next == static_cast<int>(kept.size())) return;
    compact(block.samples, kept);
    compact(block.sample_lines, kept);
    if (!block.fixed_by_gp.empty()) compact(block.fixed_by_gp, kept);
    for (auto& codes : block.codes) compact(codes, kept);
    for (auto& cells : block.fixed_cells) {
        std::vector<bool> kept_cells;
        kept_cells.reserve(static_cast<std::size_t>(next));
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (kept[i]) kept_cells.push_back(cells[i]);
        cells = std::move(kept_cells);
    }
    if (packed_layout(block)) block.packed.keep(row);
    renumber_cells(block.missing, &MissingCell::individual, row);
}

void keep_snps(GenotypeBlock& block, const std::vector<char>& kept) {
    std::vector<int> index;
    if (renumber(kept, index) == static_cast<int>(kept.size())) return;
    // This must come before fixed_cells is compacted, as kept goes by the old SNP numbers. A
    // sample with 5 fixed cells, one of them at a dropped SNP, ends with 4.
    for (std::size_t s = 0; s < block.fixed_cells.size(); ++s) {
        if (kept[s]) continue;
        const auto& cells = block.fixed_cells[s];
        for (std::size_t i = 0; i < cells.size(); ++i) block.fixed_by_gp[i] -= cells[i];
    }
    compact(block.snp_names, kept);
    compact(block.snp_sites, kept);
    if (!block.codes.empty()) compact(block.codes, kept);
    if (!block.fixed_cells.empty()) compact(block.fixed_cells, kept);
    if (packed_layout(block)) block.packed.keep_snps(kept);
    renumber_cells(block.missing, &MissingCell::snp, index);
}

}  // namespace tovik::io

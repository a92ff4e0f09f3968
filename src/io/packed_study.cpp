/*
 * Builds the in-memory study for a large panel from what read_matched_study returns with the
 * packed layout. The codes are moved out and cut to the matched individuals first, because the
 * count of called cells is taken from the cut codes. The tables then arrive as one list of
 * columns, dealt out as trait, factors and covariates, and each factor gets its sorted index last.
 */
#include "io/packed_study.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

#include "io/study_matching.hpp"

namespace tovik::io {

namespace {

// Sorts indices, not values: {2, 1, 2} gives {1, 0, 2}. The comparison needs values without NaN.
std::vector<int> ascending_order(const std::vector<float>& values) {
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return values[static_cast<std::size_t>(a)] < values[static_cast<std::size_t>(b)];
    });
    return order;
}

std::int64_t called_cells(const PackedGenotypes& g) {
    std::int64_t called = 0;
    for (std::int64_t s = 0; s < g.snps(); ++s) {
        const std::uint64_t* w = g.snp_words(s);
        // The mask leaves out code 0, so the zero bits past the last individual add nothing.
        for (std::int64_t k = 0; k < g.words_per_snp(); ++k) called += std::popcount(codes_in(w[k], 0b1110));
    }
    return called;
}

}  // namespace

std::size_t PackedStudy::bytes() const {
    std::size_t b = genotypes.bytes() + missing.capacity() * sizeof(MissingCell) + trait.capacity() * sizeof(float);
    for (const auto& f : factors) b += f.capacity() * sizeof(float);
    for (const auto& o : factor_order) b += o.capacity() * sizeof(int);
    for (const auto& c : covariates) b += c.capacity() * sizeof(float);
    return b;
}

PackedStudy load_packed_study(const InputOptions& options) {
    MatchedStudy m = read_matched_study(options, GenotypeLayout::Packed);
    StudyInput& in = m.in;
    PackedStudy out;
    out.label = std::move(in.label);
    out.genotypes = std::move(m.block.packed);
    out.genotypes.keep(m.kept);
    out.cells_fixed_by_gp = kept_cells_fixed_by_gp(m);
    // Cells fixed by GP carry a code and are counted above; subtracting them keeps the two totals
    // disjoint.
    out.cells_called = called_cells(out.genotypes) - out.cells_fixed_by_gp;
    out.missing = kept_missing_cells(m);
    // Moves the column out, so each may be asked for once. With 2 factors, columns 1 and 2 are
    // factors and covariates start at 3.
    auto column = [&](int c) { return std::move(in.columns[static_cast<std::size_t>(c)]); };
    out.trait = column(0);
    for (int e = 0; e < in.nr_env; ++e) out.factors.push_back(column(1 + e));
    for (int a = 0; a < in.nr_adjust; ++a) out.covariates.push_back(column(1 + in.nr_env + a));
    for (const auto& f : out.factors) out.factor_order.push_back(ascending_order(f));
    out.individual_ids = std::move(in.individual_ids);
    out.snp_names = std::move(in.snp_names);
    out.snp_sites = std::move(in.snp_sites);
    out.env_names = std::move(in.env_names);
    out.covar_names = std::move(in.covar_names);
    out.warnings = std::move(in.warnings);
    out.filter_notes = std::move(in.filter_notes);
    out.binary = in.binary;
    out.reading = std::move(in.trait);
    out.dropped_individuals = in.dropped_individuals;
    return out;
}

}  // namespace tovik::io
